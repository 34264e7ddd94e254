// CHyperLink: a text label that behaves like a web link. It draws its text
// with an underline on a filled background, sizes itself to the text when it
// paints, shows the hand cursor, and reports a completed click to its parent
// as a command with its id (ICommandTarget). What a click opens is the
// parent's business.
#pragma once

#include "controls/WindowStyles.h"

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>

class CHyperLink : public QWidget {
public:
    static constexpr int kLeaveCheckTimer = 1001;
    static constexpr int kLeaveCheckMs = 300;

    explicit CHyperLink(QWidget* parent = nullptr);

    // Places the link at rect's top-left corner in parent with text and id;
    // the size follows the text at the first paint. False without a parent.
    bool Create(const QString& text, std::uint32_t style, const QRect& rect, QWidget* parent, int id);

    void SetUnderline(bool underline) { m_bUnderline = underline; }
    void SetColours(QColor link, QColor hover, QColor pressed, QColor background);
    QString WindowText() const { return m_strText; }
    void SetWindowText(const QString& text);
    int GetDlgCtrlID() const;

    // The underline colour the current state selects.
    QColor UnderlineColour() const;

    // The 300 ms check after the pointer left while still over the link.
    void OnTimer(int id);
    bool LeaveCheckPending() const { return m_leaveCheck.isActive(); }

    bool m_bUnderline = false;
    QColor m_crLink{0, 0, 255};
    QColor m_crHover{0, 0, 255};
    QColor m_crPressed{0, 0, 255};
    QColor m_crBackground{255, 255, 255};
    QColor m_crFill;
    QColor m_crText;
    QFont m_fontNormal;
    bool m_bHover = false;
    bool m_bPressed = false;
    QRect m_rcPressed;
    bool m_bResizing = false;
    bool m_bNotifyNeedsStyle = true;
    bool m_bModernLook = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    // The pointer is over the link's client area and no other window covers
    // it there.
    virtual bool PointerOverLink() const;

private:
    void Press(const QMouseEvent& event);
    void NotifyParent();

    QString m_strText;
    // The link reports clicks (a notifying static), as its creation sets up.
    bool m_bHasNotifyStyle = true;
    QBasicTimer m_leaveCheck;
};
