// What an image button tells the window that holds it about hovering. A page
// answers OnButtonReset by resetting the child with that id (ForwardButtonReset),
// so only one button looks hot at a time.
#pragma once

class QWidget;

class IButtonHost {
public:
    virtual ~IButtonHost() = default;
    // Button id became hot (sent on hover only).
    virtual void OnButtonHover(int id) = 0;
    // Button id should lose its highlight: fromHover is true when another
    // button turned hot, false when the pointer left button id itself.
    virtual void OnButtonReset(int id, bool fromHover) = 0;
};

namespace controls {

// Resets the image button among parent's children whose id is id; false when
// there is none.
bool ForwardButtonReset(const QWidget& parent, int id);

}  // namespace controls
