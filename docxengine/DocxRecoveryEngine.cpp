#include "docxengine/DocxRecoveryEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "docxengine/ByteOrder.h"
#include "docxengine/EndRecords.h"
#include "docxengine/MinimalDocument.h"
#include "docxengine/PackageMend.h"
#include "docxengine/PackageYardstick.h"
#include "docxengine/ZipLayout.h"
#include "word/EzWordAutomation.h"

using namespace docx;

CDocxRecoveryEngine::CDocxRecoveryEngine(std::filesystem::path tempFolder,
                                         const std::atomic<std::int32_t>& running,
                                         ProgressReport progress, repair::EngineHost* host)
    : m_tempFolder(std::move(tempFolder)), m_running(running), m_progress(std::move(progress)), m_host(host)
{
}

bool CDocxRecoveryEngine::Repair()
{
    const auto rebuilt = m_tempFolder / kRebuiltPackageName;
    m_officeAlone = false;
    m_summary = {};
    bool ok = ScanPackage();
    if (ok && !Cancelled())
        m_mend = MendPackage(m_tempFolder / kPackageCopyName, rebuilt, m_salvageHeaders, m_model,
                             MendLimits{.keepGoing = [this] { return !Cancelled(); }});
    const PackageYardstick yardstick(m_model);
    if (ok && m_pWord) {
        const HRESULT status = m_pWord->OpenDocument(rebuilt, false);
        if (status == 1) {
            // The work files stay; the next job clears them away.
            TellWordMissing();
            return false;
        }
        ok = Conclude(yardstick, status);
    } else if (ok) {
        // Nothing reads the package here: what it holds is what was mended.
        judge::Measure measure = yardstick.Yardstick().MeasureWords(yardstick.Yardstick().AllWords());
        m_summary.method = m_mend.salvaged == 0 ? RecoveryMethod::Package : RecoveryMethod::SalvagedParts;
        m_summary.completeness = yardstick.Completeness(measure, yardstick.Yardstick().AllWords());
        m_summary.lost = yardstick.Losses(measure, yardstick.Yardstick().AllWords(), false);
    }
    if (!ok)
        m_summary = {};
    RemoveWorkFile(kPackageCopyName);
    RemoveWorkFile(kStaleWorkFileName);
    RemoveWorkFile(kMinimalDocumentName);
    RemoveWorkFile(kOfficeAloneName);
    return ok;
}

judge::Promise CDocxRecoveryEngine::PromiseOf(const PackageYardstick& yardstick) const
{
    // A package promises the words of its parts of a story; the counts
    // decide only where none could be read.
    judge::Promise promise;
    promise.nothingShown = yardstick.ShowsNoText();
    promise.yardWords = yardstick.Yardstick().Words();
    return promise;
}

CDocxRecoveryEngine::Candidate CDocxRecoveryEngine::ReadCandidate(judge::Source source, RecoveryMethod method,
                                                                  std::filesystem::path file,
                                                                  const PackageYardstick& yardstick)
{
    Candidate candidate;
    candidate.verdict.source = source;
    candidate.verdict.opened = true;
    candidate.method = method;
    candidate.file = std::move(file);
    m_pWord->ReadContent(candidate.content, kPreviewCharacters);
    if (candidate.content.characters > 0)
        candidate.verdict.characters = static_cast<std::uint64_t>(candidate.content.characters);
    candidate.verdict.paragraphs = candidate.content.paragraphs;
    candidate.measure = yardstick.MeasureContent(candidate.content);
    candidate.verdict.held = candidate.measure.held;
    candidate.verdict.storiesMissing = candidate.measure.storiesMissing.size();
    return candidate;
}

