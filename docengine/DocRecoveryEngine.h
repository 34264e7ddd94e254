// CDocRecoveryEngine: the binary .doc engine. It never writes the .doc
// format itself; Word does. Three strategies, in this order:
//   1. stream rebuild: carve WordDocument, Data and 1Table out of the raw
//      image, write them into a fresh compound file and have Word open and
//      re-save it (Word's reader keeps the formatting);
//   2. 8-bit text: when Word refuses that file, type the text region, read
//      as one byte per character, into a new document;
//   3. 16-bit text: when the text region is not 8-bit text of the expected
//      length, judge every sector of the file and type what reads as text.
// "Typed" text reaches an office that takes files in pieces of
// WordprocessingML rather than call by call (docengine/TypedDelivery.h).
// The result is "__122darud.doc" in the work folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "docengine/ContentSink.h"
#include "docengine/DocEngineState.h"
#include "docengine/LiveDocument.h"
#include "docengine/PieceTable.h"
#include "repair/ResultJudge.h"
#include "repair/Yardstick.h"
#include "docengine/PictureTree.h"
#include "docengine/ReadInt.h"
#include "docengine/TextSegment.h"
#include "docengine/WordHeaderInfo.h"
#include "repair/EngineHost.h"
#include "word/OfficeActivity.h"
#include "word/ResultSummary.h"

class CEzWordAutomation;
namespace typed {
class TypedDelivery;
}

class CDocRecoveryEngine {
public:
    // workFolder holds the result, the candidates and the pictures (an empty
    // path makes every run fail); running is the job's run flag (1 go on,
    // 0 cancelled), polled at every checkpoint; host is told the progress,
    // a missing office and the result's place (null: nobody is told); word
    // is the office object until Repair makes a fresh one of its own.
    CDocRecoveryEngine(std::filesystem::path workFolder, const std::atomic<std::int32_t>& running,
                       repair::EngineHost* host = nullptr, CEzWordAutomation* word = nullptr);
    ~CDocRecoveryEngine();
    CDocRecoveryEngine(const CDocRecoveryEngine&) = delete;
    CDocRecoveryEngine& operator=(const CDocRecoveryEngine&) = delete;

    // Runs on the worker thread. True when the repaired document was
    // written (or the sector-by-sector strategy was stopped by a cancel
    // after saving what it had: the worker tells cancellation apart by the
    // running flag). False when the FIB is not Word's, Word is missing or
    // cannot make a document, the run was cancelled before or during the
    // 8-bit strategy, or no result could be saved.
    bool Repair(ByteImage image);
    // What the last Repair gave back.
    const ResultSummary& Summary() const { return m_summary; }

    // Saves the typed document (if any) as the result and closes it; the
    // Cancel button is switched off first so that the saves of the result
    // run to their end. Later calls in the same run do nothing.
    bool FinishDocument();

    // For the text, table and picture steps of the run.
    DocEngineState& State() { return m_state; }
    // Where the text and the table rows go: the office's document, typed
    // step by step, or the model of the typed document that reaches the
    // office in pieces when the text strategies are done.
    ContentSink& Content();
    // Where the content is modelled: gives the office what the text
    // strategies have settled since, once it makes a piece. Then progress,
    // from where the typed strategies start to where the save begins, by
    // how much of their input (done of total) they have read.
    void HandOnTypedContent(std::uint64_t done, std::uint64_t total);
    // One segment of text into the document (TextSegmentTyper::Type).
    bool TypeSegment(ByteImage image, std::uint64_t offset, std::uint64_t length, bool byteMode);
    // At a picture anchor in the text, after the text in front of it was
    // typed. byteMode tells 8-bit from 16-bit text, inTable an anchor inside
    // a table cell. The first anchor of the run has the file scanned for
    // picture records; the n-th anchor places picture n when it is a raster
    // picture (a metafile is passed over, a missing number leaves the
    // cursor waiting for its anchor). In 8-bit text outside tables the
    // picture file is deleted once the picture is in the document.
    void PlaceAtAnchor(bool byteMode, bool inTable);
    // Before the text, when the header story holds a drawn object: the
    // header's anchor takes the first picture, placed at the start of the
    // document.
    void PlaceHeaderPicture();
    // Adds an "Image" folder under the picture tree's root and fills it with
    // the picture records of the run's image from startSector on. False when
    // cancelled.
    bool ScanPictures(std::uint64_t startSector);
    // Writes node's picture file into the picture folder; false when it
    // could not be written (nothing is left behind then).
    bool ExtractPicture(const CNode& node);
    // Lets the picture tree go; the picture files written stay until the
    // work files are cleaned up.
    void FreePictureTree();
    // The folder the picture files are written to: "Image" in the work
    // folder (empty without a work folder).
    std::filesystem::path PictureFolderPath() const;

