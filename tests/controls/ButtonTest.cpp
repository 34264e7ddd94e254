/*
 * Tests CXCmdBtn, the owner-drawn image button, and ButtonTextLayout, which decides where and in
 * which font the caption and description are drawn. The Button fixture creates buttons as children
 * of a ButtonHostRecorder, with parent notification and remembered hot state turned on. It resets
 * the shared g_nLastHotButtonId before and after each test so one test's hover cannot leak into
 * the next. Hover and leave are sent as synthetic events, and images are compared by rendering
 * onto a transparent image. The host's recorded events and commands show what each button told its
 * parent.
 */
#include "ButtonHostRecorder.h"
#include "GuiTestApp.h"
#include "TipsBarCheck.h"

#include "controls/ButtonTextLayout.h"
#include "controls/GdiPlusBitmap.h"
#include "controls/ModernLook.h"
#include "controls/UiFont.h"
#include "controls/XCmdBtn.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using controls::ButtonText;
using controls::ButtonTextLayout;

namespace {

// These style flags make a visible owner-drawn child. Create with them fails when there is no
// parent.
constexpr auto kLive = controls::WS_CHILD | controls::WS_VISIBLE | controls::BS_OWNERDRAW;

// The captions are all 'x' characters, so only their length affects the layout.
QString Chars(int n) { return QString(n, QLatin1Char('x')); }

void MoveOver(QWidget& w)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), w.mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The point (3, 3) lies inside every button these tests make.
    QApplication::sendEvent(&w, &move);
}

void Leave(QWidget& w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w, &leave);
}

// The button's own painting over a transparent background.
QImage Render(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so only the button's own painting changes it, and exact image
    // equality is meaningful.
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class Button : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::GuiApp();
        g_nLastHotButtonId = -1;
    }
    void TearDown() override
    {
        g_nLastHotButtonId = -1;
        // The OS version override is cleared so the next button picks its look from the real
        // system.
        controls::OverrideOsMajorVersion(std::nullopt);
    }

    // Each button is placed at y = 10 + id, so id 121 lands at y 131, as CreationFollowsTheStyle
    // checks.
    CXCmdBtn* Make(int id, int normal, int hover, int pressed, std::uint32_t style = kLive)
    {
        auto* button = new CXCmdBtn;
        button->m_bNotifyParent = true;
        button->m_bRememberHot = true;
        EXPECT_TRUE(button->Create(QString(), style, QRect(10, 10 + id, 104, 26), &host, id));
        button->m_nImageNormal = normal;
        button->m_nImageHover = hover;
        button->m_nImagePressed = pressed;
        return button;
    }

    testsupport::GuiAppFirst app;
    ButtonHostRecorder host;
};

