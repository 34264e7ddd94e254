#include "docengine/DocRecoveryEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "docengine/DirectoryCopy.h"
#include "docengine/FibCandidates.h"
#include "docengine/FibStories.h"
#include "docengine/Word6Text.h"
#include "docengine/OleFileManager.h"
#include "docengine/HeaderRebuild.h"
#include "docengine/LostFibText.h"
#include "docengine/PieceTable.h"
#include "docengine/StreamCarver.h"
#include "docengine/TextRecovery.h"
#include "docengine/TypedDelivery.h"
#include "docengine/WordStructure.h"
#include "platform/CodePage.h"
#include "platform/WriteAll.h"
#include "repair/WorkFileNames.h"
#include "word/EzWordAutomation.h"
#include "word/Utf16Text.h"
#include "word/WordProcess.h"

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kChunkBytes = 0x7E00;  // 63 sectors
// The share of the text lost from which the summary tells it.
constexpr double kLostToReport = 0.02;

// Beside the result in the private folder: the results of the strategies
// that are not typed, until the judge has chosen, and the copy of the
// damaged file the office reads by itself.
using workfiles::kOfficeAloneCandidate;
using workfiles::kOfficeAloneInput;
using workfiles::kRebuiltCandidate;
using workfiles::kChosenResult;

// Text that holds a word: pictures alone or marks alone are no document's
// text to give back.
bool HoldsWords(const std::u16string& text)
{
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > u' '; });
}

// Words that read as words: not made mostly of Latin-1's accented letters,
// as text of another script read in code page 1252 is.
std::uint64_t ReadableWords(const std::u16string& text)
{
    std::uint64_t readable = 0, letters = 0, accented = 0;
    const auto end = [&] {
        if (letters > 0 && accented * 2 < letters)
            ++readable;
        letters = accented = 0;
    };
    for (const char16_t c : text) {
        const bool ascii = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool latin1 = c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
        if (ascii || latin1 || c > 0xFF) {
            ++letters;
            accented += latin1 ? 1 : 0;
        } else {
            end();
        }
    }
    end();
    return readable;
}

void RemoveFile(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::unique_ptr<CDocRecoveryEngine>& Current()
{
    static std::unique_ptr<CDocRecoveryEngine> engine;
    return engine;
}

}  // namespace

CDocRecoveryEngine::CDocRecoveryEngine(std::filesystem::path workFolder, const std::atomic<std::int32_t>& running,
                                       repair::EngineHost* host, CEzWordAutomation* word)
    : m_pWord(word), m_workFolder(std::move(workFolder)), m_running(running), m_host(host)
{
}

CDocRecoveryEngine::~CDocRecoveryEngine() = default;

WordHeaderInfo& CDocRecoveryEngine::HeaderInfo()
{
    if (m_host)
        if (WordHeaderInfo* info = m_host->HeaderInfo())
            return *info;
    return m_ownHeaderInfo;
}

void CDocRecoveryEngine::ReportProgress(std::uint32_t percent)
{
    if (m_host)
        m_host->SetProgress(percent);
}

bool CDocRecoveryEngine::ResultWritten() const
{
    std::error_code error;
    return std::filesystem::is_regular_file(m_resultPath, error);
}

