// Animations of the program's resources, played with QMovie: resource id as
// an animated GIF at ":/anim/<id>.gif" (the repair page plays 327).
#pragma once

#include <QString>

namespace controls {

inline QString AnimationResourcePath(int id) { return QStringLiteral(":/anim/%1.gif").arg(id & 0xFFFF); }

}  // namespace controls
