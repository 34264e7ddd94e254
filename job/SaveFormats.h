// What a repaired copy may be saved as: the result in the format it was made
// in, or written anew by the office in another (the wizard's format choice
// and quorvel-cli's --format offer the same five).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class CEzWordAutomation;

namespace savefmt {

inline constexpr std::array<std::string_view, 5> kFormats = {"doc", "docx", "odt", "pdf", "txt"};

// The format the result was made in: a binary document or a package.
std::string NaturalFormat(bool binaryResult);

// The extension a copy gets when no format is asked for: the damaged file's
// own (lower case) when it is doc or docx, the natural format otherwise.
std::string DefaultFormat(const std::string& outputExtension, bool binaryResult);

// The result written anew by the office in format (an extension of
// kFormats), as a work file in workFolder; none when the office cannot open
// the result or write it so.
std::optional<std::filesystem::path> ConvertResult(CEzWordAutomation* word, const std::filesystem::path& source,
                                                   const std::filesystem::path& workFolder, const std::string& format);

}  // namespace savefmt
