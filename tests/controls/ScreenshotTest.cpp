// Pictures of the about box, the tip popup and the page controls, written to
// the build folder for a person to look at.
#include "GuiTestApp.h"
#include "ProgramFolderFixture.h"

#include "controls/AboutDlg.h"
#include "controls/HyperLink.h"
#include "controls/TipOfTheDay.h"
#include "controls/TipsDlg.h"
#include "controls/XCmdBtn.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Joins a file name to the screenshot folder fixed at build time.
QString ShotPath(const char* name) { return QStringLiteral(QUORVEL_SCREENSHOT_DIR "/%1").arg(QLatin1String(name)); }

// Lets the links size themselves, then takes the picture.
QImage Picture(QWidget& window)
{
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Links size themselves only at their first paint, so each one is repainted and pending events
    // run before the grab; otherwise the picture would show them at their created size.
    for (CHyperLink* link : window.findChildren<CHyperLink*>())
        link->repaint();
    QCoreApplication::processEvents();
    return window.grab().toImage();
}

// A strip of page controls on the page colours.
class PageSample : public QWidget {
public:
    PageSample()
    {
        // The strip is a fixed 888x240 so the button rectangles below land where the page places
        // them.
        setFixedSize(888, 240);
        Add(365, QRect(5, 5, 93, 21), 289, 289, 289, QString(), {}, true);
        // 8 * 4 + 16 = 48 wide, placed so its right edge ends at x = 880.
        Add(108, QRect(880 - (8 * 4 + 16), 5, 8 * 4 + 16, 16), 109, 257, 110, QStringLiteral("Help"));
        Add(348, QRect(880 - 48 - 20 - 46, 5, 46, 16), 233, 233, 233, QStringLiteral("FAQ"));
        Add(120, QRect(13, 40, 32, 32), 112, 111, 113, QString());
        Add(367, QRect(120, 90, 104, 26), 311, 310, 312, QStringLiteral("Browse…"));
        Add(371, QRect(240, 90, 104, 26), 327, 327, 327, QStringLiteral("Cancel"));
        Add(368, QRect(380, 80, 383, 99), 315, 314, 316, QStringLiteral("Repair"));
        Add(350, QRect(10, 214, 16, 16), 276, 276, 276, QString());
        // The bar gets both a caption and a description, the same pair the tip of the day fills.
        Add(343, QRect(506, 214, 344, 16), 235, 235, 235, QStringLiteral("Tip of the day"),
            QStringLiteral("Quorvel never changes the damaged file: it writes the repaired document as a new file."));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The page colour fills the whole strip, with a darker band 30 pixels high at the top and
        // at the bottom and a white panel where the larger buttons sit.
        p.fillRect(rect(), QColor(17, 115, 170));
        p.fillRect(QRect(0, 0, width(), 30), QColor(0, 98, 152));
        p.fillRect(QRect(0, height() - 30, width(), 30), QColor(0, 98, 152));
        p.fillRect(QRect(60, 75, 764, 125), Qt::white);
    }

private:
    // normal, hover and pressed are picture ids for the three states; disabled adds WS_DISABLED to
    // the style before Create.
    void Add(int id, QRect rect, int normal, int hover, int pressed, const QString& caption,
             const QString& description = {}, bool disabled = false)
    {
        auto* b = new CXCmdBtn;
        // With m_bNotifyParent set, the button reports to the strip it is created on.
        b->m_bNotifyParent = true;
        auto style = controls::WS_CHILD | controls::WS_VISIBLE | controls::BS_OWNERDRAW;
        b->Create(QString(), disabled ? style | controls::WS_DISABLED : style, rect, this, id);
        b->m_nImageNormal = normal;
        b->m_nImageHover = hover;
        b->m_nImagePressed = pressed;
        b->SetCaption(caption);
        b->SetDescription(description);
    }
};

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dialogs read their texts from the scratch program folder, so the build's English
        // file is copied there before each picture.
        program.CopyEnglish();
        QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    }
    testsupport::GuiAppFirst app;
    // Declared after app so the application exists before the folder and its language store are
    // set up.
    testsupport::ProgramFolderFixture program;
};

TEST_F(Screenshots, AboutBox)
{
    CAboutDlg about;
    const QImage shot = Picture(about);
    // The dialog has a fixed 435x190 size; the colour checks below only hold at that size.
    ASSERT_EQ(shot.size(), QSize(435, 190));
    EXPECT_TRUE(shot.save(ShotPath("about.png")));
    // The grey border and the white inside.
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(86, 86, 86));
    EXPECT_EQ(shot.pixelColor(300, 100), QColor(Qt::white));
}

TEST_F(Screenshots, TipPopup)
{
    QWidget owner;
    owner.setGeometry(40, 40, 888, 530);
    owner.show();
    // At 145 characters this tip falls in the 100–149 band, which gives the popup an 80-pixel
    // height.
    g_strCurrentTip = QStringLiteral(
        "Check the repaired document before you delete any copy of the damaged one: text, tables and pictures are "
        "rebuilt, but some formatting may differ.");
    CTipsDlg popup(&owner);
    ASSERT_TRUE(popup.Create());
    const QImage shot = Picture(popup);
    ASSERT_EQ(shot.size(), QSize(503, 80));
    EXPECT_TRUE(shot.save(ShotPath("tip-popup.png")));
    EXPECT_EQ(shot.pixelColor(250, 75), QColor(249, 251, 147));
    // The tip is global, so it is cleared to keep it out of later tests.
    g_strCurrentTip.clear();
}

TEST_F(Screenshots, PageControls)
{
    PageSample sample;
    const QImage shot = Picture(sample);
    EXPECT_TRUE(shot.save(ShotPath("page-controls.png")));
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
