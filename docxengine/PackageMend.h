// The second pass over a package the scan rebuilt: every part is checked
// against its CRC-32; XML parts that do not come out whole are salvaged
// (inflated as far as their data goes, resumed after damage, made
// well-formed), and so are XML entries the scan could not take because
// their data runs past the end of the file or their sizes were lost; other
// damaged parts are dropped. Then the package's description is made to
// agree with what is left, and the result is written anew.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "docxengine/PackageModel.h"
#include "docxengine/WorkBudget.h"

namespace docx {

// The most a salvaged XML part may grow to.
inline constexpr std::size_t kSalvagedPartLimit = 32 * 1024 * 1024;
// The most entries of unknown extent the scan keeps for the mending.
inline constexpr std::size_t kMaxSalvageHeaders = 4096;

// The time one package's mend may take as a whole; past it the mend gives
// up and the scan's package stays as it was.
inline constexpr std::chrono::seconds kMendTime{60};

struct MendLimits {
    std::size_t partLimit = kSalvagedPartLimit;  // what one salvaged XML part may grow to
    std::chrono::steady_clock::duration time = kMendTime;
    std::function<bool()> keepGoing;  // polled as the work goes on; false: cancelled
};

struct MendOutcome {
    bool rewritten = false;       // the package was written anew
    std::size_t salvaged = 0;     // XML parts kept from damaged or cut entries
    std::size_t dropped = 0;      // damaged parts left out
    std::string mainPart;         // empty when no part holds a Word document
    std::string mainXml;          // the main part as it now stands (for a plain-text fallback)
    WorkBudget::Stop stopped = WorkBudget::Stop::None;  // cancelled or out of time: nothing was written
    // The most bytes of mended content held in memory at once: mended parts
    // are written out as they are made, so this stays at one part's size.
    std::size_t heldPeak = 0;
    std::size_t polls = 0;  // how often the cancel flag and the time were asked
};

// copy: the damaged package; rebuilt: the scan's package, replaced by the
// mended one when anything had to change; salvageHeaders: offsets in copy
// of local headers whose entries the scan could not take whole.
// model: the entries the scan met, in its order; the mending adds what it
// learns of each (what inflated, whether it matches its CRC-32, the words
// of the parts of a story), the entries it salvaged from the headers left,
// what the package's own directory says, and the parts it names that are
// not there.
// The work is linear in the package's size: an entry left to salvage is
// read up to where the next entry starts, never to the end of the file.
MendOutcome MendPackage(const std::filesystem::path& copy, const std::filesystem::path& rebuilt,
                        const std::vector<std::uint64_t>& salvageHeaders, PackageModel& model,
                        const MendLimits& limits = {});
// The same for a caller that keeps no model.
MendOutcome MendPackage(const std::filesystem::path& copy, const std::filesystem::path& rebuilt,
                        const std::vector<std::uint64_t>& salvageHeaders, const MendLimits& limits = {});

// True for the parts whose content is XML (".xml", ".rels", ".vml").
bool IsXmlPartName(const std::string& name);

}  // namespace docx