bool CDocRecoveryEngine::Repair(ByteImage image)
{
    // Where the file's own directory still leads to a whole WordDocument,
    // every reader below works on the live streams laid out as Word usually
    // lays them out; elsewhere on the file as it is.
    m_fileImage = image;
    m_streamsImage = image;
    m_fibOfOlderSave = false;
    m_fileCut = cfbread::FatReachesPastEnd(image);
    m_mendedHeaderImage.clear();
    m_source = m_host ? m_host->DamagedFile() : repair::MappedSource{};
    m_live = wordfile::FindLiveDocument(image);
    if (!m_live) {
        // The FAT stands but a chain loops or leaves the file: that chain
        // is laid anew, the others stay as they are.
        if (auto mended = cfbread::RelayBrokenChains(image)) {
            m_live = wordfile::FindLiveDocument(*mended);
            if (m_live) {
                m_mendedHeaderImage = std::move(*mended);
                m_streamsImage = m_mendedHeaderImage;
            }
        }
    }
    if (!m_live) {
        // A destroyed header: written anew from the FAT and directory that
        // are still there, the streams are where they were.
        if (auto mended = cfbread::RebuildCompoundHeader(image)) {
            m_mendedHeaderImage = std::move(*mended);
            m_live = wordfile::FindLiveDocument(m_mendedHeaderImage);
            if (!m_live)
                m_live = wordfile::FindLiveDocumentThroughFat(m_mendedHeaderImage);
            if (m_live)
                m_streamsImage = m_mendedHeaderImage;
        }
    }
    // The directory leads to WordDocument, but its FIB is lost: a FIB met
    // elsewhere in the file is an older save's, and the text the table
    // stream's piece table leads to is the document's.
    m_lostFibText.clear();
    if (!m_live)
        m_lostFibText = wordfile::LostFibText(image);
    if (!m_live && m_lostFibText.empty() && !m_mendedHeaderImage.empty()) {
        m_lostFibText = wordfile::LostFibText(m_mendedHeaderImage);
        if (!m_lostFibText.empty())
            m_streamsImage = m_mendedHeaderImage;
    }
    const bool fibLost = HoldsWords(m_lostFibText);
    if (!m_live && !fibLost)
        m_live = wordfile::FindLiveDocumentThroughFat(image);
    if (!m_live && !fibLost && !cfbread::FatReachesPastEnd(image)) {
        // A destroyed FAT: the directory still says where each stream
        // starts and how long it is; a document saved whole keeps each one
        // in consecutive sectors. The FIB at WordDocument's start checks it.
        // (A FAT that stands in a file cut short is no destroyed one: its
        // chains run past the end, and laying them through what is left
        // would read other streams' sectors as the text.)
        if (auto mended = cfbread::RebuildAllocationTable(image)) {
            m_mendedHeaderImage = std::move(*mended);
            m_live = wordfile::FindLiveDocument(m_mendedHeaderImage);
            if (m_live)
                m_streamsImage = m_mendedHeaderImage;
        }
    }
    m_family = m_live ? std::optional(m_live->family) : std::nullopt;
    if (m_live)
        image = ByteImage(m_live->layout);
    // Without the directory, the live FIB is the copy saved last among those
    // at sector boundaries; the readers see the file from just before it.
    else if (const auto best = fibLost ? std::nullopt : wordfile::BestFibCandidate(image)) {
        // A FIB in a sector the file's own FAT marks free is a page a fast
        // save replaced: the live one is lost (a cut took it, say), and
        // what this one leads to is an older save's text.
        m_fibOfOlderSave = cfbread::SectorIsFree(image, best->offset);
        image = wordfile::ViewFrom(image, *best);
        m_family = best->family;
    }
    m_image = image;
    WordHeaderInfo& info = HeaderInfo();
    const bool word97Fib = CheckFib(info, image, wordfile::kCswOffset, wordfile::kCslwOffset, true, m_state.flags) == 1;
    const bool word6Fib = m_family == wordfile::FibFamily::Word6;
    // Without a private folder there is no safe place for the result.
    m_resultPath = m_workFolder.empty() ? std::filesystem::path() : m_workFolder / workfiles::kRepairedDocument;
    if (m_resultPath.empty())
        return false;
    if (m_host)
        m_host->ResultPathChosen(m_resultPath);

    m_ownedWord = std::make_unique<CEzWordAutomation>();
    m_pWord = m_ownedWord.get();
    m_finished = false;
    m_candidates.clear();
    m_typed.reset();
    m_typedContent = {};
    m_typedMethod = RecoveryMethod::None;
    m_summary = {};
    ReportProgress(85);

    m_pieceTableHolds = false;
    m_shownMain.reset();
    m_yardstick = {};
    m_yardstickOfOlderSave = false;
    m_endMissing = false;
    m_word6Document = {};
    m_word6CodePage.reset();
    if ((word97Fib || word6Fib) && RebuildStreams(image))
        KeepCandidate(judge::Source::RebuiltStreams, kRebuiltCandidate, m_resultPath);
    // Word refused the rebuilt file (or it could not be written): it is not
    // a result, and the file Word read is not one either.
    RemoveFile(m_resultPath);
    ReportProgress(85);
    if (!Running()) {
        DropCandidates();
        Abort();
        return false;
    }
    // The office's own reading of the damaged file is the floor.
    if (OpenOfficeAlone())
        KeepCandidate(judge::Source::OfficeAlone, kOfficeAloneCandidate, CandidatePath(kOfficeAloneInput));
    RemoveFile(CandidatePath(kOfficeAloneInput));

    // Only Word 97 documents hold a piece table; Word 6 text is read as
    // one run.
    ChooseWord6CodePage();
    judge::Promise promise = PromiseOf(info, word97Fib, image, m_pieceTableHolds || !word97Fib);
    const auto lengths = word97Fib ? wordfile::FibStoryLengths(image.subspan(std::min<std::size_t>(wordfile::kFibOffset, image.size())))
                                   : std::nullopt;
    m_promisedAllStories = lengths ? lengths->Total() : 0;
    promise.yardWords = m_yardstick.Words();
    for (Candidate& candidate : m_candidates)
        Measure(candidate);

    const bool kept = std::any_of(m_candidates.begin(), m_candidates.end(),
                                  [&](const Candidate& c) { return judge::KeepsPromise(promise, c.verdict); });
    if (!kept && word97Fib && !RecoverText(image, info))
        return false;
    if (!kept && word6Fib && !RecoverWord6Text(image))
        return false;
    if (!kept && !word97Fib && !word6Fib && !RecoverLostFibText())
        return false;
    return Conclude(promise);
}

judge::Promise CDocRecoveryEngine::PromiseOf(const WordHeaderInfo& info, bool word97Fib, ByteImage image,
                                             bool officeReadsTheText) const
{
    // Field codes count in ccpText but not in what the office shows: a
    // document of many fields (hyperlinks, phonetic guides) would otherwise
    // seem to have lost its text, and typed text with its codes spelt out
    // would replace the office's true reading.
    if (word97Fib)
        return judge::Promise{m_shownMain ? m_shownMain->characters : info.mainTextBytes, officeReadsTheText,
                              m_shownMain && m_shownMain->characters == 0,
                              m_shownMain ? m_shownMain->paragraphs : 0};
    // Word 6/95 keeps ccpText at 0x34 of its FIB.
    if (m_family == wordfile::FibFamily::Word6)
        return judge::Promise{ReadInt(image, wordfile::kFibOffset + 0x34, false, true).value_or(0),
                              officeReadsTheText};
    return judge::Promise{0, officeReadsTheText};
}

std::filesystem::path CDocRecoveryEngine::CandidatePath(std::string_view name) const
{
    return m_resultPath.parent_path() / std::filesystem::path(std::string(name));
}

void CDocRecoveryEngine::KeepCandidate(judge::Source source, std::string_view name,
                                       const std::filesystem::path& readFrom)
{
    Candidate candidate{{source, false, 0, -1, 0, 0}, CandidatePath(name), {}, RecoveryMethod::None, {}, false};
    candidate.method =
        source == judge::Source::OfficeAlone ? RecoveryMethod::OfficeReading : RecoveryMethod::StreamRebuild;
    m_pWord->ReadContent(candidate.content, kPreviewCharacters);
    if (candidate.content.characters > 0)
        candidate.verdict.characters = static_cast<std::uint64_t>(candidate.content.characters);
    candidate.verdict.paragraphs = candidate.content.paragraphs;
    RemoveFile(candidate.file);
    std::error_code error;
    if (candidate.content.shapes == 0) {
        // Saved at once, as the document stands in the office.
        const HRESULT written = m_pWord->SaveDocumentAs(candidate.file);
        m_pWord->CloseDocument(false);
        candidate.saved = !Failed(written) && std::filesystem::is_regular_file(candidate.file, error);
        candidate.verdict.opened = candidate.saved;
    } else {
        // A document with text boxes or drawings is laid out to be saved,
        // which costs seconds: only the chosen one is, from the file the
        // office read it from, kept until the judge has chosen.
        m_pWord->CloseDocument(false);
        std::filesystem::rename(readFrom, candidate.file, error);
        candidate.verdict.opened = !error;
    }
    m_candidates.push_back(std::move(candidate));
}

