/*
 * Builds and runs the tip popup. Create sizes it from the length of g_strCurrentTip, grows it when
 * the drawing font needs more room, places it at its owner's bottom right, adds two image buttons
 * and starts a one-second timer. paintEvent draws the same text in the same rectangle with the
 * same flags Create measured. The fifth tick or the close button closes it through the event loop.
 */
#include "controls/TipsDlg.h"

#include "controls/ModernLook.h"
#include "controls/TipOfTheDay.h"
#include "controls/UiFont.h"
#include "controls/XCmdBtn.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimerEvent>

namespace controls {

std::optional<int> TipPopupHeight(qsizetype length)
{
    // Bands of 50 characters: a 120-character tip gets 80 pixels, and 300 or more gets none.
    if (length < 50)
        return 40;
    if (length < 100)
        return 60;
    if (length < 150)
        return 80;
    if (length < 200)
        return 100;
    if (length < 250)
        return 140;
    if (length < 300)
        return 160;
    return std::nullopt;
}

}  // namespace controls

namespace {

const QColor kTipBackground(249, 251, 147);
const QColor kTipText(50, 50, 50);

CXCmdBtn* MakeIconButton(QWidget& parent, int id, const QRect& rect, int image, bool disabled)
{
    auto* button = new CXCmdBtn;
    button->m_bNotifyParent = true;
    std::uint32_t style = controls::WS_CHILD | controls::WS_VISIBLE | controls::BS_OWNERDRAW;
    if (disabled)
        style |= controls::WS_DISABLED;
    // When creation fails the button is deleted and the caller gets null.
    if (!button->Create(QString(), style, rect, &parent, id)) {
        delete button;
        return nullptr;
    }
    button->m_nImageNormal = button->m_nImageHover = button->m_nImagePressed = image;
    return button;
}

}  // namespace

CTipsDlg::CTipsDlg(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    // Showing the popup does not activate it, so the focus stays where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kTemplateWidth, kTemplateHeight);
}

CTipsDlg::~CTipsDlg() { g_nLastHotButtonId = -1; }

bool CTipsDlg::Create()
{
    g_nLastHotButtonId = -1;
    m_font = controls::MakeUiFont(this, 10, controls::kFontWeightNormal, controls::IsModernLook());
    if (const auto height = controls::TipPopupHeight(g_strCurrentTip.size())) {
        const QRect owner = parentWidget() ? parentWidget()->frameGeometry() : QRect();
        const int right = owner.x() + owner.width();
        const int bottom = owner.y() + owner.height();
        // The popup is 503 wide, with its right edge 4 pixels inside the owner's right edge and
        // its bottom 35 pixels above the owner's bottom.
        setGeometry(right - 507, bottom - 35 - *height, 503, *height);
        // The height by length was made for another face; where the tip
        // needs more lines in the font it is drawn with, the popup grows
        // upwards so that the whole tip is read.
        const QRect box = TextRect();
        const int needed = QFontMetrics(m_font, this).boundingRect(box, kTextFlags, g_strCurrentTip).height();
        if (needed > box.height())
            setGeometry(geometry().adjusted(0, box.height() - needed, 0, 0));
    } else {
        setGeometry(0, 0, kTemplateWidth, kTemplateHeight);
    }
    m_pCloseButton = MakeIconButton(*this, kCloseButtonId, QRect(485, 0, 16, 16), 303, false);
    m_pTipIcon = MakeIconButton(*this, kTipIconId, QRect(10, 5, 24, 24), 328, true);
    m_timer.start(kTickMs, this);
    return true;
}

void CTipsDlg::OnCommand(int id)
{
    if (id == kCloseButtonId)
        PostClose();
}

// Queued, so the close runs from the event loop after the current click or timer event has been
// handled.
void CTipsDlg::PostClose() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

void CTipsDlg::OnTimer()
{
    if (++m_nTicks == kTicksShown) {
        m_nTicks = 0;
        PostClose();
    }
}

void CTipsDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        QDialog::timerEvent(event);
}

void CTipsDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kTipBackground);
    painter.setFont(m_font);
    painter.setPen(kTipText);
    painter.drawText(TextRect(), kTextFlags, g_strCurrentTip);
}

// Margins of 50 pixels left and right and 10 at the top; the box reaches the bottom edge.
QRect CTipsDlg::TextRect() const { return QRect(50, 10, width() - 100, height() - 10); }
