// Where the office program that stands in for Word is installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace office {

// $QUORVEL_OFFICE when it is set, else `soffice` on the PATH, else the
// default install place. Only an existing executable file counts; a set but
// missing $QUORVEL_OFFICE means no office (it is never passed over silently).
std::optional<std::filesystem::path> FindOfficeProgram();

// The executable to start for the program: the `soffice` script forks and
// exits, so the real `soffice.bin` beside the script (symbolic links followed)
// is started instead when it is there; any other program is started as it is.
std::filesystem::path OfficeExecutable(const std::filesystem::path& program);

// The product version the installed office declares beside its program
// ("7.4" from bootstraprc's "ProductKey=LibreOffice 7.4"), read without
// starting it; nullopt when the installation does not say.
std::optional<std::string> InstalledProductVersion(const std::filesystem::path& program);

// The Word version whose object model an office of this version serves:
// "16.0" for version 7 or later, "8.0" for older ones.
std::u16string WordVersionFor(const std::string& productVersion);

}  // namespace office
