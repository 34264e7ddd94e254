// The mending of a rebuilt package: the input becomes the package copy, the
// scan rebuilds it and the mending salvages its damaged and cut XML parts
// and makes its description agree with what is left. Whatever the input, a
// mended package must read back whole: a sound directory, every part whole
// against its CRC-32, every XML part well-formed, and the main part (when
// one was found) among them. What the model then says of the package must
// hold together: a share that came back between 0 and 1, findings that
// count no more parts missing than there are.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "docxengine/DocxRecoveryEngine.h"
#include "docxengine/PackageMend.h"
#include "docxengine/PackageParts.h"
#include "docxengine/PackageYardstick.h"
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

// Far below the engine's own bound (kSalvagedPartLimit, 32 MB): with parts
// of that size one damaged stream's byte-fix search decodes hundreds of
// megabytes (its least budget is 256 MB of output), a few seconds an input
// under the sanitizers, and the seed corpus alone would take longer than a
// campaign may. A deflated part may inflate to a thousand times its size.
constexpr std::size_t kPartLimit = 1024 * 1024;
// The package's time budget, well inside libFuzzer's 10 s per input (which
// a leak check may run twice): a mend out of time must leave the scan's
// package as it was.
constexpr std::chrono::seconds kPackageTime{3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::HeapBudgetScope budget;
    const auto& folder = fuzzing::Scratch();
    const auto copy = folder / kPackageCopyName;
    const auto rebuilt = folder / kRebuiltPackageName;
    fuzzing::RemoveScratchFile(rebuilt);
    fuzzing::WriteScratchFile(copy, {data, size});

    static std::atomic<std::int32_t> running{1};
    CDocxRecoveryEngine engine(folder, running, [](std::uint64_t, std::uint32_t) {});
    Require(engine.ScanPackage());
    PackageModel model = engine.Model();
    const MendOutcome outcome =
        MendPackage(copy, rebuilt, engine.SalvageHeaders(), model, {.partLimit = kPartLimit, .time = kPackageTime});
    const PackageYardstick yardstick(model);
    const auto& words = yardstick.Yardstick().AllWords();
    const judge::Measure measure = yardstick.Yardstick().MeasureWords(words);
    if (const auto share = yardstick.Completeness(measure, words))
        Require(*share >= 0 && *share <= 1);
    for (const LostFinding& finding : yardstick.Losses(measure, words, false)) {
        Require(!finding.share || (*finding.share >= 0 && *finding.share <= 1));
        Require(!finding.count || (*finding.count > 0 && finding.of && *finding.count <= *finding.of));
    }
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
