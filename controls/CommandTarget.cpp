/*
 * Delivers a command through dynamic_cast to ICommandTarget; widgets without that interface are
 * skipped and reported as false.
 */
#include "controls/CommandTarget.h"

#include <QWidget>

namespace controls {

bool SendCommand(QWidget* target, int id)
{
    auto* commands = dynamic_cast<ICommandTarget*>(target);
    if (!commands)
        return false;
    commands->OnCommand(id);
    return true;
}

}  // namespace controls
