/*
 * Formats the four-part file version the build supplies as dotted text, or "2.0" when the build
 * supplies none.
 */
#include "controls/ProgramVersion.h"

namespace controls {

QString FormatProgramVersion(const std::optional<FileVersion>& version)
{
    if (!version)
        return QStringLiteral("2.0");
    const auto& v = *version;
    // Each part is cut to its low 16 bits: {1, 2, 3, 70000} gives "1.2.3.4464".
    return QStringLiteral("%1.%2.%3.%4").arg(v[0] & 0xFFFF).arg(v[1] & 0xFFFF).arg(v[2] & 0xFFFF).arg(v[3] & 0xFFFF);
}

std::optional<FileVersion> ProgramFileVersion()
{
#ifdef QUORVEL_FILE_VERSION
    return FileVersion{QUORVEL_FILE_VERSION};
#else
    return std::nullopt;
#endif
}

}  // namespace controls

QString GetProgramVersionString() { return controls::FormatProgramVersion(controls::ProgramFileVersion()); }
