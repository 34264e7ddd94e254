// The salvage of one damaged XML entry: the input is read twice, once as
// the entry's deflated data (inflated as far as it goes, resumed after
// damage) and once as the XML itself; both readings go through the XML
// repair. Whatever the input, what the repair gives back must parse as XML
// without any recovery, hold no mark of a lost byte, and its text must be
// readable paragraph by paragraph.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "docxengine/InflateSalvage.h"
#include "docxengine/MinimalDocument.h"
#include "docxengine/XmlRepair.h"
#include "fuzz/HeapBudget.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A deflate stream can inflate to a thousand times its size; the harness
// bounds it well below the heap budget, as the engine bounds it below what
// a document's part may reach.
constexpr std::size_t kOutputLimit = 1024 * 1024;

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
    const auto stream = docx::SalvageDeflated({data, size}, kOutputLimit);
    Require(stream.bytes.size() <= kOutputLimit);
    Require(!stream.complete || stream.resumed == 0);
    CheckRepaired(stream.bytes);
    CheckRepaired({reinterpret_cast<const char*>(data), size});
    return 0;
}