bool CDocRecoveryEngine::SaveChosen(const Candidate& candidate)
{
    // Typed text was saved as the result when it was finished.
    if (candidate.file == m_resultPath)
        return ResultWritten();
    std::error_code error;
    if (candidate.saved) {
        std::filesystem::rename(candidate.file, m_resultPath, error);
        return !error;
    }
    // The office read this file once already. One that cannot now has been
    // left unwell by what it read since (a damaged file whose chains loop,
    // say), or was ended by the watchdog while laying out a document that
    // takes minutes to lay out (whose next save goes without a view): a
    // fresh office tries once more.
    const auto saved = CandidatePath(kChosenResult);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            m_pWord->QuitWord();
        RemoveFile(saved);
        const HRESULT opened = m_pWord->OpenDocument(candidate.file, false);
        ForgetDeadOffice(opened);
        if (opened == 1)
            return false;
        if (Failed(opened))
            continue;
        const HRESULT written = m_pWord->SaveDocumentAs(saved);
        ForgetDeadOffice(written);
        m_pWord->CloseDocument(false);
        if (!Failed(written) && std::filesystem::is_regular_file(saved, error)) {
            std::filesystem::rename(saved, m_resultPath, error);
            return !error;
        }
    }
    RemoveFile(saved);
    return false;
}

bool CDocRecoveryEngine::OpenOfficeAlone()
{
    if (!Running())
        return false;
    // The office reads its own copy of what was loaded, never the user's
    // file: hidden, macros never run, links never updated, under the
    // watchdog, as every document the office opens here. The copy stays
    // for the candidate.
    const auto input = CandidatePath(kOfficeAloneInput);
    if (!platform::WriteWorkFile(input, m_fileImage))
        return false;
    const HRESULT opened = m_pWord->OpenDocument(input, false);
    ForgetDeadOffice(opened);
    return !Failed(opened) && opened != 1;
}

bool CDocRecoveryEngine::RecoverText(ByteImage image, WordHeaderInfo& info)
{
    FreePictureTree();
    m_state.pictureCounter = 0;
    m_state.textStartSector = 0;
    m_state.sectorCursor = 0;
    if (const auto started = StartTypedDocument(); started != TypedDocument::Ready)
        return started == TypedDocument::Unavailable;
    ModelTypedContent();
    m_state.pictureRoot = std::make_unique<CNode>(std::u16string(pictures::kRootName));
    if (m_state.flags.hasHeaderPicture)
        PlaceHeaderPicture();

    m_state.textStartSector = TextStartSector(image);
    // Word's paragraph properties lie in WordDocument's own pages: with
    // them the tables keep their rows and cells.
    m_state.paragraphMarks = wordfile::ParagraphMarks::Find(
        m_live ? m_live->WordDocument() : image.subspan(std::min<std::size_t>(wordfile::kFibOffset, image.size())),
        m_live ? m_live->Data() : ByteImage{}, &m_running);
    if (ConfirmTextEnd(info, image, m_state.textStartSector)) {
        m_typedMethod = RecoveryMethod::Text8Bit;
        if (!ScanByteChunks(image, info)) {
            DropCandidates();
            Abort();
            return false;
        }
        FinishDocument();
        return true;
    }
    m_typedMethod = RecoveryMethod::Text16Bit;
    // The counts now stand for 16-bit characters.
    info.textBytes = info.textBytes > std::numeric_limits<std::uint32_t>::max() / 2
                         ? std::numeric_limits<std::uint32_t>::max()
                         : info.textBytes * 2;
    RecoverUnicodeText(*this, image, image.size());
    FinishDocument();
    return true;
}

CDocRecoveryEngine::TypedDocument CDocRecoveryEngine::StartTypedDocument()
{
    const HRESULT added = m_pWord->AddDocument(true);
    if (added == 1) {
        DropCandidates();
        TellWordMissing();
        return TypedDocument::NoOffice;
    }
    // Word is there but gives no document: typing would reach nothing.
    if (Failed(added))
        return TypedDocument::Unavailable;
    m_pWord->SetFont(u"Times New Roman", 12, false, false, 0);
    return TypedDocument::Ready;
}

bool CDocRecoveryEngine::RecoverWord6Text(ByteImage image)
{
    const ByteImage wordDocument = image.subspan(std::min<std::size_t>(wordfile::kFibOffset, image.size()));
    return TypeText(RecoveryMethod::Word6Text, m_word6CodePage
                                                   ? wordfile::Word6DocumentText(wordDocument, *m_word6CodePage)
                                                   : wordfile::Word6DocumentText(wordDocument));
}

bool CDocRecoveryEngine::RecoverLostFibText()
{
    // The directory may stand in the file as it is or only in the copy
    // with its header or allocation table written anew.
    std::u16string text = std::move(m_lostFibText);
    if (text.empty() && !m_mendedHeaderImage.empty())
        text = wordfile::LostFibText(m_mendedHeaderImage);
    // An empty page is not what the file held: no result.
    if (!HoldsWords(text))
        return true;  // nothing to type: no result, and no failure of the office's
    return TypeText(RecoveryMethod::PieceTableText, text);
}

