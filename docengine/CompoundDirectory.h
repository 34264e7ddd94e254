// The damaged file's own compound-file tables, read only as far as they can
// be checked against the file: the allocation table, the directory and the
// mini stream. Where they hold, a stream is taken where the directory says
// rather than where Word's usual layout would put it; where they do not, the
// caller falls back to carving by position. Every read is bounds-checked and
// every chain walk is bounded by the number of sectors in the file, so a
// looping or dangling chain ends the walk instead of the program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docengine/ReadInt.h"

namespace cfbread {

inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

enum class EntryType : std::uint8_t { Empty = 0, Storage = 1, Stream = 2, Root = 5, Other = 0xFF };

struct DirectoryEntry {
    std::u16string name;
    EntryType type = EntryType::Empty;
    std::uint32_t left = kNoEntry, right = kNoEntry, child = kNoEntry;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
    std::array<std::uint8_t, 16> clsid{};
};

struct CompoundDirectory {
    std::uint32_t sectorBytes = 512;
    std::uint32_t miniCutoff = 4096;
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> miniFat;
    std::vector<DirectoryEntry> entries;  // entry 0 is the root
    std::vector<std::uint8_t> miniStream; // the root's stream, as far as it could be read
};

// The 128-byte directory entry at `at`, as it reads; the caller has checked
// that it fits in the image.
DirectoryEntry ReadDirectoryEntry(ByteImage image, std::uint64_t at, std::uint32_t sectorBytes);

// The tables of the image when its header is a compound-file header and its
// directory chain leads to a root entry; empty otherwise. Parts of the FAT
// that lie outside the file read as free sectors, so chains through them
// fail later instead of here.
std::optional<CompoundDirectory> ReadCompoundDirectory(ByteImage image);

// Only the header's geometry and the FAT, for when the directory is gone;
// entries and the mini stream stay empty. Empty when the header is not a
// compound-file header or no FAT sector can be read.
std::optional<CompoundDirectory> ReadAllocationTable(ByteImage image);

// The mini FAT the header places, followed through the FAT; empty when the
// header names none or its chain leaves the file at once.
std::vector<std::uint32_t> ReadMiniFat(const CompoundDirectory& directory, ByteImage image);

// The bytes of the chain of large sectors that starts at `first`, followed
// through the FAT to its end, at most `maxBytes`; the walk stops at the
// first sector outside the file or met twice.
std::vector<std::uint8_t> ReadChain(const CompoundDirectory& directory, ByteImage image, std::uint32_t first,
                                    std::uint64_t maxBytes);

// The bytes of the stream of entry `index`, following its chain through the
// FAT (or the mini FAT for a small stream). Empty when any sector of the
// chain is missing, outside the file, or met twice before `size` bytes were
// read: a stream is taken whole or not at all.
std::optional<std::vector<std::uint8_t>> ReadStream(const CompoundDirectory& directory, ByteImage image,
                                                    std::uint32_t index);

// The sectors a large stream's chain runs through, in chain order; empty
// when the chain does not check out as above (or the stream is small).
std::vector<std::uint32_t> StreamSectors(const CompoundDirectory& directory, ByteImage image, std::uint32_t index);

// The entries directly under storage `parent` (0 for the root), found by
// walking its sibling tree; an entry met twice or out of range is left out.
std::vector<std::uint32_t> Children(const CompoundDirectory& directory, std::uint32_t parent);

// The child of `parent` called `name` (compared without case for ASCII).
std::optional<std::uint32_t> FindChild(const CompoundDirectory& directory, std::uint32_t parent,
                                       std::u16string_view name);

}  // namespace cfbread
