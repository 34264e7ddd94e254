// The record builders of the rebuilt package with any values, including the
// sizes and offsets of packages of 4 GiB and more that the scan cannot be
// given here: the directory record of a local header (whose name and extra
// lengths come from the damaged file), the end record, and the ZIP64 end
// record with its locator.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "docxengine/ByteOrder.h"
#include "docxengine/CentralDirectory.h"
#include "docxengine/EndRecords.h"
#include "docxengine/ZipLayout.h"
#include "fuzz/HeapBudget.h"

using namespace docx;

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::uint32_t Field32(std::uint64_t value)
{
    return value >= kZip64Threshold ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

void CheckDirectoryRecord(FuzzedDataProvider& in)
{
    EntryInForce entry;
    entry.crc32 = in.ConsumeIntegral<std::uint32_t>();
    entry.compressedSize = in.ConsumeIntegral<std::uint64_t>();
    entry.uncompressedSize = in.ConsumeIntegral<std::uint64_t>();
    entry.outputOffset = in.ConsumeIntegral<std::uint64_t>();
    entry.zip64Sizes = in.ConsumeBool();
    entry.largeOffset = entry.outputOffset >= kZip64Threshold;
    const bool largePackage = in.ConsumeBool();
    const std::vector<std::uint8_t> local = in.ConsumeRemainingBytes<std::uint8_t>();

    CentralDirectory directory;
    const bool appended = directory.Append(local, entry, largePackage);
    if (local.size() < kLocalHeaderSize) {
        Require(!appended && directory.Size() == 0);
        return;
    }
    const std::size_t nameLength = Load16(local.data() + 26);
    const std::size_t extraLength = Load16(local.data() + 28);
    if (local.size() < kLocalHeaderSize + nameLength + extraLength) {
        Require(!appended && directory.Size() == 0 && directory.EntryCount() == 0);
        return;
    }
    Require(appended && directory.EntryCount() == 1);

    const auto choice = ChooseExtraField(largePackage, entry.zip64Sizes, entry.largeOffset,
                                         entry.compressedSize >= kZip64Threshold);
    const std::size_t recordExtra = choice.Length(extraLength);
    const auto record = directory.Bytes();
    Require(record.size() == kCentralRecordFixedSize + nameLength + recordExtra);
    Require(Load32(record.data()) == kCentralRecordSignature);
    Require(Load16(record.data() + 28) == nameLength && Load16(record.data() + 30) == recordExtra);
    Require(Load32(record.data() + 16) == entry.crc32);
    Require(Load32(record.data() + 20) == Field32(entry.compressedSize));
    Require(Load32(record.data() + 42) == (entry.largeOffset ? 0xFFFFFFFFu : entry.outputOffset));
    // A ZIP64 block carries exactly the values whose fields overflowed.
    if (choice.HasZip64Block()) {
        const std::uint8_t* block = record.data() + kCentralRecordFixedSize + nameLength + kNtfsBlockSize;
        Require(Load16(block) == kZip64ExtraId && Load16(block + 2) == choice.Zip64DataSize());
    }
}

void CheckEndRecords(FuzzedDataProvider& in)
{
    const std::uint64_t count = in.ConsumeIntegral<std::uint64_t>();
    const std::uint64_t size = in.ConsumeIntegral<std::uint64_t>();
    const std::uint64_t offset = in.ConsumeIntegral<std::uint64_t>();
    const std::array<std::uint8_t, 2> version = {in.ConsumeIntegral<std::uint8_t>(),
                                                 in.ConsumeIntegral<std::uint8_t>()};

    const auto end = BuildEndRecord(count, size, offset);
    Require(Load32(end.data()) == kEndRecordSignature);
    const bool zip64 = NeedsZip64End(count, size, offset);
    // Whatever does not fit the end record is marked as such, and then the
    // ZIP64 end record is needed. (65,535 entries fit the field as they are.)
    Require(Load16(end.data() + 8) == (count >= kZip64EntryCount ? 0xFFFF : count));
    Require(Load32(end.data() + 12) == Field32(size) && Load32(end.data() + 16) == Field32(offset));
    if (!zip64) {
        Require(Load32(end.data() + 12) == size && Load32(end.data() + 16) == offset);
        return;
    }
    const auto zip64End = BuildZip64EndRecord(version, count, size, offset);
    Require(Load32(zip64End.data()) == kZip64EndRecordSignature);
    Require(Load64(zip64End.data() + 4) == kZip64EndRecordSize - 12);
    Require(Load64(zip64End.data() + 24) == count && Load64(zip64End.data() + 40) == size
            && Load64(zip64End.data() + 48) == offset);
    const auto locator = BuildZip64Locator(offset + size);
    Require(Load32(locator.data()) == kZip64LocatorSignature && Load64(locator.data() + 8) == offset + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::HeapBudgetScope budget;
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        CheckEndRecords(in);
    else
        CheckDirectoryRecord(in);
    return 0;
}