bool CDocRecoveryEngine::TypeText(RecoveryMethod method, const std::u16string& text)
{
    if (const auto started = StartTypedDocument(); started != TypedDocument::Ready)
        return started == TypedDocument::Unavailable;
    ModelTypedContent();
    m_typedMethod = method;
    // Typed a paragraph at a time up to a bound, so that cancelling is
    // heard within a long document.
    constexpr std::size_t kTypedAtOnce = 1 << 16;
    for (std::size_t at = 0; at < text.size();) {
        if (!Running()) {
            FinishDocument();
            DropCandidates();
            Abort();
            return false;
        }
        std::size_t end = std::min(text.size(), at + kTypedAtOnce);
        if (end < text.size())
            if (const auto mark = text.rfind(u'\r', end - 1); mark != std::u16string::npos && mark >= at)
                end = mark + 1;
        Content().Text(text.substr(at, end - at));
        at = end;
        HandOnTypedContent(at, text.size());
    }
    FinishDocument();
    return true;
}

bool CDocRecoveryEngine::Conclude(const judge::Promise& promise)
{
    if (m_typed) {
        m_candidates.push_back({*m_typed, m_resultPath, m_typedContent, m_typedMethod, {}, true});
        Measure(m_candidates.back());
    }
    std::vector<judge::Candidate> verdicts;
    for (const Candidate& candidate : m_candidates)
        verdicts.push_back(candidate.verdict);
    // The save of the result runs to its end. A candidate the office cannot
    // save after all gives way to the judge's next choice.
    FinishDocument();
    // Each try takes one candidate out, so the tries end.
    std::optional<std::size_t> chosen = judge::Choose(promise, verdicts);
    while (chosen && !SaveChosen(m_candidates[*chosen])) {
        verdicts[*chosen].opened = false;
        chosen = judge::Choose(promise, verdicts);
    }
    // The judge's view of each run, for measuring its threshold on real
    // documents.
    if (std::getenv("QUORVEL_JUDGE_TRACE")) {
        std::fprintf(stderr, "judge: promise %llu in %llu paragraphs", static_cast<unsigned long long>(promise.mainCharacters),
                     static_cast<unsigned long long>(promise.mainParagraphs));
        for (const auto& v : verdicts)
            std::fprintf(stderr, " | source %d opened %d chars %llu paragraphs %lld held %llu of %llu missing %zu",
                         static_cast<int>(v.source), v.opened ? 1 : 0, static_cast<unsigned long long>(v.characters),
                         static_cast<long long>(v.paragraphs), static_cast<unsigned long long>(v.held),
                         static_cast<unsigned long long>(promise.yardWords), v.storiesMissing);
        std::fprintf(stderr, " | chosen %d\n", chosen ? static_cast<int>(*chosen) : -1);
        if (chosen && m_yardstick.Known()) {
            std::fprintf(stderr, "judge: the chosen one lacks");
            const auto lacking = m_yardstick.AllWords().ShortIn(judge::ContentWords(m_candidates[*chosen].content), 40);
            for (const auto& [text, count] : lacking)
                std::fprintf(stderr, " %s×%u", word::Utf8FromUtf16(text).c_str(), count);
            std::fprintf(stderr, "\n");
        }
    }
    if (m_pWord)
        m_pWord->ReleaseWord();
    m_summary = {};
    if (chosen)
        Describe(promise, m_candidates[*chosen]);
    else
        RemoveFile(m_resultPath);
    DropCandidates();
    ReportProgress(100);
    EndWord();
    return chosen && ResultWritten();
}

void CDocRecoveryEngine::Measure(Candidate& candidate) const
{
    if (!m_yardstick.Known())
        return;
    candidate.measure = m_yardstick.MeasureContent(candidate.content);
    candidate.verdict.held = candidate.measure.held;
    candidate.verdict.storiesMissing = candidate.measure.storiesMissing.size();
}

void CDocRecoveryEngine::Describe(const judge::Promise& promise, const Candidate& result)
{
    m_summary.method = result.method;
    m_summary.content = result.content;
    // The stories were read to measure the result; the summary keeps the
    // counts and the preview.
    m_summary.content.stories.clear();
    const bool typed = result.verdict.source == judge::Source::TypedText;
    if (m_yardstick.Known() && m_yardstickOfOlderSave) {
        // The text that could be read is an older save's: the live one is
        // damaged or cut off, and nothing says how much of it came back.
        m_summary.lost.push_back({std::string(m_fileCut ? kLostEndMissing : kLostTextDamaged), std::nullopt,
                                  std::nullopt, std::nullopt, {}});
    } else if (m_yardstick.Known()) {
        // What the document's own text says came back, no more: the share
        // of its words the result holds, of the text still there to hold.
        m_summary.completeness = m_yardstick.Completeness(result.measure);
        // Word itself leaves a few characters of a piece past the end of
        // the stream now and then, and a chain laid anew may miss its last
        // sector: a loss is told from two percent (the share says the rest).
        const double lost = 1.0 - m_yardstick.Readable();
        if (lost >= kLostToReport)
            m_summary.lost.push_back(
                {std::string(m_endMissing ? kLostEndMissing : kLostTextDamaged), lost, std::nullopt, std::nullopt, {}});
        if (!result.measure.storiesMissing.empty())
            m_summary.lost.push_back({std::string(kLostStoriesMissing), std::nullopt, std::nullopt, std::nullopt,
                                      result.measure.storiesMissing});
    } else if (promise.mainCharacters > 0 && (promise.officeReadsTheText || typed)) {
        // Without the document's text to measure by, the characters the
        // FIB promises, over every story it counts: the office counts
        // headers and notes too, and typed text is read from all of them.
        // Where the office could not read the piece table, its count says
        // nothing of what came back, and nothing is claimed.
        const std::uint64_t promised = std::max<std::uint64_t>(promise.mainCharacters, m_promisedAllStories);
        m_summary.completeness =
            std::min(1.0, static_cast<double>(result.verdict.characters) / static_cast<double>(promised));
    }
    if (promise.nothingShown && !HoldsContent(result.content))
        m_summary.emptyDocument = true;
    if (promise.nothingShown && !m_summary.completeness)
        m_summary.completeness = 1.0;
    if (typed)
        m_summary.lost.push_back({std::string(kLostFormatting), std::nullopt, std::nullopt, std::nullopt, {}});
}

