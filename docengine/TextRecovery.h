// The text strategies of the binary engine. They do not read the piece
// table: the text region is a run of characters, cut into segments at the
// few control characters Word stores in its text, each segment handed to
// the engine's content (ContentSink: typed into the Word document with one
// call, or put into the model that reaches the office in pieces).
//
// Control characters (8-bit values, or the same 16-bit little-endian values):
//   0x00           padding after the text: ends the stretch
//   0x01, 0x08     picture anchor, unless a field separator 0x14 follows
//   0x0D           paragraph mark, typed; followed by 0x00 it ends the text
//   0x07           cell mark: the table builder (docengine/TableBuilder.h)
//                  takes over from the start of the table's first cell; the
//                  scan resumes behind the table's last row, in 16-bit text
//                  (and in the sector strategy) in the sector where it ended
//   anything else  typed unchanged (0x03, 0x04, 0x13-0x15 included)
//
// Every read stays inside the image; a stretch that runs past the end of
// the file ends there.
#pragma once

#include <cstdint>

#include "docengine/ReadInt.h"

class CDocRecoveryEngine;

// Scans length bytes starting at file offset sector * 512, as one byte per
// character (byteMode) or as 16-bit characters, and types what it finds.
// 16-bit scans never go past the end of that one 512-byte sector. When the
// job is cancelled the document typed so far is finished and the scan ends.
void ScanTextChunk(CDocRecoveryEngine& engine, ByteImage image, bool byteMode, std::uint64_t length,
                   std::uint64_t sector);

// The sector-by-sector strategy: from sector 3 to the end of the file (or
// until two end-of-text marks), skipping allocation sectors, picture records
// and sectors that do not read as text, judging each sector 8-bit or 16-bit
// and scanning it. Finishes the document itself. False only when cancelled.
bool RecoverUnicodeText(CDocRecoveryEngine& engine, ByteImage image, std::uint64_t fileSize);
