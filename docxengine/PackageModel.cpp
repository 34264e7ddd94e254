/*
 * Reads what a package's records say of its entries and judges between them. Find compares names
 * through LowerName. Keep holds a running count of distinct words across the model and turns away
 * a bag that would pass the cap. KnownCrc and DeclaredSize choose a CRC-32 and a size from an
 * entry's central directory, data descriptor and local header records, in that order.
 * ReadCentralDirectory finds the end record, follows it to the ZIP64 end record when needed, and
 * walks the directory backwards from where the end records start. StoryByName sorts a part into a
 * story by its name alone.
 */
#include "docxengine/PackageModel.h"

#include <algorithm>
#include <array>

#include "docxengine/ByteOrder.h"
#include "docxengine/PackageParts.h"
#include "docxengine/ZipLayout.h"

namespace docx {

// A linear scan that returns the first entry, in vector order, whose lowered name equals the
// query's. It returns nullptr when none does, so a duplicate name later in the list is never
// found.
PackageEntry* PackageModel::Find(const std::string& name)
{
    const std::string lower = LowerName(name);
    for (auto& entry : entries)
        if (LowerName(entry.name) == lower)
            return &entry;
    return nullptr;
}

const PackageEntry* PackageModel::Find(const std::string& name) const
{
    // The cast only lets this reuse the non-const search; the caller still gets a const pointer.
    return const_cast<PackageModel*>(this)->Find(name);
}

words::WordBag PackageModel::Keep(words::WordBag bag)
{
    // The room left is the cap minus the running total, and std::min keeps that subtraction from
    // wrapping. Example: with the cap at 131072, 131000 already kept and a bag of 100, the room is
    // 72, so the bag comes back empty and the total stays as it was. A bag that exactly fills the
    // room is kept.
    if (bag.Distinct() > kMostDistinctWords - std::min(distinctWords, kMostDistinctWords))
        return {};
    distinctWords += bag.Distinct();
    return bag;
}

std::optional<std::uint32_t> KnownCrc(const PackageEntry& entry)
{
    for (const EntryRecord* record : {&entry.directory, &entry.descriptor, &entry.local})
        if (record->crc32)
            return record->crc32;
    return std::nullopt;
}

std::optional<std::uint64_t> DeclaredSize(const PackageEntry& entry)
{
    // An entry that matches its CRC-32 takes its inflated length over any recorded size.
    if (entry.crcMatches)
        return entry.inflated;
    // A size below what came out whole is damaged; the rest are taken as
    // the records give them, a size two of them agree on first.
    std::vector<std::uint64_t> sizes;
    for (const EntryRecord* record : {&entry.directory, &entry.descriptor, &entry.local})
        if (record->uncompressedSize && *record->uncompressedSize >= entry.trusted)
            sizes.push_back(*record->uncompressedSize);
    // With at most three sizes, the first pair that agrees wins in record order. Example:
    // directory 1000, local 1000 gives 1000; directory 1000, local 800 gives 1000, the first one.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        for (std::size_t j = i + 1; j < sizes.size(); ++j)
            if (sizes[i] == sizes[j])
                return sizes[i];
    if (sizes.empty())
        return std::nullopt;
    return sizes.front();
}

namespace {

// The sizes a ZIP64 extra field holds for the 32-bit fields that overflowed,
// in the order the format gives them.
void TakeZip64Sizes(std::span<const std::uint8_t> extra, EntryRecord& record, bool uncompressedOverflows,
                    bool compressedOverflows)
{
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = Load16(extra.data() + at);
        const std::uint16_t length = Load16(extra.data() + at + 2);
        // A block that claims more bytes than the extra field holds ends the walk and changes
        // nothing.
        if (at + 4 + length > extra.size())
            return;
        if (id == kZip64ExtraId) {
            std::size_t field = at + 4;
            // Each 64-bit value is read only when its 32-bit field overflowed and the block still
            // has eight bytes for it.
            if (uncompressedOverflows && field + 8 <= at + 4 + length) {
                record.uncompressedSize = Load64(extra.data() + field);
                field += 8;
            }
            if (compressedOverflows && field + 8 <= at + 4 + length)
                record.compressedSize = Load64(extra.data() + field);
            return;
        }
        at += 4 + length;
    }
}

}  // namespace