bool CDocxRecoveryEngine::Conclude(const PackageYardstick& yardstick, HRESULT rebuiltStatus)
{
    const auto rebuilt = m_tempFolder / kRebuiltPackageName;
    const judge::Promise promise = PromiseOf(yardstick);
    std::vector<Candidate> candidates;
    if (rebuiltStatus >= 0) {
        const RecoveryMethod method = m_mend.salvaged == 0 ? RecoveryMethod::Package : RecoveryMethod::SalvagedParts;
        candidates.push_back(ReadCandidate(judge::Source::RebuiltStreams, method, rebuilt, yardstick));
        // Every part whole is the user's own: the office's reading has shown
        // that the package opens, and the package is the result. Its own
        // re-save would lose what it does not read (headers and footers of
        // odd, even and first pages, glossary documents). Parts salvaged
        // and repaired here are written by the office in the form any
        // reader of the format expects.
        if (m_mend.salvaged != 0)
            candidates.back().verdict.opened = m_pWord->SaveDocument() >= 0;
        m_pWord->CloseDocument(false);
    } else if (rebuiltStatus == RPC_E_DISCONNECTED || rebuiltStatus == RPC_E_TIMEOUT) {
        // An office that died on the package (or stopped answering) opens
        // nothing more: the next reading gets a fresh one.
        m_pWord->ReleaseWord();
    }
    const bool opened = !candidates.empty() && candidates.front().verdict.opened;
    // A package whose every part is whole is the user's own, whatever the
    // office shows of it (it shows no text box of a header, for one).
    const bool own = opened && !m_mend.rewritten;
    // What the office cannot open, or opens without any of the main part's
    // text, gives that text a document of its own. A reading that lacks
    // some of it is still the document, formatted: the office does not
    // show every kind of text box it keeps.
    const bool mainShown = opened && MainTextShown(candidates.front().measure);
    if (!own && !mainShown && !Cancelled())
        if (auto typed = TextAlone(yardstick))
            candidates.push_back(std::move(*typed));
    // Whatever was lost here, the office's own reading of the damaged file
    // is the floor; it stays open until the judge has chosen, since only a
    // chosen reading is saved.
    const bool lost = !own;
    const bool aloneOpen = lost && !Cancelled() && OpenOfficeAlone();
    if (aloneOpen)
        candidates.push_back(
            ReadCandidate(judge::Source::OfficeAlone, RecoveryMethod::OfficeReading, m_tempFolder / kOfficeAloneName,
                          yardstick));

    std::vector<judge::Candidate> verdicts;
    for (const auto& candidate : candidates)
        verdicts.push_back(candidate.verdict);
    // Each failed try takes one candidate out, so the tries end.
    std::optional<std::size_t> chosen = judge::Choose(promise, verdicts);
    while (chosen && !PutInPlace(candidates[*chosen], rebuilt)) {
        verdicts[*chosen].opened = false;
        chosen = judge::Choose(promise, verdicts);
    }
    if (aloneOpen && m_pWord->HasDocument())
        m_pWord->CloseDocument(false);
    m_pWord->ReleaseWord();
    if (!chosen)
        return false;
    Describe(yardstick, candidates[*chosen]);
    return true;
}

bool CDocxRecoveryEngine::PutInPlace(const Candidate& chosen, const std::filesystem::path& rebuilt)
{
    if (chosen.verdict.source == judge::Source::OfficeAlone) {
        const bool saved = m_pWord->SaveDocument() >= 0;
        m_pWord->CloseDocument(false);
        if (!saved)
            return false;
    }
    if (chosen.file != rebuilt) {
        std::error_code ec;
        std::filesystem::rename(chosen.file, rebuilt, ec);
        if (ec)
            return false;
    }
    return true;
}

void CDocxRecoveryEngine::Describe(const PackageYardstick& yardstick, const Candidate& result)
{
    m_textAlone = result.verdict.source == judge::Source::TypedText;
    m_officeAlone = result.verdict.source == judge::Source::OfficeAlone;
    m_summary.method = result.method;
    m_summary.content = result.content;
    // The stories were read to measure the result; the summary keeps the
    // counts and the preview.
    m_summary.content.stories.clear();
    // The package as it stands (no part rewritten by the office) holds its
    // parts byte for byte: what came back is what they hold, not what the
    // office shows of them.
    const bool asItStands = result.verdict.source == judge::Source::RebuiltStreams && m_mend.salvaged == 0;
    const words::WordBag held = asItStands ? yardstick.Yardstick().AllWords() : judge::ContentWords(result.content);
    const judge::Measure measure = asItStands ? yardstick.Yardstick().MeasureWords(held) : result.measure;
    m_summary.completeness = yardstick.Completeness(measure, held);
    m_summary.lost = yardstick.Losses(measure, held, m_textAlone);
    // Nothing counted, where the package shows nothing to count: its main
    // part is whole and holds no text (a chart or an object alone, which
    // the office counts as nothing, is all such a document shows).
    m_summary.emptyDocument = !HoldsContent(result.content) && yardstick.ShowsNoText();
}

