/*
 * Stores each control's id as a Qt dynamic property, so an unset id reads as 0. FindChildById
 * searches direct children only and returns the first match.
 */
#include "controls/ControlId.h"

#include <QVariant>
#include <QWidget>

namespace controls {
namespace {
constexpr const char* kIdProperty = "quorvelControlId";
}

void SetControlId(QWidget& control, int id) { control.setProperty(kIdProperty, id); }

int ControlId(const QWidget& control) { return control.property(kIdProperty).toInt(); }

QWidget* FindChildById(const QWidget& parent, int id)
{
    for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (ControlId(*child) == id)
            return child;
    return nullptr;
}

}  // namespace controls
