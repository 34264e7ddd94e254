#include "job/WorkFiles.h"

#include "platform/WriteAll.h"

#include "platform/TempFolder.h"

#include <array>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace workfiles {

void DeleteWorkFiles(const std::filesystem::path& folder)
{
    constexpr std::array names = {kPackageCopy,      kScanScratch,         kRepairedPackage, kRepairedDocument,
                                  kPackageLock,      kDocumentLock,        kMendedPackage,   kTextDocument,
                                  kOfficeAloneDocument, kRebuiltCandidate, kOfficeAloneCandidate,
                                  kOfficeAloneInput};
    for (auto name : names) {
        std::error_code ignored;  // a missing file is what we want anyway
        std::filesystem::remove(folder / name, ignored);
    }
    for (auto extension : kConvertedExtensions) {
        std::error_code ignored;
        std::filesystem::remove(folder / (std::string(kConvertedResult) + "." + std::string(extension)), ignored);
    }
    // Pictures of the user's document; a link in the folder's place is
    // removed itself, never followed.
    std::error_code ignored;
    std::filesystem::remove_all(folder / kPictureFolder, ignored);
}

bool WriteWorkFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    std::error_code ec;
    std::filesystem::remove(file, ec);  // removes a link itself, not its target
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = platform::WriteAll(fd, bytes.data(), bytes.size());
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        std::filesystem::remove(file, ec);
    return ok;
}

std::filesystem::path WorkFolder()
{
    const auto folder = platform::RunFolder();
    return folder ? folder.path : std::filesystem::path();
}

}  // namespace workfiles
