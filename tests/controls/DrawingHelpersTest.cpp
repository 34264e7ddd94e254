/*
 * Checks the drawing helpers against fixed expectations: MulDiv rounding, the look and UI face
 * chosen by the OS major version, fonts built from points and screen resolution, the picture
 * loader that keeps both a decoded image and its raw bytes, the animation path QMovie plays, and
 * the offscreen CBufferDC that can grow during a paint. Every test runs in the DrawingHelpers
 * fixture, which creates the shared QApplication first and clears any version override afterwards.
 */
#include "GuiTestApp.h"

#include "controls/AnimationResource.h"
#include "controls/BufferDC.h"
#include "controls/GdiPlusBitmap.h"
#include "controls/ModernLook.h"
#include "controls/UiFont.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMovie>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class DrawingHelpers : public ::testing::Test {
protected:
    void SetUp() override { testsupport::GuiApp(); }
    // Clearing the override here means the version forced in one test never changes the look seen
    // by the next.
    void TearDown() override { controls::OverrideOsMajorVersion(std::nullopt); }
};

TEST_F(DrawingHelpers, MulDivRoundsHalfAwayFromZero)
{
    struct Case { int n, num, den, expected; };
    // Each case is n*num/den rounded half away from zero: 10*96/72 = 13.33 gives 13, 8*96/72 =
    // 10.67 gives 11, 3*1/2 = 1.5 gives 2 and -3*1/2 = -1.5 gives -2. A zero denominator gives -1.
    for (const Case c : {Case{10, 96, 72, 13}, Case{8, 96, 72, 11}, Case{12, 120, 72, 20}, Case{10, 96, 92, 10},
                         Case{10, 144, 102, 14}, Case{-10, 96, 72, -13}, Case{3, 1, 2, 2}, Case{-3, 1, 2, -2},
                         Case{5, 7, 0, -1}}) {
        EXPECT_EQ(controls::MulDiv(c.n, c.num, c.den), c.expected) << c.n << "*" << c.num << "/" << c.den;
    }
}

TEST_F(DrawingHelpers, LookFollowsTheReportedMajorVersion)
{
    // The number before the first dot is the major version; text with no leading number gives 0.
    EXPECT_EQ(controls::MajorVersionOfRelease("6.1.0-13-amd64"), 6);
    EXPECT_EQ(controls::MajorVersionOfRelease("5.15.0"), 5);
    EXPECT_EQ(controls::MajorVersionOfRelease("10.0"), 10);
    EXPECT_EQ(controls::MajorVersionOfRelease("linux"), 0);
    struct Case { int major; bool modern; const char* face; };
    // Only major version 6 counts as modern and gets Segoe UI; both 5 and the newer 7 fall back to
    // Trebuchet MS.
    for (const Case c : {Case{5, false, "Trebuchet MS"}, Case{6, true, "Segoe UI"}, Case{7, false, "Trebuchet MS"}}) {
        controls::OverrideOsMajorVersion(c.major);
        EXPECT_EQ(controls::IsModernLook(), c.modern) << c.major;
        EXPECT_EQ(controls::UiFontFace(controls::IsModernLook()), QString::fromLatin1(c.face)) << c.major;
    }
}

TEST_F(DrawingHelpers, UiFontHeightFollowsTheScreenResolution)
{
    QWidget window;
    const int dpi = window.logicalDpiY();
    for (int points : {10, 12}) {
        const QFont font = controls::MakeUiFont(&window, points, controls::kFontWeightNormal, true);
        // Pixel size is MulDiv(points, dpi, 72); at 96 dpi, 10 points gives 13 px and 12 points
        // gives 16 px.
        EXPECT_EQ(font.pixelSize(), controls::MulDiv(points, dpi, 72)) << points;
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
    }
    EXPECT_EQ(controls::MakeUiFont(&window, 10, controls::kFontWeightBold, false).weight(), QFont::Bold);
}

TEST_F(DrawingHelpers, MissingButtonFaceFallsBackToASansSerifOfTheSameWidth)
{
    QString sans = QStringLiteral("Sans Serif");
    // The last substitute installed wins, because the loop keeps overwriting; QFontInfo then turns
    // it into the family Qt actually resolves, which is what a missing face should also resolve
    // to.
    for (const char* substitute : {"Arial", "Arimo", "Liberation Sans"})
        if (QFontDatabase::hasFamily(QString::fromLatin1(substitute)))
            sans = QString::fromLatin1(substitute);
    QFont generic(sans);
    generic.setStyleHint(QFont::SansSerif);
    sans = QFontInfo(generic).family();
    const QFont missing = controls::MakeButtonFont(QStringLiteral("No Such Face Anywhere"), 11);
    EXPECT_EQ(QFontInfo(missing).family(), sans);
    // The fallback keeps the requested point size exactly.
    EXPECT_DOUBLE_EQ(missing.pointSizeF(), 11.0);
    const QFont installed = controls::MakeButtonFont(QStringLiteral("DejaVu Serif"), 8);
    // The installed-face check only runs where DejaVu Serif exists, so the test still passes on
    // machines without it.
    if (QFontDatabase::hasFamily(QStringLiteral("DejaVu Serif"))) {
        EXPECT_EQ(QFontInfo(installed).family(), QStringLiteral("DejaVu Serif"));
    }
}

