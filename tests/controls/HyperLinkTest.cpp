/*
 * Drives CHyperLink with synthetic mouse and leave events and checks the commands it sends to its
 * host and its hover, pressed and underline state. TestLink replaces the real pointer check with a
 * flag, so the leave timer can be tested without a real pointer. The fixture creates the
 * application before the host widget, builds one link on that host with command id 50057, and Send
 * turns a point in the link's own coordinates into a mouse event delivered straight to the link.
 */
#include "ButtonHostRecorder.h"
#include "GuiTestApp.h"

#include "controls/HyperLink.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A link whose pointer position the test decides.
class TestLink : public CHyperLink {
public:
    bool pointerOver = false;

protected:
    // Tests set pointerOver to say whether the pointer is over the link when a leave is checked.
    bool PointerOverLink() const override { return pointerOver; }
};

class HyperLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::GuiApp();
        host.resize(400, 200);
        link = new TestLink;
        // Create gets the host as parent; later tests expect every click to reach host.commands as
        // this id.
        ASSERT_TRUE(link->Create(QStringLiteral("Privacy policy"), controls::WS_CHILD | controls::WS_VISIBLE,
                                 QRect(70, 126, 100, 20), &host, 50057));
        link->SetUnderline(true);
        link->m_crFill = Qt::white;
        link->m_crText = QColor(12, 111, 173);
    }

    // A mouse event at a point given in the link's own coordinates.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        // Press, release and double-click carry the left button as the event's button; moves carry
        // none. The buttons argument is the held state after the event.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), link->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(link, &event);
    }

    // Members are built in declaration order, so this must come before host so the QApplication
    // exists before any widget.
    testsupport::GuiAppFirst app;
    ButtonHostRecorder host;
    TestLink* link = nullptr;
};

TEST_F(HyperLink, SizesItselfToItsTextAtTheFirstPaintKeepingTheCorner)
{
    link->resize(20, 20);  // narrower than its text
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The link takes its size from its text at its first paint, so the host must be exposed and
    // the link painted before the size is read.
    link->repaint();
    const QFontMetrics metrics(link->m_fontNormal);
    // Width is the text's advance plus 6 and height the font height plus 3, while the top-left
    // corner stays at (70, 126).
    EXPECT_EQ(link->width(), metrics.horizontalAdvance(link->WindowText()) + 6);
    EXPECT_EQ(link->height(), metrics.height() + 3);
    EXPECT_EQ(link->pos(), QPoint(70, 126));
}

TEST_F(HyperLink, DoubleClickSendsTwoCommands)
{
    const QPoint inside(5, 5);
    Send(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    Send(QEvent::MouseButtonDblClick, inside, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    // The press and release give one command, and the double-click with its release gives a
    // second, so a double-click never loses a click.
    EXPECT_EQ(host.commands, (std::vector<int>{50057, 50057}));
    EXPECT_TRUE(link->m_bHover);
    EXPECT_FALSE(link->m_bPressed);
}

TEST_F(HyperLink, PressMoveOffAndReleaseOutsideSendsNothing)
{
    Send(QEvent::MouseMove, QPoint(5, 5), Qt::NoButton);
    EXPECT_TRUE(link->m_bHover);
    Send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    EXPECT_TRUE(link->m_bPressed);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    // After the leave, release at a point outside the link must neither send a command nor leave
    // the link pressed.
    Send(QEvent::MouseMove, QPoint(-40, 60), Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, QPoint(-40, 60), Qt::NoButton);
    EXPECT_TRUE(host.commands.empty());
    EXPECT_FALSE(link->m_bHover);
    EXPECT_FALSE(link->m_bPressed);
}

TEST_F(HyperLink, ReleaseOnTheEdgesOfThePressedRectangleCounts)
{
    // Release at (0, 0) and at (width, height) both count, so the hit rectangle includes its right
    // and bottom edges; one pixel beyond, as in the third release, does not.
    const QPoint corners[] = {QPoint(0, 0), QPoint(link->width(), link->height())};
    for (const QPoint at : corners) {
        Send(QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    Send(QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, QPoint(link->width() + 1, 1), Qt::NoButton);
    EXPECT_EQ(host.commands, (std::vector<int>{50057, 50057}));
}

TEST_F(HyperLink, NoCommandWithoutAnId)
{
    auto* nameless = new TestLink;
    // With 0x10000 as the id, a full click reaches the link but must not reach the host.
    ASSERT_TRUE(nameless->Create(QStringLiteral("x"), controls::WS_CHILD, QRect(0, 0, 10, 10), &host, 0x10000));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), nameless->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), nameless->mapToGlobal(QPointF(1, 1)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(nameless, &press);
    QApplication::sendEvent(nameless, &release);
    EXPECT_TRUE(host.commands.empty());
    // Create fails without a parent widget.
    EXPECT_FALSE(CHyperLink().Create(QStringLiteral("x"), controls::WS_CHILD, QRect(), nullptr, 1));
}

TEST_F(HyperLink, UnderlineColourByState)
{
    link->SetColours(Qt::blue, Qt::green, Qt::red, Qt::white);
    struct Case { bool hover, pressed, underline; QColor expected; };
    // Hover shows the second colour whether or not the link is underlined, and hover with pressed
    // shows the third. Without hover an underlined link shows the first colour, even when pressed,
    // and a link without underline shows the fourth.
    const Case cases[] = {
        {false, false, true, Qt::blue}, {false, true, true, Qt::blue},  {true, false, true, Qt::green},
        {true, true, true, Qt::red},    {false, false, false, Qt::white}, {true, false, false, Qt::green},
    };
    for (const Case& c : cases) {
        link->m_bHover = c.hover;
        link->m_bPressed = c.pressed;
        link->m_bUnderline = c.underline;
        EXPECT_EQ(link->UnderlineColour(), c.expected) << c.hover << c.pressed << c.underline;
    }
}

TEST_F(HyperLink, LeaveWhileStillOverTheLinkWaitsForTheCheck)
{
    Send(QEvent::MouseMove, QPoint(5, 5), Qt::NoButton);
    link->pointerOver = true;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    // With the pointer still over the link, a leave does not clear hover at once; it starts a
    // check instead.
    EXPECT_TRUE(link->LeaveCheckPending());
    // A timer with any other id leaves the pending check alone.
    link->OnTimer(999);  // not ours
    EXPECT_TRUE(link->LeaveCheckPending());
    link->m_bHover = true;  // the pointer came back meanwhile
    // When the check finds the pointer over the link, hover stays and the check ends. Once the
    // pointer is gone, the next tick clears hover.
    link->OnTimer(CHyperLink::kLeaveCheckTimer);
    EXPECT_FALSE(link->LeaveCheckPending());
    EXPECT_TRUE(link->m_bHover);
    link->pointerOver = false;
    link->OnTimer(CHyperLink::kLeaveCheckTimer);
    EXPECT_FALSE(link->m_bHover);
}

TEST_F(HyperLink, ShowsTheHandCursor) { EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor); }

}  // namespace
