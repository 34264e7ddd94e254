// Hands every visible message box, dialog or menu to a test while its own
// event loop runs: the real windows, as the program shows them, to look at,
// photograph and close.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace testsupport {

class PopupWatcher : public QObject {
public:
    // handle must close the popup it is given (or it is handed over again).
    explicit PopupWatcher(std::function<void(QWidget& popup)> handle);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::function<void(QWidget&)> m_handle;
};

}  // namespace testsupport