void CDocRecoveryEngine::BuildYardstick(ByteImage wordDocument, ByteImage table)
{
    // The piece table the FIB places, read around damaged pieces and a file
    // cut short; failing that, the one the table stream still holds.
    auto pieces = wordfile::FibPiecesPastEnd(wordDocument, table);
    bool placed = pieces.has_value();
    if (!pieces)
        pieces = wordfile::SearchPieceTable(wordDocument, table);
    const auto reading = pieces ? wordfile::ReadFibStories(wordDocument, *pieces) : std::nullopt;
    if (!reading)
        return;
    // A table found by searching is the FIB's own only when it ends where
    // the FIB's stories do (the last paragraph mark may follow them); one
    // of another length is an older save's, whose text says nothing of how
    // much of the live one came back.
    if (!placed) {
        const std::uint64_t end = pieces->back().to;
        placed = end == reading->promised || end == reading->promised + 1;
    }
    m_yardstickOfOlderSave = !placed || m_fibOfOlderSave;
    if (std::getenv("QUORVEL_JUDGE_TRACE"))
        std::fprintf(stderr, "judge: yardstick through %s table ending at %u of %llu, %llu lost\n",
                     placed ? "the FIB's" : "a searched", pieces->back().to,
                     static_cast<unsigned long long>(reading->promised), static_cast<unsigned long long>(reading->lost));
    judge::Yardstick yardstick;
    for (std::size_t i = 0; i < wordfile::kFibStories; ++i)
        yardstick.AddStory(wordfile::FibStoryName(static_cast<wordfile::FibStory>(i)), reading->text[i]);
    yardstick.SetReadable(reading->promised, reading->lost);
    m_yardstick = std::move(yardstick);
    m_endMissing = reading->endMissing;
}

void CDocRecoveryEngine::BuildWord6Yardstick(ByteImage wordDocument, unsigned codePage)
{
    // Word 6/95 keeps every story's text in WordDocument, 8-bit, in the code
    // page of its fonts' character set: read in that one it is the
    // document's text, and a reading in another code page holds none of
    // its words.
    const std::u16string text = wordfile::Word6DocumentText(wordDocument, codePage);
    judge::Yardstick yardstick;
    yardstick.AddStory(wordfile::FibStoryName(wordfile::FibStory::Main), text);
    if (!yardstick.Known())
        return;
    // The FIB's counts of all stories (ccpText at 0x34 and the six after
    // it, the macro story aside): what WordDocument no longer holds of
    // them is lost.
    std::uint64_t promised = 0;
    for (const std::uint64_t at : {0x34, 0x38, 0x3C, 0x44, 0x48, 0x4C, 0x50})
        promised += ReadInt(wordDocument, at, false, true).value_or(0);
    // What WordDocument no longer holds of them is lost, and so is what lies
    // in runs of zeros as long as a sector: a block the disk gave back
    // zeroed (the stories' bytes are 8-bit, one a character).
    const std::vector<std::uint8_t> bytes = wordfile::Word6StoryBytes(wordDocument);
    std::uint64_t zeros = 0, run = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] == 0) {
            ++run;
            continue;
        }
        zeros += run >= 128 ? run : 0;
        run = 0;
    }
    const std::uint64_t missing = promised > bytes.size() ? promised - bytes.size() : 0;
    yardstick.SetReadable(promised, missing + zeros);
    m_endMissing = missing > 0;
    m_yardstick = std::move(yardstick);
}

void CDocRecoveryEngine::ChooseWord6CodePage()
{
    if (m_word6Document.empty())
        return;
    // The language id names a code page, and is not always right (a Russian
    // text under an English language id). Read in the wrong code page, text
    // of another script comes out as words of Latin-1's accented letters
    // alone, which no language writes; of the code pages Word 6/95 wrote
    // text in, the one whose reading holds the most words that read as
    // words is the text's. The candidates cannot tell: an office reading
    // in the wrong code page agrees with that code page.
    const unsigned named = wordfile::CodePageOfLanguage(ReadInt(m_word6Document, 0x06, false, false).value_or(0));
    const std::vector<std::uint8_t> bytes = wordfile::Word6StoryBytes(m_word6Document);
    std::uint64_t bestScore = 0;
    unsigned best = named;
    for (const unsigned codePage : {named, 1252u, 1251u, 1250u, 1253u, 1254u, 1255u, 1256u, 1257u}) {
        const std::uint64_t score = ReadableWords(platform::WindowsCodePageToUtf16(codePage, bytes));
        if (score > bestScore) {
            bestScore = score;
            best = codePage;
        }
    }
    BuildWord6Yardstick(m_word6Document, best);
    m_word6CodePage = best;
}

void CDocRecoveryEngine::DropCandidates()
{
    for (const Candidate& candidate : m_candidates)
        if (candidate.file != m_resultPath)
            RemoveFile(candidate.file);
    m_candidates.clear();
}

