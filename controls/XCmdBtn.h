// CXCmdBtn: the image button every page and dialog builds its buttons from.
// It has no face of its own: it paints one of three PNG resources (normal,
// hot, pressed) at its natural size over whatever its parent painted, and
// draws its caption (and, for small icons, a description) on or beside the
// image. Hovering is reported to the parent (IButtonHost); a click reaches
// the parent as a command with the button's id (ICommandTarget).
#pragma once

#include "controls/WindowStyles.h"

#include <QAbstractButton>
#include <QFont>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <vector>

class IButtonHost;

// The remembered hot button's id, -1 when none. Pages and the tip popup set it
// back to -1 when they are created and destroyed.
extern std::int32_t g_nLastHotButtonId;

class QPainter;

namespace controls {

// The mark of the control that has the keyboard focus, drawn around area.
void PaintFocusMark(QPainter& painter, const QRect& area);

}  // namespace controls

class CXCmdBtn : public QAbstractButton {
public:
    explicit CXCmdBtn(QWidget* parent = nullptr);

    // Places the button in parent at rect (parent's client coordinates) with
    // id; WS_VISIBLE shows it, WS_DISABLED disables it. Every style paints
    // as an owner-drawn button. False without a parent.
    bool Create(const QString& caption, std::uint32_t style, const QRect& rect, QWidget* parent, int id);

    // Replace the texts; the next paint shows them. An ampersand in the
    // caption marks its mnemonic (Alt with the letter after it presses the
    // button); it is drawn as an underline.
    void SetCaption(const QString& caption);
    void SetDescription(const QString& description) { m_strDescription = description; }

    int GetDlgCtrlID() const;

    // The parent's reset: the button is neither hot nor sticky any more.
    void ResetHot();

    // The image the next paint shows.
    int CurrentImageId() const;

    // The texts the next paint draws, as a person will see them: each in
    // its font, cut to the button and elided where it has one line only.
    struct DrawnText {
        QString text;
        QRect rect;
        int flags = 0;
        QFont font;
        QRgb colour = 0;
    };
    std::vector<DrawnText> DrawnTexts() const;

    int m_nImageNormal = 0;
    int m_nImageHover = 0;
    int m_nImagePressed = 0;
    QString m_strCaption;
    QString m_strDescription;
    bool m_bNotifyParent = false;
    bool m_bRememberHot = false;
    bool m_bGreyText = false;
    bool m_bHover = false;
    bool m_bTracking = false;
    bool m_bSticky = false;
    bool m_bModernLook = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The pointer rests on the button.
    void OnMouseHover();
    // The pointer left the button.
    void OnMouseLeave();
    void ArmTracking();
    IButtonHost* Host() const;
    std::vector<DrawnText> DrawnTexts(int imageWidth) const;
};
