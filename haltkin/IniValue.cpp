/*
 * Finds a key's value in a profile line by line: a trimmed "[name]" line sets the current section,
 * and inside the matching section the first line whose text before '=' equals the key returns the
 * trimmed text after it.
 */
#include "haltkin/IniValue.h"

#include "haltkin/NameMatch.h"

namespace haltkin {

namespace {

std::string_view Trim(std::string_view text)
{
    // Includes '\r' so lines of files with CRLF endings lose their ending too.
    constexpr std::string_view kBlank = " \t\r\n";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    // A non-blank byte exists, so last is at or after first; "  a " gives first 2, last 2, length
    // 1.
    const auto last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

// "[name]" gives name; any other line gives nothing.
std::optional<std::string_view> SectionName(std::string_view line)
{
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return Trim(line.substr(1, line.size() - 2));
}

}  // namespace

std::optional<std::string> ReadIniValue(std::istream& in, std::string_view section, std::string_view key)
{
    bool inSection = false;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string_view line = Trim(raw);
        if (const auto name = SectionName(line)) {
            // A later section of the same name reopens the search, and any other section closes
            // it.
            inSection = EqualsIgnoreCase(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        const auto equals = line.find('=');
        if (equals != std::string_view::npos && EqualsIgnoreCase(Trim(line.substr(0, equals)), key))
            return std::string(Trim(line.substr(equals + 1)));
    }
    return std::nullopt;
}

}  // namespace haltkin
