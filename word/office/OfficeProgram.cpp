/*
 * Locates the office program and reads facts about it without running it. FindOfficeProgram checks
 * an environment override, then PATH, then a fixed install path. OfficeExecutable resolves links
 * and prefers a soffice.bin found beside a script. InstalledProductVersion reads the last word of
 * the ProductKey line in the bootstraprc next to that executable, and WordVersionFor maps the
 * version to a Word version string.
 */
#include "word/office/OfficeProgram.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace office {

namespace {

bool IsExecutableFile(const std::filesystem::path& file)
{
    std::error_code ec;
    // access tests execute permission for the real user; a directory with execute permission is
    // already excluded by the regular-file test.
    return std::filesystem::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> FindOnPath(std::string_view name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        // Splits on colons: "/a::/b" yields "/a", then an empty entry that is skipped, then "/b".
        // The last entry leaves rest empty, which ends the loop.
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (dir.empty())
            continue;  // an empty entry would mean the working folder: never searched
        const auto candidate = std::filesystem::path(dir) / name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> FindOfficeProgram()
{
    if (const char* chosen = std::getenv("QUORVEL_OFFICE"); chosen && *chosen) {
        if (IsExecutableFile(chosen))
            return std::filesystem::path(chosen);
        return std::nullopt;
    }
    if (auto onPath = FindOnPath("soffice"))
        return onPath;
    const std::filesystem::path fallback = "/usr/lib/libreoffice/program/soffice";
    if (IsExecutableFile(fallback))
        return fallback;
    return std::nullopt;
}

std::filesystem::path OfficeExecutable(const std::filesystem::path& program)
{
    std::error_code ec;
    // When the path cannot be resolved, for example because it does not exist, the program is
    // returned unchanged.
    auto real = std::filesystem::canonical(program, ec);
    if (ec)
        return program;
    const auto beside = real.parent_path() / "soffice.bin";
    if (real.filename() != "soffice.bin" && IsExecutableFile(beside))
        return beside;
    return real;
}

std::u16string WordVersionFor(const std::string& productVersion)
{
    int major = 0;
    // Only the leading digits are parsed: "7.4" gives 7, "24.2" gives 24 and so "16.0". Text that
    // does not start with a digit leaves major at 0, giving "8.0".
    std::from_chars(productVersion.data(), productVersion.data() + productVersion.size(), major);
    return major >= 7 ? u"16.0" : u"8.0";
}

std::optional<std::string> InstalledProductVersion(const std::filesystem::path& program)
{
    std::ifstream in(OfficeExecutable(program).parent_path() / "bootstraprc");
    std::string line;
    const std::string key = "ProductKey=";
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test.
        if (line.rfind(key, 0) != 0)
            continue;
        // The version is the last space-separated word; a line ending in a space, or one with no
        // space at all, gives nullopt.
        const auto space = line.find_last_of(' ');
        if (space == std::string::npos || space + 1 >= line.size())
            return std::nullopt;
        std::string version = line.substr(space + 1);
        // Drops the carriage return a CRLF file leaves at the end of the line.
        if (!version.empty() && version.back() == '\r')
            version.pop_back();
        if (version.empty() || version.front() < '0' || version.front() > '9')
            return std::nullopt;
        return version;
    }
    return std::nullopt;
}

}  // namespace office
