#include "controls/XCmdBtn.h"

#include "controls/ButtonHost.h"
#include "controls/ButtonTextLayout.h"
#include "controls/CommandTarget.h"
#include "controls/ControlId.h"
#include "controls/GdiPlusBitmap.h"
#include "controls/ModernLook.h"
#include "controls/UiFont.h"

#include <QMouseEvent>
#include <QPainter>

std::int32_t g_nLastHotButtonId = -1;

CXCmdBtn::CXCmdBtn(QWidget* parent) : QAbstractButton(parent), m_bModernLook(controls::IsModernLook())
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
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

IButtonHost* CXCmdBtn::Host() const { return dynamic_cast<IButtonHost*>(parentWidget()); }

int CXCmdBtn::CurrentImageId() const
{
    if (isDown())
        return m_nImagePressed;
    if (m_bHover || m_bSticky)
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
        const auto fitted = controls::FitButtonText(text.text, text.rect, QFontMetricsF(font, this), width(), height());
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

bool ForwardButtonReset(const QWidget& parent, int id)
{
    auto* button = dynamic_cast<CXCmdBtn*>(FindChildById(parent, id));
    if (!button)
        return false;
    button->ResetHot();
    return true;
}

}  // namespace controls
