// Damage done to real compound files in the tests: the intact file's own
// allocation tables tell where its FAT, its directory and a stream lie, and
// those sectors are then wiped or scrambled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docrecoverytest {

using Bytes = std::vector<std::uint8_t>;

struct CompoundLayout {
    std::vector<std::uint32_t> fatSectors;
    std::vector<std::uint32_t> directorySectors;
    bool ok = false;  // 512-byte sectors and tables that could be followed
};

// Reads the layout of an intact compound file with 512-byte sectors.
CompoundLayout ReadLayout(const Bytes& file);

// The sectors of the named stream (a regular stream, not in the mini
// stream); empty when there is no such stream.
std::vector<std::uint32_t> StreamSectors(const Bytes& file, const std::u16string& name);

void ZeroSectors(Bytes& file, const std::vector<std::uint32_t>& sectors);
// Overwrites the sectors with bytes of a generator seeded with seed.
void ScrambleSectors(Bytes& file, const std::vector<std::uint32_t>& sectors, std::uint32_t seed);

// The damages the recovery tests and the recovery benchmark apply to an
// intact document; each is false when this file's layout does not allow it.
bool WipeFat(Bytes& file);
bool WipeDirectory(Bytes& file);
bool ScrambleTableStream(Bytes& file);
// The FIB's length of the WordDocument stream destroyed, so that no stream
// can be carved and the office gets nothing to open; the table stream
// scrambled as well.
bool BreakStreamLength(Bytes& file);
// The compound header (the first 512 bytes) zeroed: no directory or
// allocation table can be found any more, the FIB is still in place.
bool DestroyHeader(Bytes& file);
// Every sector of the table stream zeroed (of the mini stream, for a table
// stream of under 4096 bytes).
bool DestroyTableStream(Bytes& file);
// The first sector of WordDocument, which holds the FIB's start, zeroed:
// nothing says any more where the text lies, but the directory, the FAT
// and the table stream stand.
bool ZeroFibSector(Bytes& file);
// The FIB's fcClx (where the piece table lies in the table stream) damaged
// by two flipped bytes: the FIB still stands, but no longer leads to the
// text.
bool DamageClxPlace(Bytes& file);
// The file's first 4 KiB block zeroed: the compound header and the FIB
// with it, and the start of the text of a document saved whole.
bool ZeroFirstBlock(Bytes& file);
// Three 4 KiB blocks of the file (aligned as a disk gives them back)
// zeroed inside WordDocument's text, away from the FIB: what a failing disk
// returns for blocks it cannot read.
bool ZeroBlocksInWordDocument(Bytes& file);
// The FAT entry of the `at`-th sector of WordDocument's chain made to point
// to that sector itself: the FAT stands, but the chain loops there (a
// reader that follows it reads that sector again and again). False when
// the chain is shorter.
bool LoopWordDocumentChain(Bytes& file, std::size_t at);
// Bit 0 of the live piece table's own length field (the Pcdt's lcb, in the
// table stream the FIB names) flipped: the FIB still places the table, one
// field of which is off.
bool FlipPieceTableLength(Bytes& file);

}  // namespace docrecoverytest
