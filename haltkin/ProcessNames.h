// Reading the names of one process from its /proc folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "haltkin/NameMatch.h"

namespace haltkin {

// The kernel marks the link of an executable that was deleted or replaced
// after start with " (deleted)"; the process still runs under the old name.
std::string_view StripDeletedMark(std::string_view linkText);

// File name of an executable from the text of its /proc/<pid>/exe link.
std::string ExeFileName(std::string_view linkText);

// `comm` without its line end and the file name of `exe`; a part that cannot
// be read (process gone, kernel thread, no permission) stays empty.
ProcessNames ReadProcessNames(const std::filesystem::path& processDir);

}  // namespace haltkin
