/*
 * Walks the damaged directory depth-first from its root, creating each storage through AddStorage
 * and writing each readable stream under the matching new parent. A visited flag per entry keeps
 * any entry from being copied twice. Unreadable streams are skipped quietly, while a failed write
 * fails the whole copy.
 */
#include "docengine/DirectoryCopy.h"

#include <algorithm>
#include <vector>

namespace {

struct Copier {
    cfb::CompoundFileWriter& writer;
    const cfbread::CompoundDirectory& directory;
    ByteImage image;
    std::vector<bool> visited;
    std::vector<std::u16string> copiedAtRoot;
    bool ok = true;

    // Office files nest a few levels at most; a deeper tree is damage.
    static constexpr int kMaxDepth = 32;

    void Storage(std::uint32_t from, std::uint32_t to, int depth = 0)
    {
        for (std::uint32_t id : cfbread::Children(directory, from)) {
            // A damaged tree can name one entry from two storages.
            if (visited[id])
                continue;
            visited[id] = true;
            const cfbread::DirectoryEntry& entry = directory.entries[id];
            if (entry.type == cfbread::EntryType::Storage) {
                // A storage this deep is dropped with its whole subtree, and this does not count
                // as a failure.
                if (depth >= kMaxDepth)
                    continue;
                // A storage the writer refuses is skipped along with its subtree.
                if (const auto storage = writer.AddStorage(to, entry.name, entry.clsid))
                    Storage(id, *storage, depth + 1);
                continue;
            }
            const auto bytes = cfbread::ReadStream(directory, image, id);
            if (!bytes)
                continue;
            // After a failed write the walk still goes on to the remaining entries.
            if (!writer.WriteStream(to, entry.name, *bytes)) {
                ok = false;
                continue;
            }
            if (to == cfb::CompoundFileWriter::kRoot)
                copiedAtRoot.push_back(entry.name);
        }
    }
};

}  // namespace

bool CopyDirectoryInto(cfb::CompoundFileWriter& writer, const cfbread::CompoundDirectory& directory,
                       ByteImage image, std::initializer_list<std::u16string_view> required)
{
    if (directory.entries.empty())
        return false;
    Copier copier{writer, directory, image, std::vector<bool>(directory.entries.size(), false), {}, true};
    // Entry 0 is the root, so a child that names it cannot start the walk again.
    copier.visited[0] = true;
    writer.SetRootClsid(directory.entries[0].clsid);
    copier.Storage(0, cfb::CompoundFileWriter::kRoot);
    if (!copier.ok)
        return false;
    // Each required name must equal, without case, a stream copied straight under the root; an
    // empty list passes.
    return std::all_of(required.begin(), required.end(), [&](std::u16string_view name) {
        return std::any_of(copier.copiedAtRoot.begin(), copier.copiedAtRoot.end(),
                           [&](const std::u16string& copied) { return cfb::CompareNames(copied, name) == 0; });
    });
}