// Every picture the windows name, at the size the layouts depend on.
TEST_F(DrawingHelpers, EveryNamedPictureLoadsAtItsSize)
{
    struct Case { int id; int w; int h; };
    const Case cases[] = {
        {235, 16, 16},  {303, 16, 16},  {328, 24, 24},   {50049, 18, 18}, {50050, 109, 43}, {50055, 230, 44},
        {289, 93, 21},  {109, 16, 16},  {257, 16, 16},   {110, 16, 16},   {233, 16, 16},    {276, 16, 16},
        {313, 32, 32},  {112, 32, 32},  {111, 32, 32},   {113, 32, 32},   {311, 104, 26},   {310, 104, 26},
        {312, 104, 26}, {327, 104, 26}, {315, 383, 99},  {314, 383, 99},  {316, 383, 99},   {325, 383, 99},
        {324, 383, 99}, {326, 383, 99}, {121, 16, 16},   {122, 16, 16},   {123, 16, 16},    {124, 16, 16},
        {1055, 16, 16}, {299, 16, 16},  {102, 64, 64},
    };
    for (const Case c : cases) {
        CGdiPlusBitmapResource image;
        ASSERT_TRUE(image.LoadFromResource(c.id, "PNG")) << c.id;
        EXPECT_EQ(image.Width(), c.w) << c.id;
        EXPECT_EQ(image.Height(), c.h) << c.id;
        QFile file(ResourcePath(c.id, "PNG"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The buffer must hold the file's bytes unchanged, not a re-encoded copy of the decoded
        // image.
        EXPECT_EQ(image.Buffer(), file.readAll()) << c.id;
    }
}

TEST_F(DrawingHelpers, ResourceThatIsNotAPngLeavesTheObjectEmpty)
{
    CGdiPlusBitmapResource image;
    // This first load succeeds with the default type, so the failing loads below must also clear
    // an image that is already there.
    ASSERT_TRUE(image.LoadFromResource(235));
    EXPECT_FALSE(image.LoadFromResource(4242, "PNG"));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_TRUE(image.Buffer().isEmpty());
    EXPECT_FALSE(image.LoadFromResource(327, "AVI"));
    EXPECT_TRUE(image.IsEmpty());
    // An id of 0x10000 + 235 resolves to the same path as 235.
    EXPECT_EQ(ResourcePath(0x10000 + 235, "PNG"), QStringLiteral(":/png/235.png"));
}

TEST_F(DrawingHelpers, LoadingAgainReplacesImageAndBuffer)
{
    CGdiPlusBitmapResource image;
    ASSERT_TRUE(image.LoadFromResource(235));
    const QByteArray first = image.Buffer();
    ASSERT_TRUE(image.LoadFromResource(50055));
    // A second load replaces both the bytes and the decoded size, here 230 wide instead of 16.
    EXPECT_NE(image.Buffer(), first);
    EXPECT_EQ(image.Width(), 230);
}

TEST_F(DrawingHelpers, RepairAnimationPlaysAsAMovie)
{
    QMovie movie(controls::AnimationResourcePath(327));
    ASSERT_TRUE(movie.isValid());
    EXPECT_GT(movie.frameCount(), 1);
    ASSERT_TRUE(movie.jumpToFrame(0));
    const QImage first = movie.currentImage();
    ASSERT_TRUE(movie.jumpToNextFrame());
    // Two frames that differ show the animation really moves rather than repeating one picture.
    EXPECT_NE(movie.currentImage(), first);
}

TEST_F(DrawingHelpers, GrownBufferKeepsEarlierDrawingAndLandsWhole)
{
    QImage target(100, 50, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    {
        CBufferDC dc(target, QRect(0, 0, 40, 20));
        dc.Painter().fillRect(QRect(0, 0, 40, 20), Qt::red);
        dc.SaveDC();
        dc.Painter().setPen(Qt::green);
        dc.SetBoundsRect(QRect(0, 0, 30, 40));  // lower than wide: kept
        EXPECT_EQ(dc.BufferRect(), QRect(0, 0, 40, 20));
        EXPECT_FALSE(dc.BufferReplaced());
        // Growing to 80x30 swaps in a new buffer that still holds the red fill and keeps the
        // painter state, so the pen is still green.
        dc.SetBoundsRect(QRect(0, 0, 80, 30));
        EXPECT_TRUE(dc.BufferReplaced());
        EXPECT_EQ(dc.Buffer().size(), QSize(80, 30));
        EXPECT_EQ(dc.Painter().pen().color(), QColor(Qt::green));
        // The blue square covers 70–74 by 25–29, so target pixel (72, 27) lies inside it.
        dc.Painter().fillRect(QRect(70, 25, 5, 5), Qt::blue);
        // RestoreDC returns to the state saved before the pen turned green.
        dc.RestoreDC();
        EXPECT_NE(dc.Painter().pen().color(), QColor(Qt::green));
        // Nothing reaches the target before the end of the paint.
        EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::white));
    }
    EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(72, 27), QColor(Qt::blue));
    // (90, 45) lies outside the grown 80x30 buffer, so the copy never touches it.
    EXPECT_EQ(target.pixelColor(90, 45), QColor(Qt::white));
}

}  // namespace
