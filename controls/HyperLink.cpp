/*
 * A clickable text link. It resizes itself to its text while painting and tracks hover and press
 * from mouse events, using a timer to recheck a doubtful leave. On a left release inside the
 * rectangle it had when pressed, it sends the low 16 bits of its control id as a command to its
 * parent.
 */
#include "controls/HyperLink.h"

#include "controls/BufferDC.h"
#include "controls/CommandTarget.h"
#include "controls/ControlId.h"
#include "controls/ModernLook.h"
#include "controls/UiFont.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTimerEvent>

CHyperLink::CHyperLink(QWidget* parent) : QWidget(parent), m_bModernLook(controls::IsModernLook())
{
    m_fontNormal = m_bModernLook ? controls::MakeGdiFont(QStringLiteral("Segoe UI"), 19, controls::kFontWeightNormal)
                                 : controls::MakeGdiFont(QStringLiteral("Trebuchet MS"), 16, controls::kFontWeightNormal);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

bool CHyperLink::Create(const QString& text, std::uint32_t style, const QRect& rect, QWidget* parent, int id)
{
    // Create fails only when there is no parent. WS_DISABLED and WS_VISIBLE in style set the
    // enabled and visible states.
    if (!parent)
        return false;
    setParent(parent);
    m_strText = text;
    setGeometry(rect);
    controls::SetControlId(*this, id);
    setEnabled((style & controls::WS_DISABLED) == 0);
    setVisible((style & controls::WS_VISIBLE) != 0);
    return true;
}

void CHyperLink::SetColours(QColor link, QColor hover, QColor pressed, QColor background)
{
    m_crLink = link;
    m_crHover = hover;
    m_crPressed = pressed;
    m_crBackground = background;
}

void CHyperLink::SetWindowText(const QString& text)
{
    m_strText = text;
    update();
}

int CHyperLink::GetDlgCtrlID() const { return controls::ControlId(*this); }

QColor CHyperLink::UnderlineColour() const
{
    // While hovered, the underline takes the pressed or hover colour. Otherwise it takes the link
    // colour, because paintEvent draws the underline only when the link is underlined.
    if (m_bHover)
        return m_bPressed ? m_crPressed : m_crHover;
    return m_bUnderline ? m_crLink : m_crBackground;
}

void CHyperLink::paintEvent(QPaintEvent*)
{
    // A paint that arrives while the link is resizing itself below is skipped.
    if (m_bResizing)
        return;
    CBufferDC dc(*this);
    QPainter& painter = dc.Painter();
    dc.SaveDC();
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(m_fontNormal);
    painter.setBackground(m_crBackground);

    const QFontMetrics metrics(m_fontNormal);
    const int tw = metrics.horizontalAdvance(m_strText);
    const int th = metrics.height();

    // The link takes the size of its text; its top-left corner stays.
    m_bResizing = true;
    // The link becomes six pixels wider and three higher than its text. SetBoundsRect then grows
    // the buffer only if the new size is not smaller in either dimension.
    resize(tw + 6, th + 3);
    m_bResizing = false;
    dc.SetBoundsRect(QRect(QPoint(0, 0), size()));

    painter.fillRect(QRect(QPoint(0, 0), size()), m_crFill);
    const QColor underline = UnderlineColour();
    painter.setPen(m_crText);
    painter.drawText(QPoint(1, metrics.ascent()), m_strText);
    if (m_bUnderline && tw > 0) {
        painter.setPen(QPen(underline, 1));
        // The end point is excluded, as a line drawn to it would leave it.
        painter.drawLine(QPoint(1, th - 1), QPoint(tw, th - 1));
    }
    dc.RestoreDC();
}

bool CHyperLink::PointerOverLink() const
{
    const QPoint global = QCursor::pos();
    return rect().contains(mapFromGlobal(global)) && QApplication::widgetAt(global) == this;
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    // Only the first move after a leave changes anything. The press state is taken from the
    // buttons held at that moment.
    if (m_bHover)
        return;
    m_bHover = true;
    m_bPressed = (event->buttons() & Qt::LeftButton) != 0;
    update();
}

void CHyperLink::leaveEvent(QEvent*)
{
    m_bHover = false;
    if (PointerOverLink()) {
        // Leave reports can come while the pointer still rests on the link
        // (a window passing over it): look again shortly before repainting.
        m_leaveCheck.start(kLeaveCheckMs, this);
        return;
    }
    update();
}

void CHyperLink::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_leaveCheck.timerId())
        OnTimer(kLeaveCheckTimer);
    else
        QWidget::timerEvent(event);
}

void CHyperLink::OnTimer(int id)
{
    if (id != kLeaveCheckTimer)
        return;
    m_leaveCheck.stop();
    // While the button is held, the link stays hot. Otherwise it goes cold only if the pointer
    // really is elsewhere.
    if (m_bPressed)
        return;
    if (PointerOverLink())
        return;
    m_bHover = false;
    update();
}

void CHyperLink::Press(const QMouseEvent&)
{
    m_bPressed = true;
    update();
    // The release is tested against this rectangle, in global coordinates, where the link was when
    // it was pressed.
    m_rcPressed = QRect(mapToGlobal(QPoint(0, 0)), size());
}

void CHyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press grabs the mouse until the release (Qt's implicit grab).
    Press(*event);
}

void CHyperLink::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    Press(*event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bPressed = false;
    // All four edges of the pressed rectangle count as inside.
    const QPoint at = event->globalPosition().toPoint();
    // The right and bottom bounds are left+width and top+height, one pixel beyond QRect's own
    // edge. With left 100 and width 40, x from 100 to 140 counts.
    m_bHover = at.x() >= m_rcPressed.left() && at.x() <= m_rcPressed.left() + m_rcPressed.width() &&
               at.y() >= m_rcPressed.top() && at.y() <= m_rcPressed.top() + m_rcPressed.height();
    update();
    if (!m_bHover)
        return;
    // When notifying needs a style the link does not have, the click only repaints.
    if (m_bNotifyNeedsStyle && !m_bHasNotifyStyle)
        return;
    NotifyParent();
}

void CHyperLink::NotifyParent()
{
    const int id = GetDlgCtrlID();
    // Only the low 16 bits form the command. If those bits are 0, or there is no parent, nothing
    // is sent.
    if ((id & 0xFFFF) == 0 || !parentWidget())
        return;
    controls::SendCommand(parentWidget(), id & 0xFFFF);
}