bool CDocRecoveryEngine::RebuildStreams(ByteImage image)
{
    if (m_live) {
        if (m_live->family == wordfile::FibFamily::Word97)
            BuildYardstick(m_live->WordDocument(), m_live->Table());
        else
            m_word6Document = m_live->WordDocument();
        m_shownMain = wordfile::ShownMainStory(m_live->WordDocument(), m_live->Table());
        // The live piece table, one field off its own length, is mended
        // before any other table is looked for: the table stream of a fast
        // save also holds its older saves' tables.
        if (!m_shownMain && MendPcdtLength())
            m_shownMain = wordfile::ShownMainStory(m_live->WordDocument(), m_live->Table());
        if (!m_shownMain && MendClxPlace())
            m_shownMain = wordfile::ShownMainStory(m_live->WordDocument(), m_live->Table());
        m_pieceTableHolds = m_shownMain.has_value();
        if (CopyLiveDocument() && OpenRebuilt())
            return true;
    }
    if (m_family == wordfile::FibFamily::Word6) {
        m_word6Document = image.subspan(std::min<std::size_t>(wordfile::kFibOffset, image.size()));
        return CarveWord6Document(image) && OpenRebuilt();
    }
    const auto carved = CarveStreams(image, &m_running);
    if (!carved || carved->cancelled)
        return false;
    if (!m_live && carved->table) {
        BuildYardstick(carved->wordDocument.In(image), carved->table->In(image));
        m_shownMain = wordfile::ShownMainStory(carved->wordDocument.In(image), carved->table->In(image));
        m_pieceTableHolds = m_shownMain.has_value();
    }
    {
        COleFileManager manager(m_source);
        if (!manager.Create(m_resultPath))
            return false;
        IStorage* root = manager.GetStorage();
        auto write = [&](std::u16string_view name, const ByteRange& range) {
            const ByteImage bytes = range.In(image);
            return manager.WriteStream(root, name, bytes.data(), bytes.size());
        };
        // The office reads the table stream the FIB names: a fast-saved
        // document found without its directory often names 0Table.
        const auto fibFlags = ReadInt(image, wordfile::kFibOffset + 0x0A, false, false).value_or(0);
        const std::u16string_view tableName = (fibFlags & 0x0200) ? u"1Table" : u"0Table";
        const bool written = write(u"WordDocument", carved->wordDocument)
                             && (!carved->data || write(u"Data", *carved->data))
                             && (!carved->table || write(tableName, *carved->table));
        manager.Close();
        if (!written)
            return false;
    }
    return OpenRebuilt();
}