    // The result file of the run.
    const std::filesystem::path& ResultPath() const { return m_resultPath; }

    // False once the job was cancelled or has ended.
    bool Running() const { return repair::StillRunning(m_running); }
    // The job's run flag, for the scans that poll it themselves.
    const std::atomic<std::int32_t>& RunFlag() const { return m_running; }

    // The Word automation object of the run; a fresh one, owned by the
    // engine, replaces it at the start of Repair.
    CEzWordAutomation* m_pWord = nullptr;

private:
    // One strategy's result, kept until the judge has chosen.
    struct Candidate {
        judge::Candidate verdict;
        std::filesystem::path file;
        DocumentContent content;  // what the office read of it before saving it
        RecoveryMethod method = RecoveryMethod::None;
        judge::Measure measure;   // against the yardstick, where there is one
        // file is the office's own save of it; otherwise the file it was
        // read from, saved only when it is chosen.
        bool saved = false;
    };
    // The candidate against the yardstick, where there is one.
    void Measure(Candidate& candidate) const;
    // The chosen candidate as the summary tells it.
    void Describe(const judge::Promise& promise, const Candidate& result);
    // The document's own text, from the piece table in these streams.
    void BuildYardstick(ByteImage wordDocument, ByteImage table);
    // The same for Word 6/95, whose text lies in WordDocument alone, read in
    // codePage.
    void BuildWord6Yardstick(ByteImage wordDocument, unsigned codePage);
    // The Word 6/95 yardstick in the code page its text was written in, as
    // its own words show it.
    void ChooseWord6CodePage();
    // What the FIB promises; nothing when no FIB could be read.
    judge::Promise PromiseOf(const WordHeaderInfo& info, bool word97Fib, ByteImage image,
                             bool officeReadsTheText) const;
    std::filesystem::path CandidatePath(std::string_view name) const;
    // Counts the document Word holds, saves it as the candidate `name` and
    // closes it; one with floating shapes, whose save costs a layout, is
    // saved only when chosen: the file it was read from becomes the
    // candidate instead.
    void KeepCandidate(judge::Source source, std::string_view name, const std::filesystem::path& readFrom);
    // Has Word open a copy of the damaged file itself; true when it did.
    bool OpenOfficeAlone();
    // The text strategies into a new document, saved as the result file;
    // false when the run ends here (Word missing, cancelled).
    bool RecoverText(ByteImage image, WordHeaderInfo& info);
    bool RecoverWord6Text(ByteImage image);
    // No FIB anywhere, but the directory leads to WordDocument and a table
    // stream whose piece table can be found: its text, typed.
    bool RecoverLostFibText();
    // Types text (paragraphs ended by CR) into a new document, as `method`.
    bool TypeText(RecoveryMethod method, const std::u16string& text);
    // A new document for typed text, in the font typed text gets. NoOffice
    // has told the user and dropped the candidates; Unavailable is an
    // office that gives no document, which the run survives.
    enum class TypedDocument { Ready, NoOffice, Unavailable };
    TypedDocument StartTypedDocument();
    bool CarveWord6Document(ByteImage image);
    // Writes the place of the piece table found in the table stream into
    // the live FIB (and the file's copy the rebuild reads) when the FIB's
    // own place of it no longer holds; true when it did.
    bool MendClxPlace();
    // Writes the right length into the live piece table's own length field
    // (in the table stream of the layout, and of the file's copy the
    // rebuild reads) when that field alone keeps the table from holding;
    // true when it did.
    bool MendPcdtLength();
    // The office saves the candidate as the result; false when it could not.
    bool SaveChosen(const Candidate& candidate);
    // The judge's choice becomes the result file; the others go.
    bool Conclude(const judge::Promise& promise);
    void DropCandidates();
    bool RebuildStreams(ByteImage image);
    // The live document's storages and streams, as the directory names them,
    // into the result file; false when WordDocument could not be carried.
    bool CopyLiveDocument();
    // Has Word open the result file; true when it did.
    bool OpenRebuilt();
    void ForgetDeadOffice(std::int32_t status);  // an HRESULT
    // The 8-bit chunk loop; false when cancelled.
    bool ScanByteChunks(ByteImage image, const WordHeaderInfo& info);
    // The typed document's content goes into a model first, when the
    // office takes whole files at the insertion point.
    void ModelTypedContent();
    // Stops a cancelled run: saves what was typed, ends Word.
    void Abort();
    void TellWordMissing();
    void ReportProgress(std::uint32_t percent);
    bool ResultWritten() const;
    WordHeaderInfo& HeaderInfo();
    // The sector the picture scan of the first anchor starts at.
    std::uint64_t AnchorScanStart(bool byteMode, bool inTable);
    // Writes node's file and embeds it at the insertion point.
    void InsertPicture(const CNode& node, bool deleteAfterwards);

