// Painting through an off-screen buffer that reaches the target in one copy.
// Qt widgets are already double-buffered by their backing store; this buffer
// is kept for the controls that resize themselves while they paint: they can
// grow the buffer mid-paint and still have everything land in one copy.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QTransform>

#include <vector>

class QWidget;

class CBufferDC {
public:
    // Begins painting window (call from its paint event): drawing goes to a
    // buffer of the client size until the object goes.
    explicit CBufferDC(QWidget& window);
    // The same over any paint device; clientRect is where the buffer lands.
    CBufferDC(QPaintDevice& target, const QRect& clientRect);
    // Copies the buffer to the target at the buffer rectangle and ends painting.
    ~CBufferDC();
    CBufferDC(const CBufferDC&) = delete;
    CBufferDC& operator=(const CBufferDC&) = delete;

    // All drawing during the paint goes through this painter.
    // It stays the same object when the buffer grows.
    QPainter& Painter() { return m_painter; }

    // Grows the buffer to rect when rect is at least as wide and as high as
    // the buffer; what was drawn so far keeps its place.
    void SetBoundsRect(const QRect& rect);

    // Saved drawing states (pen, brush, font, background, transform) survive
    // a growth of the buffer; RestoreDC returns to the last one saved.
    void SaveDC();
    void RestoreDC();

    QRect BufferRect() const { return m_rcBuffer; }
    bool BufferReplaced() const { return m_bBufferReplaced; }
    const QImage& Buffer() const { return m_buffer; }

private:
    struct State {
        QPen pen;
        QBrush brush;
        QFont font;
        QBrush background;
        Qt::BGMode backgroundMode = Qt::TransparentMode;
        QTransform transform;
    };
    State CurrentState() const;
    void Apply(const State& state);

    QPainter m_target;
    QRect m_rcBuffer;
    QImage m_buffer;
    QPainter m_painter;
    std::vector<State> m_saved;
    bool m_bBufferReplaced = false;
};
