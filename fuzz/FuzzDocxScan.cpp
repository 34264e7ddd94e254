// The package salvage on a damaged Open XML package: the input becomes the
// package copy "tempDoc.zip" in this process's scratch folder, the scan walks
// it for local entries and writes the rebuilt package with its directory and
// end records. The rebuilt package is then read back: whatever the input,
// it must be a package whose directory describes exactly the entries copied.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "docxengine/ByteOrder.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "docxengine/ZipLayout.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/HeapBudget.h"

using namespace docx;

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The rebuilt package, mapped rather than read into the heap: the harness's
// own copy would count against the heap budget and cost a zeroed buffer and
// a copy of up to three times the input on every run.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& file)
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        Require(fd >= 0);
        struct stat st {};
        Require(::fstat(fd, &st) == 0 && st.st_size > 0);
        m_size = static_cast<std::size_t>(st.st_size);
        m_data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        Require(m_data != MAP_FAILED);
    }
    ~MappedFile() { ::munmap(m_data, m_size); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> Bytes() const { return {static_cast<const std::uint8_t*>(m_data), m_size}; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

bool Fits(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t count)
{
    return offset <= bytes.size() && count <= bytes.size() - offset;
}

// The rebuilt package of a small input: entries back to back from offset 0,
// then one directory record per entry in the same order, then the end record.
void CheckRebuilt(std::span<const std::uint8_t> out, std::uint64_t inputSize)
{
    Require(out.size() >= kEndRecordSize);
    const std::uint8_t* end = out.data() + out.size() - kEndRecordSize;
    Require(Load32(end) == kEndRecordSignature);
    const std::uint64_t count = Load16(end + 10);
    const std::uint64_t directorySize = Load32(end + 12);
    const std::uint64_t directoryOffset = Load32(end + 16);
    // Inputs here are far below every ZIP64 limit but the entry count.
    if (count == 0xFFFF)
        return;
    Require(Load16(end + 8) == count);
    Require(directoryOffset + directorySize + kEndRecordSize == out.size());
    // Nothing is ever made bigger than a bounded multiple of the input.
    Require(out.size() <= 3 * inputSize + kEndRecordSize);

    std::uint64_t record = directoryOffset;
    std::uint64_t expectedLocal = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        Require(Fits(out, record, kCentralRecordFixedSize));
        const std::uint8_t* r = out.data() + record;
        Require(Load32(r) == kCentralRecordSignature);
        const std::uint64_t nameLength = Load16(r + 28);
        const std::uint64_t extraLength = Load16(r + 30);
        const std::uint64_t localOffset = Load32(r + 42);
        Require(Load16(r + 32) == 0);  // no comment
        Require(localOffset == expectedLocal);
        Require(Fits(out, localOffset, kLocalHeaderSize));
        const std::uint8_t* local = out.data() + localOffset;
        Require(Load32(local) == kLocalHeaderSignature);
        Require(Load16(local + 26) == nameLength && nameLength > 0);
        Require(std::memcmp(local + 4, r + 6, 10) == 0);  // version .. date as copied
        Require(Load32(local + 14) == Load32(r + 16));      // CRC-32 of the copied header
        const std::uint64_t localExtra = Load16(local + 28);
        Require(Fits(out, localOffset + kLocalHeaderSize, nameLength + localExtra));
        Require(std::memcmp(local + kLocalHeaderSize, r + kCentralRecordFixedSize, nameLength) == 0);
        const std::uint64_t compressed = Load32(r + 20);
        Require(compressed != 0xFFFFFFFFu);
        expectedLocal = localOffset + kLocalHeaderSize + nameLength + localExtra + compressed;
        record += kCentralRecordFixedSize + nameLength + extraLength;
    }
    Require(expectedLocal == directoryOffset);
    Require(record == directoryOffset + directorySize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::HeapBudgetScope budget;
    const auto& folder = fuzzing::Scratch();
    const auto copy = folder / kPackageCopyName;
    const auto rebuilt = folder / kRebuiltPackageName;
    fuzzing::RemoveScratchFile(rebuilt);
    fuzzing::WriteScratchFile(copy, {data, size});

    // One engine for the whole process, as its buffers are made once per
    // engine and not per scan: a run must not depend on what the one
    // before it left in them.
    static std::atomic<std::int32_t> running{1};
    static std::uint64_t reports = 0;
    static CDocxRecoveryEngine engine(folder, running, [](std::uint64_t, std::uint32_t) { ++reports; });
    running.store(1);
    reports = 0;
    Require(engine.ScanPackage());
    Require(reports >= 2);  // the opening report and the end records' write
    CheckRebuilt(MappedFile(rebuilt).Bytes(), size);

    // A cancelled run leaves nothing behind. (An empty copy has no scan
    // step at which to notice the cancel, and is rebuilt as an empty package.)
    // Checked on some inputs only: each run zeroes the engine's buffers.
    if (size == 0 || size % 8 != 0)
        return 0;
    fuzzing::RemoveScratchFile(rebuilt);
    running.store(0);
    Require(!engine.ScanPackage());
    running.store(1);
    struct stat st {};
    Require(::lstat(rebuilt.c_str(), &st) != 0);
    return 0;
}