bool CDocRecoveryEngine::MendClxPlace()
{
    // The FIB stands but its fcClx and lcbClx no longer lead to the piece
    // table (a flipped bit, a damaged byte): the table stream still holds
    // it, and with its place written back the office reads the document
    // with its formatting, tables and pictures, not typed text.
    constexpr std::uint64_t kFcClx = 0x1A2, kLcbClx = 0x1A6;
    if (m_live->family != wordfile::FibFamily::Word97 || m_live->WordDocument().size() < kLcbClx + 4)
        return false;
    const auto place = wordfile::SearchClx(m_live->WordDocument(), m_live->Table());
    if (!place || place->offset > 0xFFFFFFFFu || place->length > 0xFFFFFFFFu)
        return false;
    const auto put32 = [](std::span<std::uint8_t> bytes, std::uint64_t at, std::uint64_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    if (!m_live->directory.entries.empty()) {
        // The copy is made from the file's own streams, through its
        // directory: the FIB is mended there, in WordDocument's first
        // sector.
        const auto sectors = cfbread::StreamSectors(m_live->directory, m_streamsImage, m_live->wordDocumentEntry);
        if (sectors.empty())
            return false;
        const std::uint64_t fib = (std::uint64_t{sectors.front()} + 1) * m_live->directory.sectorBytes;
        if (fib + kLcbClx + 4 > m_streamsImage.size())
            return false;
        std::vector<std::uint8_t> mended(m_streamsImage.begin(), m_streamsImage.end());
        put32(mended, fib + kFcClx, place->offset);
        put32(mended, fib + kLcbClx, place->length);
        m_mendedHeaderImage = std::move(mended);
        m_streamsImage = m_mendedHeaderImage;
    }
    put32(m_live->layout, wordfile::kFibOffset + kFcClx, place->offset);
    put32(m_live->layout, wordfile::kFibOffset + kLcbClx, place->length);
    return true;
}

bool CDocRecoveryEngine::MendPcdtLength()
{
    if (m_live->family != wordfile::FibFamily::Word97 || !m_live->tableFound)
        return false;
    const auto mend = wordfile::PcdtLengthOff(m_live->WordDocument(), m_live->Table());
    if (!mend || mend->offset + 4 > m_live->tableBytes)
        return false;
    const auto put32 = [](std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    if (!m_live->directory.entries.empty()) {
        // The copy is made from the file's own streams: the field is mended
        // where the table stream's chain puts it, byte by byte, since it may
        // straddle two sectors.
        const auto flags = ReadInt(m_live->WordDocument(), 0x0A, false, false).value_or(0);
        const auto entry = cfbread::FindChild(m_live->directory, 0, (flags & 0x0200) ? u"1Table" : u"0Table");
        if (!entry)
            return false;
        const auto sectors = cfbread::StreamSectors(m_live->directory, m_streamsImage, *entry);
        const std::uint64_t sectorBytes = m_live->directory.sectorBytes;
        std::vector<std::uint8_t> mended(m_streamsImage.begin(), m_streamsImage.end());
        for (std::uint64_t i = 0; i < 4; ++i) {
            const std::uint64_t at = mend->offset + i;
            if (sectors.empty() || at / sectorBytes >= sectors.size())
                return false;  // a small table in the mini stream: left as it is
            const std::uint64_t fileAt = (std::uint64_t{sectors[at / sectorBytes]} + 1) * sectorBytes + at % sectorBytes;
            if (fileAt >= mended.size())
                return false;
            mended[fileAt] = static_cast<std::uint8_t>(mend->value >> (8 * i));
        }
        m_mendedHeaderImage = std::move(mended);
        m_streamsImage = m_mendedHeaderImage;
    }
    put32(m_live->layout, m_live->tableOffset + mend->offset, mend->value);
    return true;
}

bool CDocRecoveryEngine::CarveWord6Document(ByteImage image)
{
    // Word 6/95 keeps its text, its formatting and its tables in
    // WordDocument alone, cbMac bytes long, which a document saved whole
    // keeps in one run from its FIB on.
    const auto cbMac = ReadInt(image, wordfile::kFibOffset + 0x20, false, true);
    if (!cbMac || image.size() <= wordfile::kFibOffset)
        return false;
    const ByteImage wordDocument =
        image.subspan(wordfile::kFibOffset, std::min<std::size_t>(*cbMac, image.size() - wordfile::kFibOffset));
    COleFileManager manager(m_source);
    if (!manager.Create(m_resultPath))
        return false;
    const bool written =
        manager.WriteStream(manager.GetStorage(), u"WordDocument", wordDocument.data(), wordDocument.size());
    manager.Close();
    return written;
}

bool CDocRecoveryEngine::CopyLiveDocument()
{
    COleFileManager manager(m_source);
    if (!manager.Create(m_resultPath))
        return false;
    if (m_live->directory.entries.empty()) {
        // Found through the FAT alone: the streams followed from the live
        // FIB are all there is, and they are written as they were found
        // (carving them again by position would take a stale neighbour).
        // Word 6/95 has no table stream.
        const bool word6 = m_live->family == wordfile::FibFamily::Word6;
        if (!m_live->tableFound && !word6)
            return false;
        IStorage* root = manager.GetStorage();
        const auto flags = ReadInt(m_live->WordDocument(), 0x0A, false, false).value_or(0);
        const std::u16string_view tableName = (flags & 0x0200) ? u"1Table" : u"0Table";
        const auto wordDocument = m_live->WordDocument();
        const auto table = m_live->Table();
        const bool written = manager.WriteStream(root, u"WordDocument", wordDocument.data(), wordDocument.size()) &&
                             (word6 || manager.WriteStream(root, tableName, table.data(), table.size()));
        manager.Close();
        return written;
    }
    // The damaged file's image (with its header rebuilt where it was lost),
    // not the laid-out copy: the directory's sector numbers are the file's.
    const bool copied = CopyDirectoryInto(*manager.GetStorage(), m_live->directory, m_streamsImage, {u"WordDocument"});
    manager.Close();
    return copied;
}

bool CDocRecoveryEngine::OpenRebuilt()
{
    const HRESULT opened = m_pWord->OpenDocument(m_resultPath, false);
    ForgetDeadOffice(opened);
    return !Failed(opened) && opened != 1;
}

void CDocRecoveryEngine::ForgetDeadOffice(std::int32_t status)
{
    // An office that died on a file (or stopped answering) opens nothing
    // more: the next reading, of the damaged file itself or of the text,
    // gets a fresh one.
    if (status == RPC_E_DISCONNECTED || status == RPC_E_TIMEOUT)
        m_pWord->ReleaseWord();
}

bool CDocRecoveryEngine::ScanByteChunks(ByteImage image, const WordHeaderInfo& info)
{
    const std::uint64_t fileSize = image.size();
    std::uint64_t limit = info.textBytes;
    if (limit == 0)
        limit = static_cast<std::uint64_t>(static_cast<double>(fileSize) * 0.05);
    if (limit == 0)
        limit = kSector;

    std::uint64_t sector = m_state.textStartSector;
    std::uint64_t processed = 0;
    m_state.resumeAt = 0;
    while (Running()) {
        const std::uint64_t start = sector * kSector;
        if (start >= fileSize)
            break;
        const std::uint64_t chunk = std::min(kChunkBytes, fileSize - start);
        ScanTextChunk(*this, image, true, chunk, sector);
        processed += chunk;
        sector += chunk / kSector;
        HandOnTypedContent(processed, std::max(limit, processed));
        // A short chunk reached the end of the file: going on would type
        // its tail again.
        if (chunk < kChunkBytes || processed > limit)
            break;
    }
    return Running();
}

bool CDocRecoveryEngine::FinishDocument()
{
    if (m_finished)
        return true;
    m_finished = true;
    ReportProgress(85);
    if (m_delivery) {
        const auto delivery = std::move(m_delivery);
        // A cancelled run's document is never the user's: nothing more of
        // it goes to the office, and it is not saved.
        if (!Running()) {
            m_typedWork.reset();
            FreePictureTree();
            return true;
        }
        if (m_pWord)
            delivery->HandOn(*m_pWord, true);
    }
    m_typedWork.reset();
    if (m_host)
        m_host->DisableCancel();
    FreePictureTree();
    if (m_pWord && m_pWord->HasDocument()) {
        judge::Candidate typed{judge::Source::TypedText, false, 0, -1, 0, 0};
        m_pWord->ReadContent(m_typedContent, kPreviewCharacters);
        if (m_typedContent.characters > 0)
            typed.characters = static_cast<std::uint64_t>(m_typedContent.characters);
        typed.paragraphs = m_typedContent.paragraphs;
        // The rebuilt compound file may stand at the result's path: it must
        // not pass for the typed text the office failed to save there.
        RemoveFile(m_resultPath);
        const HRESULT saved = m_pWord->SaveDocumentAs(m_resultPath);
        typed.opened = !Failed(saved) && ResultWritten();
        m_typed = typed;
        m_pWord->SaveDocument();
        m_pWord->CloseDocument(false);
    }
    return true;
}

void CDocRecoveryEngine::Abort()
{
    FinishDocument();
    ReportProgress(100);
    if (m_pWord)
        m_pWord->ReleaseWord();
    EndWord();
}

void CDocRecoveryEngine::TellWordMissing()
{
    FreePictureTree();
    if (m_host)
        m_host->TellOfficeMissing();
}

ContentSink& CDocRecoveryEngine::Content()
{
    if (m_delivery)
        return m_delivery->Content();
    return m_wordTyping;
}

void CDocRecoveryEngine::ModelTypedContent()
{
    m_delivery.reset();
    m_typedProgress = 0;
    // For the repair page, the typed document is one piece of the office's
    // work, whose figure is how much of the text has been read.
    m_typedWork.emplace(word::OfficeWork::Loading);
    if (!m_pWord || m_resultPath.empty())
        return;
    auto delivery = std::make_unique<typed::TypedDelivery>(CandidatePath(workfiles::kTypedPiece), typed::TypedLook{});
    // An office that cannot take a file at the insertion point gets the
    // content typed, as it comes.
    if (delivery->OfficeTakesFiles(*m_pWord))
        m_delivery = std::move(delivery);
}

void CDocRecoveryEngine::HandOnTypedContent(std::uint64_t done, std::uint64_t total)
{
    if (m_delivery && m_pWord && Running())
        m_delivery->HandOn(*m_pWord, false);
    if (m_typedWork)
        word::SetOfficeFigure(static_cast<std::int64_t>(std::min(done, total)), static_cast<std::int64_t>(total));
    constexpr std::uint64_t kFrom = 85, kTo = 99;
    const auto percent = static_cast<std::uint32_t>(kFrom + (kTo - kFrom) * std::min(done, total) / std::max<std::uint64_t>(total, 1));
    if (percent > m_typedProgress) {
        m_typedProgress = percent;
        ReportProgress(percent);
    }
}

bool CDocRecoveryEngine::TypeSegment(ByteImage image, std::uint64_t offset, std::uint64_t length, bool byteMode)
{
    return m_typer.Type(Content(), image, offset, length, byteMode);
}

std::uint64_t CDocRecoveryEngine::AnchorScanStart(bool byteMode, bool inTable)
{
    // Pictures lie behind the text: in the 8-bit strategy and in tables the
    // text's length says where it ends; the sector-by-sector strategy does
    // not trust that length.
    if (inTable || (byteMode && !m_state.unicodeMode))
        return HeaderInfo().textBytes / kSector + m_state.textStartSector;
    return byteMode ? 7 : 4;
}

void CDocRecoveryEngine::PlaceAtAnchor(bool byteMode, bool inTable)
{
    if (m_state.anchorCount == 0) {
        ScanPictures(AnchorScanStart(byteMode, inTable));
        m_state.pictureCursor = m_state.firstPicture;
    }
    ++m_state.anchorCount;
    CNode* cursor = m_state.pictureCursor;
    // A picture whose number is ahead of the anchors waits for its anchor.
    if (!cursor || !pictures::NameMatchesAnchor(cursor->name, m_state.anchorCount))
        return;
    m_state.pictureCursor = cursor->nextSibling.get();
    // Metafiles are written but never placed: their record data is not a
    // file a word processor loads as it stands.
    if (pictures::IsMetafileName(cursor->name)) {
        ExtractPicture(*cursor);
        return;
    }
    InsertPicture(*cursor, byteMode && !inTable);
}

void CDocRecoveryEngine::PlaceHeaderPicture()
{
    if (m_state.anchorCount == 0) {
        ScanPictures(HeaderInfo().textBytes / kSector + 5);
        m_state.pictureCursor = m_state.firstPicture;
    }
    ++m_state.anchorCount;
    CNode* cursor = m_state.pictureCursor;
    if (!m_state.firstPicture || !cursor)
        return;
    // The header's anchor takes the first picture whatever its kind: a
    // raster picture left at the cursor would keep every later anchor from
    // matching its number, and the document would lose all its pictures.
    m_state.pictureCursor = cursor->nextSibling.get();
    InsertPicture(*cursor, false);
}

bool CDocRecoveryEngine::ScanPictures(std::uint64_t startSector)
{
    if (!m_state.pictureRoot)
        m_state.pictureRoot = std::make_unique<CNode>(std::u16string(pictures::kRootName));
    CNode& folder = pictures::AddFolder(*m_state.pictureRoot);
    const bool finished =
        pictures::ScanPictureRecords(m_image, startSector, m_state.pictureCounter, folder, &m_running);
    if (!m_state.firstPicture)
        m_state.firstPicture = folder.firstChild.get();
    return finished;
}

std::filesystem::path CDocRecoveryEngine::PictureFolderPath() const
{
    return m_workFolder.empty() ? std::filesystem::path() : m_workFolder / workfiles::kPictureFolder;
}

bool CDocRecoveryEngine::ExtractPicture(const CNode& node)
{
    if (!m_pictureFolder)
        m_pictureFolder = std::make_unique<pictures::PictureFolder>(PictureFolderPath());
    return m_pictureFolder->Write(node.name, pictures::PictureBytes(m_image, node));
}

void CDocRecoveryEngine::InsertPicture(const CNode& node, bool deleteAfterwards)
{
    // Into the model the picture goes as the bytes it is; the office reads
    // it from the piece the model is written as.
    if (m_delivery) {
        m_delivery->Content().AddPicture(node.name, pictures::PictureBytes(m_image, node));
        return;
    }
    // A file that could not be written completely is not offered: a
    // truncated picture is worse than none.
    if (!ExtractPicture(node))
        return;
    const std::filesystem::path file = m_pictureFolder->Path() / std::filesystem::path(node.name);
    if (m_pWord)
        m_pWord->InsertPicture(file);
    if (deleteAfterwards)
        RemoveFile(file);
}

void CDocRecoveryEngine::FreePictureTree()
{
    m_state.pictureCursor = nullptr;
    m_state.firstPicture = nullptr;
    m_state.pictureRoot.reset();
}

CDocRecoveryEngine* CreateDocEngine(std::filesystem::path workFolder, const std::atomic<std::int32_t>& running,
                                    repair::EngineHost* host, CEzWordAutomation* word)
{
    Current() = std::make_unique<CDocRecoveryEngine>(std::move(workFolder), running, host, word);
    return Current().get();
}

void DestroyDocEngine()
{
    if (Current())
        Current()->FreePictureTree();
    Current().reset();
}

CDocRecoveryEngine* CurrentDocEngine()
{
    return Current().get();
}
