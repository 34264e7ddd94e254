#include "job/DamagedFile.h"

#include "platform/FileMapping.h"
#include "platform/ReadableImage.h"

#include <sys/stat.h>
#include <unistd.h>

void DamagedFile::SetPath(const std::filesystem::path& text)
{
    path = text;
}

std::int32_t DamagedFile::Load(const std::filesystem::path& fileName)
{
    // A stale image or descriptor of an earlier job must never be unmapped
    // or closed a second time: start from "nothing open".
    if (image)
        Unload();
    image = nullptr;
    fileHandle = -1;
    mappingHandle = -1;

    platform::UniqueFd fd = platform::OpenForSharedRead(fileName.empty() ? path : fileName);
    if (!fd)
        return LoadCannotOpen;

    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0)
        return LoadNoSize;
    // Folders, devices and pipes are not documents (and could not be mapped
    // as a file); they count as files that cannot be opened.
    if (!S_ISREG(st.st_mode))
        return LoadCannotOpen;
    size = static_cast<std::int64_t>(st.st_size);

    // Not the bare mapping: a sector the medium refuses would kill the
    // program with SIGBUS when an engine reached it.
    const platform::ReadableImage view = platform::MapReadableImage(fd.Get(), static_cast<std::uint64_t>(size));
    if (!view.data)
        return LoadCannotMap;

    image = view.data;
    fileHandle = fd.Release();
    return LoadOk;
}

std::int32_t DamagedFile::Unload()
{
    if (!image)
        return 0;
    if (!platform::UnmapReadOnly(image, static_cast<std::uint64_t>(size)))
        return 1;
    image = nullptr;
    ::close(fileHandle);
    fileHandle = -1;
    mappingHandle = -1;
    return 0;
}

DamagedFile& GetDamagedFile()
{
    static DamagedFile file;
    return file;
}

namespace {
DamagedFileInfo g_damagedFileInfo;
SelectionValues g_selectionValues;
}  // namespace

DamagedFileInfo& GetDamagedFileInfo()
{
    return g_damagedFileInfo;
}

void ResetDamagedFileInfo()
{
    g_damagedFileInfo = DamagedFileInfo{};
}

SelectionValues& GetSelectionValues()
{
    return g_selectionValues;
}
