#include "haltkin/ProcessOwner.h"

#include <charconv>
#include <fstream>
#include <string>

namespace haltkin {

namespace {

// "Uid:" comes ninth in the status of today's kernels; the bound keeps a
// strange file from being read to its end.
constexpr int kLinesRead = 64;

}  // namespace

std::optional<uid_t> RealUserOfStatusLine(std::string_view line)
{
    constexpr std::string_view kKey = "Uid:";
    if (!line.starts_with(kKey))
        return std::nullopt;
    line.remove_prefix(kKey.size());
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    line.remove_prefix(start);
    uid_t uid = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), uid);
    if (error != std::errc() || end == line.data() || (end != line.data() + line.size() && *end != ' ' && *end != '\t'))
        return std::nullopt;
    return uid;
}

std::optional<uid_t> RealUserOf(const std::filesystem::path& processDir)
{
    std::ifstream in(processDir / "status");
    std::string line;
    for (int i = 0; i < kLinesRead && std::getline(in, line); ++i)
        if (line.starts_with("Uid:"))
            return RealUserOfStatusLine(line);
    return std::nullopt;
}

}  // namespace haltkin
