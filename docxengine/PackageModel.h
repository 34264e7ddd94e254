// What the package salvage learns of a damaged package, read once: every
// entry the scan met, with the CRC-32 and sizes its local header, its data
// descriptor and the package's own central directory give, and what came of
// inflating it. The scan and the mending fill it; the yardstick, the judge
// and the findings of what was lost read it, so that what the user is told
// comes from the facts the choice was made on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "docxengine/PartText.h"
#include "word/TextWords.h"

namespace docx {

// What one record of a package says of an entry; a field the record does
// not hold (a streaming writer's zeros in the local header) is empty.
struct EntryRecord {
    std::optional<std::uint32_t> crc32;
    std::optional<std::uint64_t> compressedSize;
    std::optional<std::uint64_t> uncompressedSize;
};

enum class EntryOutcome {
    Copied,    // kept as found without being read here (not XML, or beyond what is read), whole by its CRC-32
    Whole,     // inflated whole, matching its CRC-32
    Salvaged,  // XML kept from damaged or cut data, or from an entry whose CRC-32 is unknown
    Dropped,   // damaged and left out, or a second part of a name already kept
    Missing,   // named by the package (its directory, a relationship) but not found
};

struct PackageEntry {
    std::string name;
    std::uint64_t headerOffset = 0;  // of its local header in the damaged file
    std::uint16_t method = 0;
    bool liesWhole = false;          // its data lies whole in the file
    EntryRecord local, descriptor, directory;
    EntryOutcome outcome = EntryOutcome::Copied;

    // What inflating it gave: the bytes that came out, how many of them
    // rest on nothing damaged or guessed, where it first broke, how often
    // it resumed after damage and how many bytes were mended; whether its
    // data ended before its stream did.
    std::uint64_t inflated = 0;
    std::uint64_t trusted = 0;
    std::optional<std::uint64_t> firstBreak;
    std::size_t resumed = 0;
    std::size_t mended = 0;
    bool cut = false;
    // Its CRC-32 is known and what inflated matches it.
    bool crcMatches = false;

    // For a part of a story: the words a reader sees in it (as it came
    // out, for a salvaged part), and a salvaged part's words of its trusted
    // stretches alone; kept as words, not text, so that the model stays
    // small beside the package.
    PartStory story = PartStory::None;
    words::WordBag words;
    words::WordBag trustedWords;
    // The words of all that came out of a salvaged part, trusted or not.
    std::uint64_t outputWords = 0;
    bool holdsObjects = false;  // tables, pictures, embedded objects
};

struct PackageModel {
    // In the order the scan met them; then the entries of unknown extent
    // the mending salvaged; then those named but not found.
    std::vector<PackageEntry> entries;
    // The number of entries the damaged package's own end record names.
    std::optional<std::uint64_t> namedEntries;
    // The part the package names as its Word document; empty when none.
    std::string mainPart;
    // The mending ran to its end: what the model says of each part was
    // checked (a mend cancelled or out of time leaves the package unread).
    bool mended = false;
    // The different words the entries keep, all told; bounded, so that the
    // model stays small whatever a damaged package holds.
    std::size_t distinctWords = 0;

    // A document holds some tens of thousands of different words; a part
    // that would take the model past this many holds noise, and its words
    // are not kept.
    static constexpr std::size_t kMostDistinctWords = 1 << 17;
    // The words, to keep in an entry: empty when there are too many.
    words::WordBag Keep(words::WordBag bag);

    PackageEntry* Find(const std::string& name);
    const PackageEntry* Find(const std::string& name) const;
    const PackageEntry* Main() const { return mainPart.empty() ? nullptr : Find(mainPart); }
};

// The CRC-32 the entry's records agree on: the central directory's, the
// data descriptor's, the local header's, the first that has one.
std::optional<std::uint32_t> KnownCrc(const PackageEntry& entry);

// The uncompressed size the entry had: what inflated where it matches its
// CRC-32; otherwise the size two records agree on, else the directory's,
// the descriptor's or the local header's, the first that is no smaller
// than the bytes that came out before any break; empty when none is.
std::optional<std::uint64_t> DeclaredSize(const PackageEntry& entry);

// The entry records of a package's own central directory, by name (with
// foreign bytes in front of the package, the directory is found where the
// end record says it ends), and the number its end record names. Nothing
// when there is no end record in the last 64 KiB and 22 bytes or the
// directory does not read.
struct DirectoryListing {
    std::optional<std::uint64_t> named;
    std::vector<std::pair<std::string, EntryRecord>> records;
};
DirectoryListing ReadCentralDirectory(std::span<const std::uint8_t> package);

// The story a part of that name holds by the names Word gives its parts,
// for a part that could not be read.
PartStory StoryByName(const std::string& name, const std::string& mainPart);

}  // namespace docx
