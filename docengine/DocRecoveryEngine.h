// CDocRecoveryEngine: the binary .doc engine. It never writes the .doc
// format itself; Word does. Three strategies, in this order:
//   1. stream rebuild: carve WordDocument, Data and 1Table out of the raw
//      image, write them into a fresh compound file and have Word open and
//      re-save it (Word's reader keeps the formatting);
//   2. 8-bit text: when Word refuses that file, type the text region, read
//      as one byte per character, into a new document;
//   3. 16-bit text: when the text region is not 8-bit text of the expected
//      length, judge every sector of the file and type what reads as text.
// The result is "__122darud.doc" in the private temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "docengine/DocEngineState.h"
#include "docengine/ReadInt.h"
#include "docengine/TextSegment.h"
#include "docengine/WordHeaderInfo.h"

class CEzWordAutomation;

class CDocRecoveryEngine {
public:
    CDocRecoveryEngine();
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

    // Saves the document as the result, closes it and lets Word go; the
    // Cancel button is switched off first so that the save runs to its end.
    // Later calls in the same run do nothing.
    bool FinishDocument();

    // For the text, table and picture steps of the run.
    DocEngineState& State() { return m_state; }
    // One segment of text into the document (TextSegmentTyper::Type).
    bool TypeSegment(ByteImage image, std::uint64_t offset, std::uint64_t length, bool byteMode);
    // At a picture anchor in the text, after the text in front of it was
    // typed. byteMode tells 8-bit from 16-bit text, inTable an anchor inside
    // a table cell. Pictures are not placed yet: the anchor is only
    // counted, which keeps anchors and picture records paired by order.
    void PlaceAtAnchor(bool byteMode, bool inTable);
    // Before the text, when the header story holds a drawn object.
    void PlaceHeaderPicture();
    void FreePictureTree();

    // The result file of the run.
    const std::filesystem::path& ResultPath() const { return m_resultPath; }

    // The Word automation object of the run; a fresh one, owned by the
    // engine, replaces it at the start of Repair.
    CEzWordAutomation* m_pWord = nullptr;

private:
    bool RebuildStreams(ByteImage image);
    // The 8-bit chunk loop; false when cancelled.
    bool ScanByteChunks(ByteImage image, const WordHeaderInfo& info);
    // Stops a cancelled run: saves what was typed, ends Word.
    void Abort();
    void TellWordMissing();
    void ReportProgress(std::uint32_t percent);
    bool ResultWritten() const;
    WordHeaderInfo& HeaderInfo();

    std::unique_ptr<CEzWordAutomation> m_ownedWord;
    DocEngineState m_state;
    TextSegmentTyper m_typer;
    WordHeaderInfo m_ownHeaderInfo;  // used when no repair page owns one
    std::filesystem::path m_resultPath;
    bool m_finished = false;
};

// Makes a new engine the current one (the previous one, if any, goes) and
// returns it; throws std::bad_alloc when memory runs out.
CDocRecoveryEngine* CreateDocEngine();
// Deletes the current engine.
void DestroyDocEngine();
// The current engine, or null.
CDocRecoveryEngine* CurrentDocEngine();
