#include "cli/InputFiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "docengine/ReadInt.h"
#include "job/FileSignatures.h"

namespace {

// A folder walked for documents holds anything; what lies beyond this is
// read no further to tell its kind (a package's names and a FIB's place
// are near its start).
constexpr std::size_t kLookAtBytes = 64u << 20;

std::vector<std::uint8_t> ReadHead(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(kLookAtBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

bool Contains(const std::vector<std::uint8_t>& bytes, std::string_view text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

void Walk(const std::filesystem::path& root, bool recursive, InputList& list)
{
    std::error_code error;
    // A folder and its subfolders keep their order: the files of a folder,
    // then its subfolders, each in name order.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> pending = {{root, {}}};
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const auto [folder, below] = pending[next];
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> subfolders;
        for (const auto& path : names) {
            std::error_code statError;
            const auto status = std::filesystem::symlink_status(path, statError);
            if (std::filesystem::is_directory(status)) {
                if (recursive)
                    subfolders.emplace_back(path, below / path.filename());
                continue;
            }
            // Links are never followed: one may lead out of the folder the
            // user chose, or round in a circle.
            if (std::filesystem::is_symlink(status)) {
                ++list.skipped;
                continue;
            }
            if (!std::filesystem::is_regular_file(status))
                continue;
            if (HoldsWordDocument(path))
                list.files.push_back({path, below});
            else
                ++list.skipped;
        }
        pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(next) + 1, subfolders.begin(), subfolders.end());
    }
}

}  // namespace

bool HoldsWordDocument(const std::filesystem::path& file)
{
    const auto bytes = ReadHead(file);
    const ByteImage image(bytes.data(), bytes.size());
    if (HasWordSignature(image) || DirectoryNamesWordDocument(image) || HoldsWordFib(image))
        return true;
    // A package, wherever it starts, whose names say it holds a Word
    // document (spreadsheets and presentations are packages too).
    if (FindPackageStart(image) >= 0 &&
        (Contains(bytes, "word/document") || Contains(bytes, "wordprocessingml") || Contains(bytes, "word/_rels")))
        return true;
    // Last, as it reads the whole head: a binary document whose first block
    // (header and FIB) is lost.
    return HeaderlessDirectoryNamesWordDocument(image);
}

InputList ListInputFiles(std::span<const std::filesystem::path> given, bool recursive)
{
    InputList list;
    for (const auto& path : given) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            Walk(path, recursive, list);
        else
            list.files.push_back({path, {}});
    }
    return list;
}
