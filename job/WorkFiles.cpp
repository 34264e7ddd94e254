#include "job/WorkFiles.h"

#include "platform/TempFolder.h"

#include <array>
#include <system_error>

namespace workfiles {

void DeleteWorkFiles(const std::filesystem::path& folder)
{
    constexpr std::array names = {kPackageCopy,      kScanScratch,         kRepairedPackage, kRepairedDocument,
                                  kPackageLock,      kDocumentLock,        kMendedPackage,   kTextDocument,
                                  kOfficeAloneDocument, kRebuiltCandidate, kOfficeAloneCandidate,
                                  kOfficeAloneInput, kChosenResult, kTypedPiece};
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

std::filesystem::path WorkFolder()
{
    const auto folder = platform::RunFolder();
    return folder ? folder.path : std::filesystem::path();
}

}  // namespace workfiles