DirectoryListing ReadCentralDirectory(std::span<const std::uint8_t> package)
{
    DirectoryListing listing;
    const std::size_t size = package.size();
    if (size < kEndRecordSize)
        return listing;
    // The record ends the file, after a comment of at most 64 KiB.
    const std::size_t lowest = size - std::min<std::size_t>(size, kEndRecordSize + 0xFFFF);
    // The index starts one past the last place a whole end record fits, because the loop condition
    // decrements it before the first test.
    std::size_t end = size - kEndRecordSize + 1;
    bool found = false;
    while (end-- > lowest) {
        if (Load32(package.data() + end) == kEndRecordSignature &&
            end + kEndRecordSize + Load16(package.data() + end + 20) <= size) {
            found = true;
            break;
        }
    }
    if (!found)
        return listing;
    const std::uint8_t* record = package.data() + end;
    std::uint64_t count = Load16(record + 10);
    std::uint64_t directorySize = Load32(record + 12);
    std::size_t directoryEnd = end;
    // Any of the ZIP64 sentinels (count 0xFFFF, size or offset 0xFFFFFFFF) sends the read to the
    // ZIP64 end record.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || Load32(record + 16) == 0xFFFFFFFFu) {
        // The ZIP64 end record, in front of its locator, holds the true
        // values; it is looked for where it lies in a package written whole,
        // so that foreign bytes in front of the package do not mislead.
        if (end < kZip64LocatorSize + kZip64EndRecordSize ||
            Load32(package.data() + end - kZip64LocatorSize) != kZip64LocatorSignature)
            return listing;
        const std::size_t zip64End = end - kZip64LocatorSize - kZip64EndRecordSize;
        if (Load32(package.data() + zip64End) != kZip64EndRecordSignature)
            return listing;
        count = Load64(package.data() + zip64End + 32);
        directorySize = Load64(package.data() + zip64End + 40);
        directoryEnd = zip64End;
    }
    // The named count is set before the directory is checked, so a listing with no records can
    // still say how many entries were named.
    listing.named = count;
    // The directory ends where the end records begin: read from there, not
    // from the offset it names, which foreign bytes in front would shift.
    if (directorySize > directoryEnd)
        return listing;
    std::size_t at = directoryEnd - static_cast<std::size_t>(directorySize);
    // The walk stops at the named count, at a bad signature or at a record that runs past the
    // directory's end, and it keeps the records read so far.
    while (listing.records.size() < count && directoryEnd - at >= kCentralRecordFixedSize) {
        const std::uint8_t* entry = package.data() + at;
        if (Load32(entry) != kCentralRecordSignature)
            break;
        const std::uint16_t nameLength = Load16(entry + 28);
        const std::uint16_t extraLength = Load16(entry + 30);
        // The fixed part plus the name, extra field and comment lengths, which are at offsets 28,
        // 30 and 32.
        const std::size_t recordSize = kCentralRecordFixedSize + nameLength + extraLength + Load16(entry + 32);
        if (directoryEnd - at < recordSize)
            break;
        EntryRecord fields;
        fields.crc32 = Load32(entry + 16);
        const std::uint32_t compressed = Load32(entry + 20);
        const std::uint32_t uncompressed = Load32(entry + 24);
        fields.compressedSize = compressed;
        fields.uncompressedSize = uncompressed;
        // Only an overflowed size is looked up in the ZIP64 field; the other keeps its 32-bit
        // value.
        if (compressed == 0xFFFFFFFFu || uncompressed == 0xFFFFFFFFu) {
            fields.compressedSize.reset();
            fields.uncompressedSize.reset();
            if (compressed != 0xFFFFFFFFu)
                fields.compressedSize = compressed;
            if (uncompressed != 0xFFFFFFFFu)
                fields.uncompressedSize = uncompressed;
            TakeZip64Sizes(package.subspan(at + kCentralRecordFixedSize + nameLength, extraLength), fields,
                           uncompressed == 0xFFFFFFFFu, compressed == 0xFFFFFFFFu);
        }
        listing.records.emplace_back(
            std::string(reinterpret_cast<const char*>(entry + kCentralRecordFixedSize), nameLength), fields);
        at += recordSize;
    }
    return listing;
}

PartStory StoryByName(const std::string& name, const std::string& mainPart)
{
    const std::string lower = LowerName(name);
    // The main part is checked first, so it is reported as Main even when its name matches a
    // pattern below.
    if (!mainPart.empty() && lower == LowerName(mainPart))
        return PartStory::Main;
    // Example: "word/header2.xml" gives HeadersAndFooters, while "word/header2.rels" gives None.
    if ((lower.starts_with("word/header") || lower.starts_with("word/footer")) && lower.ends_with(".xml"))
        return PartStory::HeadersAndFooters;
    if (lower == "word/footnotes.xml")
        return PartStory::Footnotes;
    if (lower == "word/endnotes.xml")
        return PartStory::Endnotes;
    if (lower == "word/comments.xml")
        return PartStory::Comments;
    if (lower == "word/glossary/document.xml")
        return PartStory::Glossary;
    return PartStory::None;
}

}  // namespace docx
