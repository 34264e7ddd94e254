// The salvage of one damaged XML entry: the input is read twice, once as
// the entry's deflated data (inflated as far as it goes, resumed after
// damage) and once as the XML itself; both readings go through the XML
// repair. Whatever the input, what the repair gives back must parse as XML
// without any recovery, hold no mark of a lost byte, and its text must be
// readable paragraph by paragraph.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "docxengine/InflateSalvage.h"
#include "docxengine/MinimalDocument.h"
#include "docxengine/WorkBudget.h"
#include "docxengine/XmlRepair.h"
#include "fuzz/HeapBudget.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A deflate stream can inflate to a thousand times its size; the harness
// bounds it well below the heap budget and the engine's own bound (see
// fuzz_docx_mend for why not at that bound).
constexpr std::size_t kOutputLimit = 1024 * 1024;
// One stream's time, as the mend's package budget bounds it (see
// fuzz_docx_mend), well inside libFuzzer's 10 s per input.
constexpr std::chrono::seconds kStreamTime{3};

void CheckRepaired(std::string_view salvaged)
{
    const auto repaired = docx::RepairXml(salvaged);
    if (!repaired)
        return;
    Require(docx::IsWellFormedXml(*repaired));
    Require(repaired->find(docx::kLostByte) == std::string::npos);
    (void)docx::ParagraphTexts(*repaired);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::HeapBudgetScope budget;
    docx::WorkBudget work(kStreamTime, {});
    const auto stream = docx::SalvageDeflated({data, size}, kOutputLimit, std::nullopt, &work);
    Require(stream.bytes.size() <= kOutputLimit);
    Require(!stream.complete || stream.resumed == 0);
    CheckRepaired(stream.bytes);
    CheckRepaired({reinterpret_cast<const char*>(data), size});
    return 0;
}
