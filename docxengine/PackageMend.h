// The second pass over a package the scan rebuilt: every part is checked
// against its CRC-32; XML parts that do not come out whole are salvaged
// (inflated as far as their data goes, resumed after damage, made
// well-formed), and so are XML entries the scan could not take because
// their data runs past the end of the file or their sizes were lost; other
// damaged parts are dropped. Then the package's description is made to
// agree with what is left, and the result is written anew.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace docx {

// The most a salvaged XML part may grow to.
inline constexpr std::size_t kSalvagedPartLimit = 32 * 1024 * 1024;
// The most entries of unknown extent the scan keeps for the mending.
inline constexpr std::size_t kMaxSalvageHeaders = 4096;

struct MendOutcome {
    bool rewritten = false;       // the package was written anew
    std::size_t salvaged = 0;     // XML parts kept from damaged or cut entries
    std::size_t dropped = 0;      // damaged parts left out
    std::string mainPart;         // empty when no part holds a Word document
    std::string mainXml;          // the main part as it now stands (for a plain-text fallback)
};

// copy: the damaged package; rebuilt: the scan's package, replaced by the
// mended one when anything had to change; salvageHeaders: offsets in copy
// of local headers whose entries the scan could not take whole.
// partLimit bounds what one salvaged XML part may grow to.
MendOutcome MendPackage(const std::filesystem::path& copy, const std::filesystem::path& rebuilt,
                        const std::vector<std::uint64_t>& salvageHeaders,
                        std::size_t partLimit = kSalvagedPartLimit);

// True for the parts whose content is XML (".xml", ".rels", ".vml").
bool IsXmlPartName(const std::string& name);

}  // namespace docx