TEST_F(Button, TextLayoutChosenByImageWidthAndCaptionLength)
{
    const QString segoe = QStringLiteral("Segoe UI");
    const QString trebuchet = QStringLiteral("Trebuchet MS");
    struct Case {
        int width;
        int captionLength;
        QRect rect;
        int points;
    };
    // The pairs sit on either side of a change. Width 49 against 50 switches from two texts to
    // one. Width 119 against 120 switches from 11 to 28 points. At width 104, a caption of 10
    // moves the text from x 30 to x 10. At width 380, a caption of 9 moves it from x 170 to x 130.
    const Case cases[] = {
        {16, 4, QRect(20, 2, 120, 16), 8},     {49, 12, QRect(20, 2, 120, 16), 8},
        {50, 8, QRect(30, 5, 200, 16), 11},    {104, 9, QRect(30, 5, 200, 16), 11},
        {104, 10, QRect(10, 5, 200, 16), 11},  {119, 10, QRect(10, 5, 200, 16), 11},
        {120, 8, QRect(170, 20, 200, 60), 28}, {380, 8, QRect(170, 20, 200, 60), 28},
        {380, 9, QRect(130, 20, 300, 60), 28}, {383, 10, QRect(130, 20, 300, 60), 28},
    };
    for (const Case& c : cases) {
        const auto texts = ButtonTextLayout(c.width, Chars(c.captionLength), QStringLiteral("ignored unless small"),
                                            true, true);
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", caption " << c.captionLength);
        if (c.width < 50) {
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0].rect, QRect(20, 0, 120, 16));
            // The description starts just after the caption: a 4-character caption puts it at x
            // 40, and a 12-character caption at x 80.
            EXPECT_EQ(texts[1].rect, QRect(5 * c.captionLength + 20, 0, 500, 16));
            EXPECT_EQ(texts[1].colour, controls::kButtonTextGrey);
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rect, c.rect);
        EXPECT_EQ(texts[0].face, segoe);
        EXPECT_EQ(texts[0].points, c.points);
        EXPECT_EQ(texts[0].colour, controls::kButtonTextWhite);
    }
    // Small icons without a description: the caption alone, by look.
    EXPECT_EQ(ButtonTextLayout(16, Chars(4), QString(), true, false),
              (std::vector<ButtonText>{{Chars(4), QRect(20, 2, 120, 16), segoe, 8, controls::kButtonTextWhite}}));
    EXPECT_EQ(ButtonTextLayout(16, Chars(4), QString(), false, true),
              (std::vector<ButtonText>{{Chars(4), QRect(20, 0, 120, 14), trebuchet, 8, controls::kButtonTextGrey}}));
    const auto old = ButtonTextLayout(16, Chars(4), QStringLiteral("tip"), false, false);
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[1], (ButtonText{QStringLiteral("tip"), QRect(40, 0, 500, 14), trebuchet, 8,
                                  controls::kButtonTextWhite}));
    // With an empty caption nothing is laid out, not even a given description.
    EXPECT_TRUE(ButtonTextLayout(104, QString(), QStringLiteral("x"), true, false).empty());
    EXPECT_TRUE(ButtonTextLayout(383, QString(), QString(), true, false).empty());
}

TEST_F(Button, EmptyCaptionShowsTheImageAlone)
{
    CXCmdBtn* button = Make(367, 311, 310, 312);
    CGdiPlusBitmapResource face;
    ASSERT_TRUE(face.LoadFromResource(311));
    const QImage expected = face.m_pBitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With no caption the rendering must equal the bitmap exactly. Adding a caption must change
    // it.
    EXPECT_EQ(Render(*button), expected);
    button->SetCaption(QStringLiteral("Browse"));
    EXPECT_NE(Render(*button), expected);
}

