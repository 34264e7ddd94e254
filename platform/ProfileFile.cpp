#include "platform/ProfileFile.h"

#include "platform/WriteAll.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A default loses its trailing blanks, as the values in the file do.
std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The file as lines without their line ends; a UTF-8 byte order mark is
// dropped. A missing or unreadable file has no lines.
struct ProfileText {
    std::vector<std::string> lines;
    std::string lineEnd = "\n";
    bool hasBom = false;
};

ProfileText ReadProfile(const std::filesystem::path& file)
{
    ProfileText text;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return text;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.starts_with(kUtf8Bom)) {
        text.hasBom = true;
        content.erase(0, kUtf8Bom.size());
    }
    if (auto nl = content.find('\n'); nl != std::string::npos && nl > 0 && content[nl - 1] == '\r')
        text.lineEnd = "\r\n";
    std::istringstream stream(content);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        text.lines.push_back(std::move(line));
    }
    return text;
}

// "[name]" gives name (trimmed); any other line gives nothing.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (!line.starts_with('['))
        return std::nullopt;
    line.remove_prefix(1);
    if (auto close = line.find(']'); close != std::string_view::npos)
        line = line.substr(0, close);
    return Trim(line);
}

// "key=value" gives key (trimmed); comments and lines without '=' give nothing.
std::optional<std::string_view> KeyName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() == ';')
        return std::nullopt;
    auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(0, eq));
}

std::string_view ValueOf(std::string_view line)
{
    return Trim(line.substr(line.find('=') + 1));
}

// Where section's lines are: the header line and one past its last line.
struct SectionRange {
    std::size_t header = 0;
    std::size_t end = 0;
};

std::optional<SectionRange> FindSection(const std::vector<std::string>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(lines[i]);
        if (!name || !EqualNoCase(*name, Trim(section)))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end]))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& lines, SectionRange range, std::string_view key)
{
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        auto name = KeyName(lines[i]);
        if (name && EqualNoCase(*name, Trim(key)))
            return i;
    }
    return std::nullopt;
}

// The first characters of text (UTF-8 code points) that fit a buffer of
// capacity characters with its terminator; a sequence is never cut in half.
std::string CutToCapacity(std::string_view text, std::size_t capacity)
{
    if (capacity == 0)
        return {};
    std::size_t kept = 0;
    std::size_t pos = 0;
    while (pos < text.size() && kept < capacity - 1) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            ++pos;
        ++kept;
    }
    return std::string(text.substr(0, pos));
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string Join(const ProfileText& text)
{
    std::string out = text.hasBom ? std::string(kUtf8Bom) : std::string();
    for (const auto& line : text.lines)
        out += line + text.lineEnd;
    return out;
}

// Replaces the file in one step (a new file renamed over the old one), so a
// crash never leaves a half-written settings file. The old file's mode is kept.
bool ReplaceFileContent(const std::filesystem::path& file, std::string_view bytes)
{
    std::filesystem::path temp = file;
    temp += ".new-" + std::to_string(::getpid());
    mode_t mode = 0644;
    if (struct stat st{}; ::stat(file.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

}  // namespace

std::string GetProfileString(const std::filesystem::path& file, const std::string& section, const std::string& key,
                             const std::string& defaultValue, std::size_t capacity)
{
    const ProfileText text = ReadProfile(file);
    auto range = FindSection(text.lines, section);
    if (!range)
        return CutToCapacity(TrimEnd(defaultValue), capacity);
    auto line = FindKey(text.lines, *range, key);
    if (!line)
        return CutToCapacity(TrimEnd(defaultValue), capacity);
    return CutToCapacity(ValueOf(text.lines[*line]), capacity);
}

bool WriteProfileString(const std::filesystem::path& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
    // A line break or '=' in a name, or a line break in a value, would write
    // lines of its own into the file: refuse instead.
    if (Trim(section).empty() || Trim(key).empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)
        || key.find('=') != std::string::npos || section.find(']') != std::string::npos)
        return false;

    ProfileText text = ReadProfile(file);
    const std::string entry = std::string(Trim(key)) + "=" + std::string(Trim(value));
    if (auto range = FindSection(text.lines, section)) {
        if (auto line = FindKey(text.lines, *range, key)) {
            text.lines[*line] = entry;
        } else {
            // After the section's last non-blank line, so blank separator
            // lines stay between the sections.
            std::size_t at = range->end;
            while (at > range->header + 1 && Trim(text.lines[at - 1]).empty())
                --at;
            text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        }
    } else {
        text.lines.push_back("[" + std::string(Trim(section)) + "]");
        text.lines.push_back(entry);
    }
    return ReplaceFileContent(file, Join(text));
}

}  // namespace platform
