#include "cli/InputFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "docengine/ReadInt.h"
#include "job/FileSignatures.h"
#include "platform/UniqueFd.h"

namespace {

// A folder walked for documents holds anything; what lies beyond this is
// read no further to tell its kind (a package's names and a FIB's place
// are near its start).
constexpr std::size_t kLookAtBytes = 64u << 20;

struct Head {
    std::vector<std::uint8_t> bytes;
    int error = 0;
};

Head ReadHead(const std::filesystem::path& file)
{
    Head head;
    const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        head.error = errno;
        return head;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        head.error = errno;
        return head;
    }
    if (S_ISDIR(info.st_mode)) {
        head.error = EISDIR;
        return head;
    }
    head.bytes.resize(static_cast<std::size_t>(std::clamp<off_t>(info.st_size, 0, kLookAtBytes)));
    std::size_t have = 0;
    while (have < head.bytes.size()) {
        const ssize_t got = ::read(fd.Get(), head.bytes.data() + have, head.bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            head.error = errno;
            return head;
        }
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
    }
    head.bytes.resize(have);
    return head;
}

bool Contains(const std::vector<std::uint8_t>& bytes, std::string_view text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// A directory entry's name as a compound file stores it (UTF-16LE).
std::string Utf16Name(std::string_view name)
{
    std::string wide;
    for (char c : name)
        wide += {c, '\0'};
    return wide;
}

bool StartsLikeCompoundFile(const std::vector<std::uint8_t>& bytes)
{
    static constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

// The names that give another program's documents away: the main stream of
// a workbook or a presentation in a compound file, the main parts' folders
// in a package, the media type an OpenDocument package starts with.
bool NamesAnotherProgramsDocument(const std::vector<std::uint8_t>& bytes, bool compound)
{
    if (compound)
        return !Contains(bytes, Utf16Name("WordDocument")) &&
               (Contains(bytes, Utf16Name("Workbook")) || Contains(bytes, Utf16Name("Book")) ||
                Contains(bytes, Utf16Name("PowerPoint Document")));
    return !Contains(bytes, "word/") &&
           (Contains(bytes, "xl/") || Contains(bytes, "ppt/") || Contains(bytes, "application/vnd.oasis.opendocument"));
}

class Walker {
public:
    Walker(bool recursive, const std::optional<std::filesystem::path>& excluded, InputList& list)
        : m_recursive(recursive), m_list(list)
    {
        struct stat info {};
        if (excluded && ::stat(excluded->c_str(), &info) == 0)
            m_excluded = {info.st_dev, info.st_ino};
    }

    void Walk(const std::filesystem::path& root)
    {
        if (IsExcluded(root))
            return;
        // A folder and its subfolders keep their order: the files of a
        // folder, then its subfolders, each in name order.
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> pending = {{root, {}}};
        for (std::size_t next = 0; next < pending.size(); ++next) {
            const auto [folder, below] = pending[next];
            std::vector<std::filesystem::path> names;
            if (const int error = ListFolder(folder, names)) {
                m_list.files.push_back({folder, below, error});
                continue;
            }
            std::sort(names.begin(), names.end());
            std::vector<std::pair<std::filesystem::path, std::filesystem::path>> subfolders;
            for (const auto& path : names) {
                std::error_code statError;
                const auto status = std::filesystem::symlink_status(path, statError);
                if (std::filesystem::is_directory(status)) {
                    if (m_recursive && !IsExcluded(path))
                        subfolders.emplace_back(path, below / path.filename());
                    continue;
                }
                // Links are never followed: one may lead out of the folder
                // the user chose, or round in a circle.
                if (std::filesystem::is_symlink(status)) {
                    ++m_list.skipped.links;
                    continue;
                }
                if (!std::filesystem::is_regular_file(status))
                    continue;
                Take(path, below);
            }
            pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(next) + 1, subfolders.begin(),
                           subfolders.end());
        }
    }

private:
    // 0, or the errno of a folder that cannot be listed.
    static int ListFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& names)
    {
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
            names.push_back(entries->path());
        return error ? error.value() : 0;
    }

    void Take(const std::filesystem::path& path, const std::filesystem::path& below)
    {
        const auto kind = ClassifyFile(path);
        switch (kind.kind) {
        case FileKind::Word: m_list.files.push_back({path, below, 0}); break;
        case FileKind::Unreadable: m_list.files.push_back({path, below, kind.error}); break;
        case FileKind::OtherOffice: ++m_list.skipped.otherOffice; break;
        case FileKind::Other: ++m_list.skipped.other; break;
        }
    }

    bool IsExcluded(const std::filesystem::path& folder) const
    {
        struct stat info {};
        return m_excluded && ::stat(folder.c_str(), &info) == 0 && info.st_dev == m_excluded->first &&
               info.st_ino == m_excluded->second;
    }

    const bool m_recursive;
    InputList& m_list;
    std::optional<std::pair<dev_t, ino_t>> m_excluded;
};

std::string Counted(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string SkippedFiles::Describe() const
{
    std::string text;
    const auto add = [&](std::size_t n, const char* one, const char* many) {
        if (n > 0)
            text += (text.empty() ? "" : ", ") + Counted(n, one, many);
    };
    add(otherOffice, "spreadsheet or presentation", "spreadsheets or presentations");
    add(other, "other file", "other files");
    add(links, "link", "links");
    return text;
}

FileKindResult ClassifyFile(const std::filesystem::path& file)
{
    const auto head = ReadHead(file);
    if (head.error)
        return {FileKind::Unreadable, head.error};
    const auto& bytes = head.bytes;
    const ByteImage image(bytes.data(), bytes.size());
    if (HasWordSignature(image) || DirectoryNamesWordDocument(image) || HoldsWordFib(image))
        return {FileKind::Word, 0};
    // What the engines take when the file is given by name: a compound
    // file, a package wherever it starts (damaged ones whose names are lost
    // among them), unless their names say they are no Word document.
    const bool compound = StartsLikeCompoundFile(bytes);
    if (compound || StartsWithZipLocalHeader(image) || FindPackageStart(image) >= 0)
        return {NamesAnotherProgramsDocument(bytes, compound) ? FileKind::OtherOffice : FileKind::Word, 0};
    // Last, as it reads the whole head: a binary document whose first block
    // (header and FIB) is lost.
    return {HeaderlessDirectoryNamesWordDocument(image) ? FileKind::Word : FileKind::Other, 0};
}

InputList ListInputFiles(std::span<const std::filesystem::path> given, bool recursive,
                         const std::optional<std::filesystem::path>& excluded)
{
    InputList list;
    Walker walker(recursive, excluded, list);
    for (const auto& path : given) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            walker.Walk(path);
        else
            list.files.push_back({path, {}, 0});
    }
    return list;
}