    std::filesystem::path m_workFolder;
    const std::atomic<std::int32_t>& m_running;
    repair::EngineHost* m_host = nullptr;
    repair::MappedSource m_source;  // the damaged file of the run, as its owner mapped it
    std::unique_ptr<CEzWordAutomation> m_ownedWord;
    DocEngineState m_state;
    TextSegmentTyper m_typer;
    WordTyping m_wordTyping{m_pWord};
    std::unique_ptr<typed::TypedDelivery> m_delivery;  // while the typed content is modelled
    std::uint32_t m_typedProgress = 0;  // the last percentage the typed strategies reported
    std::optional<word::OfficeWorkScope> m_typedWork;  // while the typed document is being made
    WordHeaderInfo m_ownHeaderInfo;  // used when the host keeps none
    std::filesystem::path m_resultPath;
    ByteImage m_image;  // the document's streams as the readers see them (the picture steps too)
    ByteImage m_fileImage;  // the damaged file of the run as it is
    // The text found through the table stream's piece table when the
    // directory's WordDocument has lost its FIB; empty otherwise.
    std::u16string m_lostFibText;
    std::vector<std::uint8_t> m_mendedHeaderImage;  // the file with its lost header or FAT rebuilt, when it was
    ByteImage m_streamsImage;  // where the live document's directory numbers its sectors
    std::optional<wordfile::LiveDocument> m_live;
    // The family of the FIB the readers work from, found by the directory
    // or by the sector search.
    std::optional<wordfile::FibFamily> m_family;
    std::vector<Candidate> m_candidates;
    // The rebuilt streams' piece table describes their text.
    bool m_pieceTableHolds = false;
    // What a reader sees of the main story, where the piece table holds.
    std::optional<wordfile::ShownStory> m_shownMain;
    // What the damaged file says the document holds, read without the office.
    judge::Yardstick m_yardstick;
    bool m_endMissing = false;  // its text runs past the end of WordDocument
    bool m_yardstickOfOlderSave = false;  // read through another save's piece table
    bool m_fibOfOlderSave = false;  // the FIB read lies where the FAT has nothing live
    bool m_fileCut = false;         // the FAT stands and leads past the end of the file
    std::uint64_t m_promisedAllStories = 0;  // the characters the FIB counts over all stories
    ByteImage m_word6Document;  // a Word 6/95 WordDocument the yardstick is read from
    std::optional<unsigned> m_word6CodePage;
    std::optional<judge::Candidate> m_typed;  // the typed document, once saved
    DocumentContent m_typedContent;
    RecoveryMethod m_typedMethod = RecoveryMethod::None;
    ResultSummary m_summary;
    std::unique_ptr<pictures::PictureFolder> m_pictureFolder;
    bool m_finished = false;
};

// Makes a new engine the current one (the previous one, if any, goes) and
// returns it; throws std::bad_alloc when memory runs out. The arguments are
// the engine's constructor's.
CDocRecoveryEngine* CreateDocEngine(std::filesystem::path workFolder, const std::atomic<std::int32_t>& running,
                                    repair::EngineHost* host = nullptr, CEzWordAutomation* word = nullptr);
// Deletes the current engine.
void DestroyDocEngine();
// The current engine, or null.
CDocRecoveryEngine* CurrentDocEngine();
