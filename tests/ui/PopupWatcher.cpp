#include "PopupWatcher.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QWidget>

#include <utility>

namespace testsupport {

PopupWatcher::PopupWatcher(std::function<void(QWidget& popup)> handle) : m_handle(std::move(handle))
{
    startTimer(20);
}

void PopupWatcher::timerEvent(QTimerEvent*)
{
    // A box a dialog opens over itself comes first: the dialog waits for it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()
        && (qobject_cast<QDialog*>(modal) || qobject_cast<QMenu*>(modal))) {
        m_handle(*modal);
        return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const bool popup = qobject_cast<QDialog*>(widget) || qobject_cast<QMenu*>(widget);
        // A popup is handed over once it can be seen whole, and only one at
        // a time: handling it may end the loop that showed it.
        if (popup && widget->isVisible() && !widget->isHidden()) {
            m_handle(*widget);
            return;
        }
    }
}

}  // namespace testsupport
