// The mending of a rebuilt package: the input becomes the package copy, the
// scan rebuilds it and the mending salvages its damaged and cut XML parts
// and makes its description agree with what is left. Whatever the input, a
// mended package must read back whole: a sound directory, every part whole
// against its CRC-32, every XML part well-formed, and the main part (when
// one was found) among them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "docxengine/DocxRecoveryEngine.h"
#include "docxengine/PackageMend.h"
#include "docxengine/PackageParts.h"
#include "docxengine/XmlRepair.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/HeapBudget.h"

using namespace docx;

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The engine's own bound: parts as large as a real document's.
constexpr std::size_t kPartLimit = kSalvagedPartLimit;
// One part's repair holds a few copies of it at once (the salvaged bytes,
// the noise cut out, the tags balanced, the document written back); the
// mend holds one mended part at a time. A repaired copy held per part would
// pass this with six parts of the limit, which an input of this target's
// size can hold (deflate makes 32 MB of 32 KB).
constexpr std::int64_t kHeapBudget = 5 * static_cast<std::int64_t>(kPartLimit);
// The package's time budget, well inside libFuzzer's 10 s per input (which a leak check may run twice): with
// parts of the real limit the byte-fix search may decode hundreds of
// megabytes for one damaged stream (slower still under the sanitizers),
// and a mend out of time must leave the scan's package as it was.
constexpr std::chrono::seconds kPackageTime{3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::HeapBudgetScope budget(kHeapBudget);
    const auto& folder = fuzzing::Scratch();
    const auto copy = folder / kPackageCopyName;
    const auto rebuilt = folder / kRebuiltPackageName;
    fuzzing::RemoveScratchFile(rebuilt);
    fuzzing::WriteScratchFile(copy, {data, size});

    static std::atomic<std::int32_t> running{1};
    CDocxRecoveryEngine engine(folder, running, [](std::uint64_t, std::uint32_t) {});
    Require(engine.ScanPackage());
    const MendOutcome outcome = MendPackage(copy, rebuilt, engine.SalvageHeaders(), {.partLimit = kPartLimit, .time = kPackageTime});
    if (!outcome.rewritten)
        return 0;

    const MappedFile mended(rebuilt);
    const auto parts = ReadPackageParts(mended.Bytes());
    Require(parts.has_value());
    bool mainFound = outcome.mainPart.empty();
    for (const auto& part : *parts) {
        Require(PartIsIntact(part));
        mainFound = mainFound || part.name == outcome.mainPart;
        if (!IsXmlPartName(part.name) || part.uncompressedSize > kPartLimit)
            continue;  // a whole part beyond the limit is kept unread
        const auto content = IntactContent(part, kPartLimit);
        Require(content.has_value());
        Require(IsWellFormedXml(*content));
    }
    Require(mainFound);
    return 0;
}