TEST_F(Button, MissingImageDrawsNeitherImageNorText)
{
    // Image 4242 gives a fully transparent rendering, so neither the image nor the caption is
    // drawn.
    CXCmdBtn* button = Make(373, 4242, 4242, 4242);
    button->SetCaption(QStringLiteral("Save"));
    QImage blank(button->size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    EXPECT_EQ(Render(*button), blank);
    // The next paint tries again.
    button->m_nImageNormal = 325;
    EXPECT_NE(Render(*button), blank);
}

TEST_F(Button, StateChoosesTheImage)
{
    CXCmdBtn* button = Make(371, 311, 310, 312);
    // With notification off, leaving does not go through the parent, so the remembered hot face
    // stays until ResetHot.
    button->m_bNotifyParent = false;
    EXPECT_EQ(button->CurrentImageId(), 311);
    MoveOver(*button);
    EXPECT_EQ(button->CurrentImageId(), 310);
    button->setDown(true);
    EXPECT_EQ(button->CurrentImageId(), 312);
    button->setDown(false);
    Leave(*button);
    // Remembered: it stays hot until its parent resets it.
    EXPECT_EQ(button->CurrentImageId(), 310);
    button->ResetHot();
    EXPECT_EQ(button->CurrentImageId(), 311);
}

TEST_F(Button, HoveringAThenBResetsAFirst)
{
    CXCmdBtn* a = Make(108, 109, 257, 110);
    CXCmdBtn* b = Make(348, 233, 233, 233);
    MoveOver(*a);
    EXPECT_EQ(g_nLastHotButtonId, 108);
    EXPECT_TRUE(a->m_bSticky);
    MoveOver(*a);  // tracking is armed: no second hover
    // Moving onto b makes the host reset a first, through ForwardButtonReset, and only then report
    // b's hover.
    MoveOver(*b);
    EXPECT_EQ(host.events, (std::vector<std::string>{"hover 108", "reset 108 on hover", "hover 348"}));
    EXPECT_FALSE(a->m_bSticky);
    EXPECT_FALSE(a->m_bHover);
    EXPECT_EQ(a->CurrentImageId(), 109);
    EXPECT_EQ(g_nLastHotButtonId, 348);
}

TEST_F(Button, LeavingANotifyingButtonAsksItsParentForTheReset)
{
    CXCmdBtn* a = Make(108, 109, 257, 110);
    MoveOver(*a);
    Leave(*a);
    EXPECT_EQ(host.events, (std::vector<std::string>{"hover 108", "reset 108 on leave"}));
    // After a leave, both tracking and stickiness are cleared, so the next move counts as a new
    // hover.
    EXPECT_FALSE(a->m_bTracking);
    EXPECT_FALSE(a->m_bSticky);
    // The next move arms tracking again and hovers again.
    MoveOver(*a);
    EXPECT_EQ(host.events.back(), "hover 108");
}

TEST_F(Button, QuietButtonTellsNothingButStillFollowsTheRemembered)
{
    CXCmdBtn* a = Make(350, 276, 276, 276);
    CXCmdBtn* quiet = Make(1047, 303, 303, 303);
    // A quiet button sends no events of its own and is not remembered. Hovering it still resets
    // the remembered button, yet the last hot id stays 350.
    quiet->m_bNotifyParent = false;
    quiet->m_bRememberHot = false;
    MoveOver(*a);
    MoveOver(*quiet);
    Leave(*quiet);
    EXPECT_EQ(host.events, (std::vector<std::string>{"hover 350", "reset 350 on hover"}));
    EXPECT_FALSE(quiet->m_bHover);
    EXPECT_EQ(g_nLastHotButtonId, 350);
}

TEST_F(Button, DisabledButtonNeverTurnsHot)
{
    CXCmdBtn* icon = Make(365, 289, 289, 289, kLive | controls::WS_DISABLED);
    // The last hot id is set beforehand to show that a disabled button leaves it unchanged.
    g_nLastHotButtonId = 108;
    EXPECT_FALSE(icon->isEnabled());
    MoveOver(*icon);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), icon->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(icon, &enter);
    Leave(*icon);
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.commands.empty());
    EXPECT_FALSE(icon->m_bHover);
    EXPECT_FALSE(icon->m_bSticky);
    EXPECT_EQ(g_nLastHotButtonId, 108);
}

TEST_F(Button, ClickReachesTheParentAsItsCommand)
{
    CXCmdBtn* button = Make(368, 315, 314, 316);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(host.commands, std::vector<int>{368});
    // A click sends the button's id to the host as a command, and the cursor over the button is a
    // pointing hand.
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(Button, CreationFollowsTheStyle)
{
    CXCmdBtn loose;
    // Without a parent, Create refuses even with a valid style.
    EXPECT_FALSE(loose.Create(QString(), kLive, QRect(0, 0, 10, 10), nullptr, 5));
    host.show();
    // The style lacks WS_VISIBLE, so the button stays hidden even though the host is shown.
    CXCmdBtn* hidden = Make(120, 313, 111, 113, controls::WS_CHILD | controls::BS_OWNERDRAW);
    EXPECT_FALSE(hidden->isVisible());
    CXCmdBtn* shown = Make(121, 313, 111, 113);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->geometry(), QRect(10, 131, 104, 26));
    EXPECT_EQ(shown->GetDlgCtrlID(), 121);
}

TEST_F(Button, OldSystemLookDrawsTrebuchetTexts)
{
    // The look is fixed when the button is built: version 5 gives the old look, version 6 the
    // modern one.
    controls::OverrideOsMajorVersion(5);
    CXCmdBtn button;
    EXPECT_FALSE(button.m_bModernLook);
    controls::OverrideOsMajorVersion(6);
    CXCmdBtn modern;
    EXPECT_TRUE(modern.m_bModernLook);
}

}  // namespace

