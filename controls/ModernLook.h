// The look of the windows follows the operating system's major version: the
// "modern" look (flat faces, the newer UI font, the parent's pixels behind
// the buttons) exactly when it reports major version 6. On Linux the version
// is the kernel's major version.
#pragma once

#include <optional>
#include <string_view>

namespace controls {

// The leading decimal number of a release text such as "6.1.0-13-amd64";
// 0 when it does not start with a digit.
int MajorVersionOfRelease(std::string_view release);

// The major version the system reports (uname), or the one a test set.
int OsMajorVersion();

// Makes OsMajorVersion answer version instead of asking the system; nullopt
// asks the system again. For tests of both looks on one machine.
void OverrideOsMajorVersion(std::optional<int> version);

// Read once per window or control, at its creation.
bool IsModernLook();

}  // namespace controls
