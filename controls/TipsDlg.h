// CTipsDlg: the tip popup. A borderless yellow box at the bottom right of
// the main window that shows the whole current tip and closes itself after
// five seconds, or on its close button.
#pragma once

#include "controls/CommandTarget.h"

#include <QBasicTimer>
#include <QDialog>
#include <QFont>

#include <optional>

class CXCmdBtn;

namespace controls {
// The popup's height for a tip of length characters; none when the tip is
// so long that the popup keeps its template size and place.
std::optional<int> TipPopupHeight(qsizetype length);
}  // namespace controls

class CTipsDlg : public QDialog, public ICommandTarget {
public:
    static constexpr int kCloseButtonId = 1047;
    static constexpr int kTipIconId = 365;
    static constexpr int kTickMs = 1000;
    static constexpr int kTicksShown = 5;
    // The template's 243 x 33 dialog units at its 10-point dialog font.
    static constexpr int kTemplateWidth = 425;
    static constexpr int kTemplateHeight = 66;
    static constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

    // owner is the main window; the popup goes with it.
    explicit CTipsDlg(QWidget* owner);
    ~CTipsDlg() override;

    // Places the popup by its owner and the tip length, makes its buttons and
    // starts the one-second ticks. Show it afterwards.
    bool Create();

    void OnCommand(int id) override;
    // One tick of the timer; the fifth asks the popup to close.
    void OnTimer();
    bool TimerRunning() const { return m_timer.isActive(); }

    // Where the tip is drawn, and in which font.
    QRect TextRect() const;
    const QFont& TextFont() const { return m_font; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void PostClose();

    CXCmdBtn* m_pCloseButton = nullptr;
    CXCmdBtn* m_pTipIcon = nullptr;
    QFont m_font;
    int m_nTicks = 0;
    QBasicTimer m_timer;
};