bool CDocxRecoveryEngine::MainTextShown(const judge::Measure& measure)
{
    const std::string main = StoryName(PartStory::Main);
    bool known = false;
    for (const auto& story : measure.stories) {
        if (story.name != main || story.words == 0)
            continue;
        known = true;
        if (story.held > 0)
            return true;
    }
    return !known;
}

std::optional<CDocxRecoveryEngine::Candidate> CDocxRecoveryEngine::TextAlone(const PackageYardstick& yardstick)
{
    const auto paragraphs = docx::ParagraphTexts(m_mend.mainXml);
    if (paragraphs.empty())
        return std::nullopt;
    const auto minimal = m_tempFolder / kMinimalDocumentName;
    RemoveWorkFile(kMinimalDocumentName);
    if (!docx::WriteMinimalDocument(minimal, paragraphs))
        return std::nullopt;
    if (m_pWord->OpenDocument(minimal, false) < 0)
        return std::nullopt;
    Candidate typed = ReadCandidate(judge::Source::TypedText, RecoveryMethod::MinimalDocument, minimal, yardstick);
    typed.verdict.opened = m_pWord->SaveDocument() >= 0;
    m_pWord->CloseDocument(false);
    return typed;
}

bool CDocxRecoveryEngine::OpenOfficeAlone()
{
    // The office finds the format by the content; the name only has to be
    // one it does not refuse.
    const auto alone = m_tempFolder / kOfficeAloneName;
    RemoveWorkFile(kOfficeAloneName);
    std::error_code ec;
    if (!std::filesystem::copy_file(m_tempFolder / kPackageCopyName, alone, ec) || ec)
        return false;
    return m_pWord->OpenDocument(alone, false) >= 0;
}

void CDocxRecoveryEngine::TellWordMissing()
{
    if (m_host)
        m_host->TellOfficeMissing();
}

