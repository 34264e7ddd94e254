// Commands: a click on a button or a link reaches the window that holds it as
// a command id, the way every page and dialog routes its commands through one
// OnCommand.
#pragma once

class QWidget;

class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    virtual void OnCommand(int id) = 0;
};

namespace controls {

// Delivers command id to target when it is a command target; false otherwise.
bool SendCommand(QWidget* target, int id);

}  // namespace controls
