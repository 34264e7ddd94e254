#include "controls/XCmdBtn.h"

#include "controls/ButtonHost.h"
#include "controls/ButtonTextLayout.h"
#include "controls/CommandTarget.h"
#include "controls/ControlId.h"
#include "controls/GdiPlusBitmap.h"
#include "controls/ModernLook.h"
#include "controls/UiFont.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

std::int32_t g_nLastHotButtonId = -1;

CXCmdBtn::CXCmdBtn(QWidget* parent) : QAbstractButton(parent), m_bModernLook(controls::IsModernLook())
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, not by a click: the mouse user sees no focus mark
    // after pressing a button, the keyboard user always sees where it is.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this,
            [this] { controls::SendCommand(parentWidget(), GetDlgCtrlID()); });
}

bool CXCmdBtn::Create(const QString& caption, std::uint32_t style, const QRect& rect, QWidget* parent, int id)
{
    if (!parent)
        return false;
    setParent(parent);
    setText(caption);
    setGeometry(rect);
    controls::SetControlId(*this, id);
    setEnabled((style & controls::WS_DISABLED) == 0);
    setVisible((style & controls::WS_VISIBLE) != 0);
    return true;
}

int CXCmdBtn::GetDlgCtrlID() const { return controls::ControlId(*this); }

void CXCmdBtn::SetCaption(const QString& caption)
{
    m_strCaption = caption;
    // The button's text carries the mnemonic ("&Browse" gives Alt+B).
    setText(caption);
}

IButtonHost* CXCmdBtn::Host() const { return dynamic_cast<IButtonHost*>(parentWidget()); }

int CXCmdBtn::CurrentImageId() const
{
    if (isDown())
        return m_nImagePressed;
    // The focused button looks hot, as under the pointer.
    if (m_bHover || m_bSticky || hasFocus())
        return m_nImageHover;
    return m_nImageNormal;
}

void CXCmdBtn::paintEvent(QPaintEvent*)
{
    // The parent's own painting shows through wherever the image is
    // transparent: Qt paints children over their parent.
    CGdiPlusBitmapResource image;
    if (!image.LoadFromResource(CurrentImageId(), "PNG"))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.drawImage(QPoint(0, 0), *image.m_pBitmap);
    for (const DrawnText& text : DrawnTexts(image.Width())) {
        painter.setFont(text.font);
        painter.setPen(QColor::fromRgba(text.colour));
        painter.drawText(text.rect, text.flags, text.text);
    }
    if (hasFocus())
        controls::PaintFocusMark(painter, rect());
}

void CXCmdBtn::keyPressEvent(QKeyEvent* event)
{
    // Return presses the focused button, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CXCmdBtn::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void CXCmdBtn::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

std::vector<CXCmdBtn::DrawnText> CXCmdBtn::DrawnTexts() const
{
    CGdiPlusBitmapResource image;
    if (!image.LoadFromResource(CurrentImageId(), "PNG"))
        return {};
    return DrawnTexts(image.Width());
}

std::vector<CXCmdBtn::DrawnText> CXCmdBtn::DrawnTexts(int imageWidth) const
{
    std::vector<DrawnText> drawn;
    for (const auto& text :
         controls::ButtonTextLayout(imageWidth, m_strCaption, m_strDescription, m_bModernLook, m_bGreyText)) {
        const QFont font = controls::MakeButtonFont(text.face, text.points);
        // Measured on this button, as the painter will draw it.
        // The caption's ampersand marks its mnemonic, drawn underlined.
        const int mnemonic = text.text == m_strCaption ? Qt::TextShowMnemonic : 0;
        const auto fitted =
            controls::FitButtonText(text.text, text.rect, QFontMetricsF(font, this), width(), height(), mnemonic);
        drawn.push_back({fitted.text, fitted.rect, fitted.flags, font, text.colour});
    }
    return drawn;
}

void CXCmdBtn::ArmTracking()
{
    if (m_bTracking)
        return;
    // Hover and leave are reported from now on; the hover time is so short
    // that the hover counts from this very move.
    m_bTracking = true;
    OnMouseHover();
}

void CXCmdBtn::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractButton::mouseMoveEvent(event);
    if (isEnabled())
        ArmTracking();
}

void CXCmdBtn::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (isEnabled())
        ArmTracking();
}

void CXCmdBtn::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (m_bTracking)
        OnMouseLeave();
}

void CXCmdBtn::OnMouseHover()
{
    IButtonHost* host = Host();
    if (g_nLastHotButtonId != -1 && host)
        host->OnButtonReset(g_nLastHotButtonId, true);
    m_bHover = true;
    if (m_bRememberHot) {
        g_nLastHotButtonId = GetDlgCtrlID();
        m_bSticky = true;
    }
    if (m_bNotifyParent && host)
        host->OnButtonHover(GetDlgCtrlID());
    update();
}

void CXCmdBtn::OnMouseLeave()
{
    m_bTracking = false;
    m_bHover = false;
    if (m_bNotifyParent) {
        if (IButtonHost* host = Host())
            host->OnButtonReset(GetDlgCtrlID(), false);
    }
    update();
}

void CXCmdBtn::ResetHot()
{
    m_bSticky = false;
    m_bHover = false;
    update();
}

namespace controls {

void PaintFocusMark(QPainter& painter, const QRect& area)
{
    // Two rings, white inside dark, so that the mark shows on the blue
    // faces, on the white page and on the grey heading alike.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(20, 20, 20), 1, Qt::DotLine));
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.drawRect(area.adjusted(1, 1, -2, -2));
    painter.restore();
}

bool ForwardButtonReset(const QWidget& parent, int id)
{
    auto* button = dynamic_cast<CXCmdBtn*>(FindChildById(parent, id));
    if (!button)
        return false;
    button->ResetHot();
    return true;
}

}  // namespace controls