void CDocxRecoveryEngine::RemoveWorkFile(const char* name) const
{
    if (m_tempFolder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(m_tempFolder / name, ignored);
}

void CDocxRecoveryEngine::ResetScanState()
{
    m_directory.Clear();
    m_directorySpill.Reset();
    m_spilledBytes = 0;
    m_spilledEntries = 0;
    m_writeFailed = false;
    m_packageSize = 0;
    m_largePackage = false;
    m_position = 0;
    m_outputOffset = 0;
    m_entryCount = 0;
    m_versionBytes = {};
    m_descriptorChunk = UINT64_MAX;
    m_descriptorsByDataStart.clear();
    m_descriptorsAhead.clear();
    m_farScanEnd = 0;
    m_salvageHeaders.clear();
    m_model = {};
    m_mend = {};
    m_textAlone = false;
}

namespace {

// Indexes every data descriptor starting in [from, searchEnd) of the bytes
// (bytes[0] stands at file position from, and 16 bytes after each start
// are readable) by the data start its compressed size implies. False when
// the index reached limit.
bool IndexDescriptors(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t searchEnd, std::uint64_t fileSize,
                      std::unordered_map<std::uint64_t, std::array<std::uint8_t, 16>>& index, std::size_t limit)
{
    for (std::uint64_t at = from; at < searchEnd;) {
        const std::int64_t d = FindDataDescriptor(bytes + (at - from), at, searchEnd, fileSize);
        if (d < 0)
            return true;
        const std::uint64_t found = at + static_cast<std::uint64_t>(d);
        const std::uint8_t* descriptor = bytes + (found - from);
        const std::uint32_t compressed = Load32(descriptor + 8);
        std::array<std::uint8_t, 16> copy;
        std::memcpy(copy.data(), descriptor, copy.size());
        if (compressed <= found)
            index.emplace(found - compressed, copy);
        if (index.size() >= limit)
            return false;
        at = found + 1;
    }
    return true;
}

}  // namespace

std::optional<CDocxRecoveryEngine::Descriptor> CDocxRecoveryEngine::DescriptorFor(std::uint64_t dataStart)
{
    // A descriptor belongs to the entry whose data ends where it starts:
    // its own compressed size says where that data began. A chance "PK 07
    // 08" inside deflated data places no entry's data, so it is never taken
    // for one. The chunk's descriptors are indexed by the data start they
    // imply, once per chunk, so that a run of rejected headers does not
    // search the chunk again for each of them.
    const std::uint64_t chunk = m_window.ChunkStart();
    const std::uint64_t end = m_window.ChunkEnd();
    if (chunk != m_descriptorChunk) {
        m_descriptorChunk = chunk;
        m_descriptorsByDataStart.clear();
        (void)IndexDescriptors(m_window.At(chunk), chunk, end, m_packageSize, m_descriptorsByDataStart, SIZE_MAX);
    }
    if (const auto hit = m_descriptorsByDataStart.find(dataStart); hit != m_descriptorsByDataStart.end())
        return hit->second;
    // The entry's data may run on past this chunk (a part written by a
    // streaming writer, larger than a chunk): its descriptor lies ahead.
    m_farScanEnd = std::max(m_farScanEnd, end);
    ScanAheadForDescriptor(dataStart);
    if (const auto hit = m_descriptorsAhead.find(dataStart); hit != m_descriptorsAhead.end())
        return hit->second;
    return std::nullopt;
}

void CDocxRecoveryEngine::ScanAheadForDescriptor(std::uint64_t dataStart)
{
    constexpr std::size_t kMostDescriptorsAhead = 1 << 16;
    // Blocks overlap by a descriptor's length less one, so that one across
    // a block border is found in the later block.
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::uint8_t> block;
    while (m_farScanEnd < m_packageSize && !m_descriptorsAhead.count(dataStart)) {
        const std::uint64_t from = m_farScanEnd >= kDataDescriptorSize - 1 ? m_farScanEnd - (kDataDescriptorSize - 1) : 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, m_packageSize - from));
        block.resize(want);
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(m_input.Get(), block.data() + got, want - got, static_cast<off_t>(from + got));
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got < kDataDescriptorSize) {
            m_farScanEnd = m_packageSize;
            return;
        }
        // Only starts whose whole descriptor lies in the block: the search
        // reads four bytes at each, and the next block begins where these
        // end.
        if (!IndexDescriptors(block.data(), from, from + got - (kDataDescriptorSize - 1), m_packageSize,
                              m_descriptorsAhead, kMostDescriptorsAhead)) {
            // More than any package holds: chance matches in a damaged file;
            // the search ends here rather than fill memory.
            m_farScanEnd = m_packageSize;
            return;
        }
        m_farScanEnd = from + got;
    }
}

bool CDocxRecoveryEngine::ScanPackage()
{
    m_progress.Begin();
    ResetScanState();
    if (m_tempFolder.empty())
        return false;  // no private folder: never fall back to the working directory

    std::uint64_t size = 0;
    m_input = OpenExistingForReading(m_tempFolder / kPackageCopyName, size);
    if (!m_input.IsOpen())
        return false;
    m_packageSize = size;
    m_largePackage = size >= kZip64Threshold;
    m_progress.SetPackageSize(size);

    m_outputPath = m_tempFolder / kRebuiltPackageName;
    m_output = CreateNewFile(m_outputPath);
    if (!m_output.IsOpen()) {
        m_input.Reset();
        return false;
    }

    m_window.Start(m_input.Get(), m_packageSize);
    if (!Walk())
        return Abandon();
    FinishPackage();
    if (m_writeFailed)
        return Abandon();
    m_output.Reset();
    m_input.Reset();
    m_directorySpill.Reset();
    return true;
}

