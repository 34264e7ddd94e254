// Control ids: every child control of a page or dialog carries the integer id
// its commands and notifications are known by.
#pragma once

class QWidget;

namespace controls {

void SetControlId(QWidget& control, int id);
// The id given with SetControlId, or 0.
int ControlId(const QWidget& control);
// The direct child of parent whose id is id, or null.
QWidget* FindChildById(const QWidget& parent, int id);

}  // namespace controls
