/*
 * Keeps all drawing of one paint in an off-screen image that the destructor copies to the target
 * once. SetBoundsRect can replace that image mid-paint, and the painter and its saved states carry
 * over to the new one.
 */
#include "controls/BufferDC.h"

#include <QWidget>

CBufferDC::CBufferDC(QWidget& window) : CBufferDC(window, window.rect()) {}

CBufferDC::CBufferDC(QPaintDevice& target, const QRect& clientRect)
    : m_target(&target),
      m_rcBuffer(clientRect),
      m_buffer(clientRect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied)
{
    // The buffer is filled transparent so parts left undrawn do not cover the target. expandedTo
    // keeps a zero-size client from making a null image.
    m_buffer.fill(Qt::transparent);
    m_painter.begin(&m_buffer);
}

CBufferDC::~CBufferDC()
{
    m_painter.end();
    if (m_target.isActive())
        m_target.drawImage(m_rcBuffer.topLeft(), m_buffer);
}

CBufferDC::State CBufferDC::CurrentState() const
{
    return State{m_painter.pen(), m_painter.brush(), m_painter.font(), m_painter.background(),
                 m_painter.backgroundMode(), m_painter.transform()};
}

void CBufferDC::Apply(const State& state)
{
    m_painter.setPen(state.pen);
    m_painter.setBrush(state.brush);
    m_painter.setFont(state.font);
    m_painter.setBackground(state.background);
    m_painter.setBackgroundMode(state.backgroundMode);
    m_painter.setTransform(state.transform);
}

void CBufferDC::SetBoundsRect(const QRect& rect)
{
    // A rect smaller in either dimension is ignored. With a 100×20 buffer, 120×25 grows it and
    // 120×15 does nothing.
    const QRect wanted =
        (rect.width() < m_rcBuffer.width() || rect.height() < m_rcBuffer.height()) ? m_rcBuffer : rect;
    if (wanted == m_rcBuffer)
        return;
    // The state is read before end() because ending the painter drops it, and it is reapplied
    // after begin().
    const State state = CurrentState();
    m_painter.end();
    QImage grown(wanted.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    {
        QPainter copy(&grown);
        // The old picture is copied into the new image at its own offset within the new rectangle.
        copy.drawImage(m_rcBuffer.topLeft() - wanted.topLeft(), m_buffer);
    }
    m_buffer = std::move(grown);
    m_rcBuffer = wanted;
    m_painter.begin(&m_buffer);
    Apply(state);
    m_bBufferReplaced = true;
}

void CBufferDC::SaveDC() { m_saved.push_back(CurrentState()); }

void CBufferDC::RestoreDC()
{
    if (m_saved.empty())
        return;
    Apply(m_saved.back());
    m_saved.pop_back();
}