bool CDocxRecoveryEngine::Walk()
{
    while (m_position < m_packageSize) {
        if (Cancelled())
            return false;
        while (m_position >= m_window.ChunkStart() + ChunkWindow::kChunkSize)
            m_window.LoadNext();

        // Every byte before the next "PK" is an ordinary scan step.
        const std::uint64_t chunkEnd = m_window.ChunkEnd();
        const std::uint64_t hit = m_window.FindPk(m_position, chunkEnd);
        m_progress.Skipped(hit - m_position);
        m_position = hit;
        if (m_position == chunkEnd)
            continue;

        const std::uint8_t* here = m_window.At(m_position);
        const std::uint32_t signature = Load32(here);
        if (signature == kLocalHeaderSignature) {
            if (!ExamineLocalHeader()) {
                ++m_position;  // a rejected header does not count as progress
                continue;
            }
            if (!CopyEntry())
                return false;
        } else if (signature == kCentralRecordSignature) {
            // The old directory: a record of a stored entry ends the search.
            if (Load16(here + 10) == 0)
                break;
            ++m_position;
        } else {
            ++m_position;
            m_progress.Skipped(1);
        }
    }
    return true;
}

bool CDocxRecoveryEngine::ExamineLocalHeader()
{
    std::uint8_t* header = m_window.At(m_position);
    LocalHeaderFields fields = ReadLocalHeader(header);
    m_versionBytes = fields.versionBytes;
    const bool largeOffset = m_outputOffset >= kZip64Threshold;
    if (fields.nameLength == 0)
        return false;
    if (!EntryFits(m_position, fields.EntrySize(), m_packageSize)) {
        // Cut short by the end of the file, or its sizes damaged: what its
        // data still holds may be salvaged later.
        NoteSalvageHeader();
        return false;
    }

    const LocalHeaderFields local = fields;
    std::optional<LocalHeaderFields> described;
    bool liesWhole = true;
    if (fields.flags & kFlagDataDescriptor) {
        if (const auto descriptor = DescriptorFor(m_position + fields.HeaderSize())) {
            TakeDataDescriptor(descriptor->data(), 0, fields);
            if (!EntryFits(m_position, fields.EntrySize(), m_packageSize))
                return false;
            described = fields;
            // The copied header carries the descriptor's CRC-32 and sizes, and
            // no longer announces a descriptor: none follows it in the copy.
            std::memcpy(header + 14, descriptor->data() + 4, 12);
            fields.flags = static_cast<std::uint16_t>(fields.flags & ~kFlagDataDescriptor);
            Store16(header + 6, fields.flags);
        } else if (fields.compressedSize == 0) {
            // Its sizes come after its data, and no descriptor was found
            // for it here: the entry is taken empty, its data salvaged later.
            NoteSalvageHeader();
            liesWhole = false;
        }
    }
    NoteEntry(local, described, liesWhole);

    ++m_entryCount;
    m_header = fields;
    m_headerOffset = m_position;
    m_entrySize = fields.EntrySize();
    m_entry = EntryInForce{fields.crc32,   fields.compressedSize, fields.uncompressedSize,
                           m_outputOffset, fields.zip64Sizes,     largeOffset};
    m_outputOffset += m_entrySize;
    m_position = m_headerOffset + m_entrySize;
    AppendCentralRecord();
    return true;
}

void CDocxRecoveryEngine::NoteEntry(const LocalHeaderFields& local, const std::optional<LocalHeaderFields>& described,
                                    bool liesWhole)
{
    // Beyond what a package without ZIP64 records holds the mending reads
    // nothing, and the model does not grow with a file of tiny entries.
    if (m_model.entries.size() >= kMostModelEntries)
        return;
    const std::uint8_t* header = m_window.At(m_position);
    PackageEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(header + kLocalHeaderSize),
                      std::min<std::size_t>(local.nameLength, kLongestModelName));
    entry.headerOffset = m_position;
    entry.method = local.method;
    entry.liesWhole = liesWhole;
    // A header that announces a descriptor holds no CRC-32 or sizes.
    if ((local.flags & kFlagDataDescriptor) == 0)
        entry.local = {local.crc32, local.compressedSize, local.uncompressedSize};
    if (described)
        entry.descriptor = {described->crc32, described->compressedSize, described->uncompressedSize};
    m_model.entries.push_back(std::move(entry));
}

void CDocxRecoveryEngine::NoteSalvageHeader()
{
    if (m_salvageHeaders.size() < docx::kMaxSalvageHeaders)
        m_salvageHeaders.push_back(m_position);
}

