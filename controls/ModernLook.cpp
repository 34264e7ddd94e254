/*
 * Reads the system's major version from the release text uname gives, unless a test has set an
 * override, and treats 6 as the modern look.
 */
#include "controls/ModernLook.h"

#include <sys/utsname.h>

#include <cctype>

namespace controls {
namespace {

std::optional<int>& Override()
{
    static std::optional<int> version;
    return version;
}

}  // namespace

int MajorVersionOfRelease(std::string_view release)
{
    int major = 0;
    for (char c : release) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        // Stopping past 100000 keeps the int from overflowing on a long run of digits; "6.1.0"
        // stops at the dot with 6.
        if (major > 100000)
            break;
        major = major * 10 + (c - '0');
    }
    return major;
}

int OsMajorVersion()
{
    if (Override())
        return *Override();
    utsname name{};
    if (uname(&name) != 0)
        return 0;
    return MajorVersionOfRelease(name.release);
}

void OverrideOsMajorVersion(std::optional<int> version) { Override() = version; }

bool IsModernLook() { return OsMajorVersion() == 6; }

}  // namespace controls