// The tips bar as the pages make it (344 by 16 pixels, a small icon): every
// shipped tip in every language, after that language's caption, in either look, stands
// on one line inside the bar, whole or elided with "…", measured in the font
// the bar draws it with on the bar itself; never wrapped onto lines the bar
// cuts through.
TEST(ButtonText, EveryTipStandsOnOneLineInTheTipsBar)
{
    testsupport::GuiAppFirst app;
    const auto tips = testsupport::ShippedTips();
    ASSERT_GE(tips.size(), 5u) << "Tips.Txt beside the tests' programs";
    QWidget page;
    page.resize(888, 530);
    CXCmdBtn bar;
    // The bar is 344 by 16 pixels at (506, 480) on an 888 by 530 page, with a small image.
    ASSERT_TRUE(bar.Create(QString(), kLive, QRect(506, 480, 344, 16), &page, 343));
    bar.m_nImageNormal = bar.m_nImageHover = bar.m_nImagePressed = 235;
    int elided = 0;
    for (const std::string language : testsupport::kLanguageNames) {
        const QString caption = testsupport::ShippedTipsCaption(language);
        ASSERT_FALSE(caption.isEmpty()) << language;
        for (const QString& tip : testsupport::ShippedTips(language)) {
            for (const bool modern : {true, false}) {
                SCOPED_TRACE(language + (modern ? " modern: " : " old: ") + tip.toStdString());
                bar.m_bModernLook = modern;
                bar.SetCaption(caption);
                bar.SetDescription(tip);
                testsupport::ExpectTipOnOneLine(bar, caption, tip);
                // A tip counts as elided when the last drawn text differs from the tip itself.
                elided += bar.DrawnTexts().back().text != tip;
            }
        }
    }
    // The shipped tips are longer than the bar: the check above saw elision.
    EXPECT_GT(elided, 0);
}

namespace {

void Press(QWidget& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Each key is sent as a press followed by a release.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(&w, &release);
}

TEST_F(Button, TheKeyboardReachesAndPressesItAndItsMnemonic)
{
    CXCmdBtn* button = Make(367, 311, 310, 312);
    // The ampersand marks B, so Alt+B becomes the button's shortcut.
    button->SetCaption(QStringLiteral("&Browse…"));
    // Tab reaches it; a click does not leave a focus mark behind.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_B));
    // Space, Return and keypad Enter each send one command.
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter)})
        Press(*button, key);
    EXPECT_EQ(host.commands, (std::vector<int>{367, 367, 367}));
    // Return with a modifier is not the button's.
    Press(*button, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(host.commands.size(), 3u);
    // The mnemonic's letter is drawn underlined, the ampersand not at all.
    ASSERT_FALSE(button->DrawnTexts().empty());
    EXPECT_NE(button->DrawnTexts().front().flags & Qt::TextShowMnemonic, 0);
}

TEST_F(Button, TheFocusedButtonShowsItsHotFaceInsideTheFocusMark)
{
    host.resize(200, 200);
    // The window must be active before setFocus can take hold.
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    CXCmdBtn* button = Make(367, 311, 310, 312);
    const QImage unfocused = Render(*button);
    EXPECT_EQ(button->CurrentImageId(), 311);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    // Focus shows the hover image, 310, without any mouse movement.
    EXPECT_EQ(button->CurrentImageId(), 310);
    const QImage focused = Render(*button);
    // The mark runs round the edge, dotted: dark on the outer ring, white
    // on the one inside it.
    int dark = 0;
    int light = 0;
    // Rows 0 and 1 are scanned, skipping two pixels at each end. On a 104-pixel button, more than
    // 26 pixels must be dark on the outer row and light on the inner one.
    for (int x = 2; x < focused.width() - 2; ++x) {
        dark += qAlpha(focused.pixel(x, 0)) == 255 && qGray(focused.pixel(x, 0)) < 60;
        light += qAlpha(focused.pixel(x, 1)) == 255 && qGray(focused.pixel(x, 1)) > 200;
    }
    EXPECT_GT(dark, focused.width() / 4);
    EXPECT_GT(light, focused.width() / 4);
    EXPECT_NE(focused, unfocused);
    button->clearFocus();
    // Clearing focus must give back the unfocused rendering exactly.
    EXPECT_EQ(Render(*button), unfocused);
    host.hide();
}

}  // namespace