void CDocxRecoveryEngine::AppendCentralRecord()
{
    const std::uint8_t* header = m_window.At(m_headerOffset);
    m_directory.Append(std::span<const std::uint8_t>(header, m_header.HeaderSize()), m_entry,
                       m_largePackage);
    if (m_directory.Size() >= kDirectoryInMemory)
        SpillDirectory();
}

void CDocxRecoveryEngine::SpillDirectory()
{
    if (m_writeFailed)
        return;
    if (!m_directorySpill.IsOpen())
        m_directorySpill = CreateAnonymousFile(m_tempFolder);
    const auto records = m_directory.Bytes();
    // A failure ends the scan at its next write, like a failed entry copy.
    if (!m_directorySpill.IsOpen() || !WriteAll(m_directorySpill.Get(), records.data(), records.size())) {
        m_writeFailed = true;
        return;
    }
    m_spilledBytes += records.size();
    m_spilledEntries += m_directory.EntryCount();
    m_directory.Clear();
}

bool CDocxRecoveryEngine::WriteDirectory()
{
    const auto inMemory = m_directory.Bytes();
    if (m_spilledBytes > 0) {
        constexpr std::size_t kCopyPiece = 64 * 1024;
        std::vector<std::uint8_t> buffer(kCopyPiece);
        std::uint64_t done = 0;
        while (done < m_spilledBytes) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, m_spilledBytes - done));
            const ssize_t got = ::pread(m_directorySpill.Get(), buffer.data(), want, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || !WriteAll(m_output.Get(), buffer.data(), static_cast<std::size_t>(got))) {
                m_writeFailed = true;
                return false;
            }
            done += static_cast<std::uint64_t>(got);
        }
    }
    if (!WriteAll(m_output.Get(), inMemory.data(), inMemory.size()))
        m_writeFailed = true;
    m_progress.Written(m_spilledBytes + inMemory.size());
    return !m_writeFailed;
}

bool CDocxRecoveryEngine::CopyEntry()
{
    const std::uint64_t entryEnd = m_headerOffset + m_entrySize;
    const std::uint64_t h = m_headerOffset - m_window.ChunkStart();
    if (h + m_entrySize < ChunkWindow::kChunkSize)
        return Write(m_window.At(m_headerOffset), m_entrySize);

    if (!Write(m_window.At(m_headerOffset), m_window.BytesInChunk() - h))
        return false;
    for (;;) {
        if (Cancelled())
            return false;
        m_window.LoadNext();
        const std::uint64_t start = m_window.ChunkStart();
        const std::uint64_t end = m_window.ChunkEnd();
        if (end < entryEnd) {
            if (!Write(m_window.Data(), end - start))
                return false;
            continue;
        }
        // The window now holds the chunk with the entry end, where the scan
        // goes on (an entry may end with the file, and its last chunk).
        return Write(m_window.Data(), entryEnd - start);
    }
}

bool CDocxRecoveryEngine::Write(const std::uint8_t* data, std::uint64_t size)
{
    if (!WriteAll(m_output.Get(), data, static_cast<std::size_t>(size)))
        m_writeFailed = true;
    m_progress.Written(size);
    return !m_writeFailed;
}

void CDocxRecoveryEngine::FinishPackage()
{
    const std::uint64_t count = m_spilledEntries + m_directory.EntryCount();
    const std::uint64_t directorySize = m_spilledBytes + m_directory.Size();
    const std::uint64_t directoryOffset = m_outputOffset;

    if (m_writeFailed || !WriteDirectory())
        return;
    if (NeedsZip64End(count, directorySize, directoryOffset)) {
        const auto zip64End = BuildZip64EndRecord(m_versionBytes, count, directorySize, directoryOffset);
        const auto locator = BuildZip64Locator(directoryOffset + directorySize);
        if (!Write(zip64End.data(), zip64End.size()) || !Write(locator.data(), locator.size()))
            return;
    }
    const auto end = BuildEndRecord(count, directorySize, directoryOffset);
    Write(end.data(), end.size());
}

bool CDocxRecoveryEngine::Abandon()
{
    m_output.Reset();
    m_input.Reset();
    m_directorySpill.Reset();
    std::error_code ignored;
    std::filesystem::remove(m_outputPath, ignored);
    return false;
}
