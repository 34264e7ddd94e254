/*
 * Checks the tip of the day from parsing to screen. ChooseTip and ParseTipPosition turn a tips
 * file and a stored position into a tip and the position to store next. SelectTipOfTheDay reads
 * the tips file beside the language files, writes the next position to the settings file and fills
 * the bar and g_strCurrentTip. ShowTipInChosenLanguage translates by position after a language
 * switch, and CTipsDlg shows g_strCurrentTip in a popup sized by TipPopupHeight and placed at its
 * owner's bottom right. Each fixture uses its own scratch program folder, so settings written by
 * one test never reach another.
 */
#include "GuiTestApp.h"
#include "ProgramFolderFixture.h"
#include "TipsBarCheck.h"

#include "controls/ControlId.h"
#include "controls/TipOfTheDay.h"
#include "controls/TipsDlg.h"
#include "controls/XCmdBtn.h"

#include <QTest>

#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using controls::ChooseTip;

// Six non-empty lines with a blank line and a CRLF ending in between; the cases below never show
// the sixth.
constexpr const char* kFiveTips = "one\ntwo\r\n\nthree\nfour\nfive\nsix\n";

TEST(TipChoice, PositionCountsNonEmptyLinesOnly)
{
    struct Case {
        const char* file;
        int position;
        const char* tip;
        std::optional<int> next;
    };
    // A position counts only non-empty lines, with or without CR. Positions 0–3 give that tip and
    // the next position up, and 4 gives the fifth and wraps to 0. A position outside 0–4 gives the
    // fifth with no next position, and a position past the lines that exist gives an empty tip.
    const Case cases[] = {
        {"first\n\nsecond\nthird\n", 1, "second", 2},
        {"first\r\n\r\nsecond\r\nthird\r\n", 1, "second", 2},
        {kFiveTips, 0, "one", 1},
        {kFiveTips, 4, "five", 0},
        {kFiveTips, 7, "five", std::nullopt},
        {kFiveTips, -1, "five", std::nullopt},
        {"one\ntwo\nthree", 2, "three", 3},
        {"one\ntwo\nthree\n", 3, "", std::nullopt},
        {"", 0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.file);
        const auto choice = ChooseTip(in, c.position);
        EXPECT_EQ(choice.tip, QString::fromLatin1(c.tip)) << c.position << " in " << c.file;
        EXPECT_EQ(choice.nextPosition, c.next) << c.position << " in " << c.file;
    }
}

TEST(TipChoice, StoredPositionIsTheDecimalNumber)
{
    // Text that is not a number reads as 0; a leading minus is kept, so -1 reaches ChooseTip
    // unchanged.
    EXPECT_EQ(controls::ParseTipPosition(""), 0);
    EXPECT_EQ(controls::ParseTipPosition("abc"), 0);
    EXPECT_EQ(controls::ParseTipPosition("3"), 3);
    EXPECT_EQ(controls::ParseTipPosition("12"), 12);
    EXPECT_EQ(controls::ParseTipPosition("-1"), -1);
}

TEST(TipChoice, EightBitLinesKeepTheirLetters)
{
    std::istringstream utf8("Caf\xC3\xA9\n");
    EXPECT_EQ(ChooseTip(utf8, 0).tip, QStringLiteral("Café"));
    std::istringstream latin("Caf\xE9\n");
    // The same letter comes back whether the line is UTF-8 or a single Latin-1 byte.
    EXPECT_EQ(ChooseTip(latin, 0).tip, QStringLiteral("Café"));
}

class TipOfTheDay : public ::testing::Test {
protected:
    void SetUp() override
    {
        program.Write("Lang/English.INI", "[Quorvel]\nIDS_TIPS=Tip of the day\n");
        // A known earlier value shows whether a call left the shared tip alone.
        g_strCurrentTip = QStringLiteral("earlier tip");
        bar.Create(QString(), controls::WS_CHILD | controls::WS_VISIBLE, QRect(506, 480, 344, 16), &page, 343);
    }
    std::string StoredPosition() const { return ReadSetting("IDS_TIPS"); }

    testsupport::GuiAppFirst app;
    testsupport::ProgramFolderFixture program;
    QWidget page;
    CXCmdBtn bar;
};

TEST_F(TipOfTheDay, ShowsTheStoredTipAndAdvances)
{
    program.Write("Tips.Txt", "A first tip\r\n\r\nA second tip\r\nA third tip\r\n");
    program.Write("Settings.INI", "[Quorvel]\nIDS_TIPS=1\n");
    ASSERT_TRUE(SelectTipOfTheDay(bar));
    EXPECT_EQ(bar.m_strCaption, QStringLiteral("Tip of the day"));
    EXPECT_EQ(bar.m_strDescription, QStringLiteral("A second tip"));
    EXPECT_EQ(g_strCurrentTip, QStringLiteral("A second tip"));
    // Position 1 shows the second non-empty line, and 2 is stored for the next call.
    EXPECT_EQ(StoredPosition(), "2");
}

TEST_F(TipOfTheDay, FifthTipWrapsToTheFirst)
{
    program.Write("Tips.Txt", kFiveTips);
    program.Write("Settings.INI", "[Quorvel]\nIDS_TIPS=4\n");
    ASSERT_TRUE(SelectTipOfTheDay(bar));
    EXPECT_EQ(bar.m_strDescription, QStringLiteral("five"));
    // The fifth tip stores 0, so the next call starts again at the first.
    EXPECT_EQ(StoredPosition(), "0");
    ASSERT_TRUE(SelectTipOfTheDay(bar));
    EXPECT_EQ(bar.m_strDescription, QStringLiteral("one"));
    EXPECT_EQ(StoredPosition(), "1");
}

TEST_F(TipOfTheDay, MissingSettingStartsAtTheFirstTip)
{
    program.Write("Tips.Txt", kFiveTips);
    ASSERT_TRUE(SelectTipOfTheDay(bar));
    EXPECT_EQ(bar.m_strDescription, QStringLiteral("one"));
    EXPECT_EQ(StoredPosition(), "1");
}

TEST_F(TipOfTheDay, PositionOutsideTheTipsShowsTheFifthAndStays)
{
    program.Write("Tips.Txt", kFiveTips);
    program.Write("Settings.INI", "[Quorvel]\nIDS_TIPS=12\n");
    ASSERT_TRUE(SelectTipOfTheDay(bar));
    EXPECT_EQ(bar.m_strDescription, QStringLiteral("five"));
    // No next position means nothing is written, so 12 stays in the settings file.
    EXPECT_EQ(StoredPosition(), "12");
}

TEST_F(TipOfTheDay, TooFewTipsGiveAnEmptyTipAndKeepThePosition)
{
    program.Write("Tips.Txt", "one\ntwo\n");
    program.Write("Settings.INI", "[Quorvel]\nIDS_TIPS=3\n");
    ASSERT_TRUE(SelectTipOfTheDay(bar));
    EXPECT_TRUE(bar.m_strDescription.isEmpty());
    EXPECT_TRUE(g_strCurrentTip.isEmpty());
    EXPECT_EQ(StoredPosition(), "3");
}

TEST_F(TipOfTheDay, WithoutTheFileTheBarIsHiddenAndNothingChanges)
{
    // The page is shown first; a child of a hidden page would read as hidden anyway and prove
    // nothing.
    page.show();
    program.Write("Settings.INI", "[Quorvel]\nIDS_TIPS=2\n");
    EXPECT_FALSE(SelectTipOfTheDay(bar));
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(g_strCurrentTip, QStringLiteral("earlier tip"));
    EXPECT_EQ(StoredPosition(), "2");
}

TEST_F(TipOfTheDay, FileIsFoundBesideTheProgramWhateverTheWorkingFolder)
{
    program.Write("Tips.Txt", kFiveTips);
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path("/");
    const bool found = SelectTipOfTheDay(bar);
    // The working folder is restored straight after the call, before any check can report.
    std::filesystem::current_path(before);
    EXPECT_TRUE(found);
    EXPECT_EQ(bar.m_strDescription, QStringLiteral("one"));
    // Beside the language files, wherever the settings file is kept (an
    // installed program keeps it in the user's own folder).
    EXPECT_EQ(controls::TipsFile(), program.folder.path() / "Tips.Txt");
    EXPECT_EQ(app::CurrentProgramFolder(), program.folder.path());
}

TEST(TipPopup, HeightFollowsTheTipLength)
{
    struct Case { int length; std::optional<int> height; };
    // Each 50 characters add 20 pixels, from 40 up to 100 at 150–199; the band at 200–249 jumps by
    // 40 to 140, and 300 characters or more give no height.
    const Case cases[] = {{0, 40},    {49, 40},   {50, 60},   {99, 60},   {100, 80},  {149, 80},
                          {150, 100}, {199, 100}, {200, 140}, {249, 140}, {250, 160}, {299, 160},
                          {300, std::nullopt}, {1000, std::nullopt}};
    for (const Case c : cases)
        EXPECT_EQ(controls::TipPopupHeight(c.length), c.height) << c.length;
}

class TipPopupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.setGeometry(100, 80, 888, 530);
        owner.show();
        // A value other than -1, so the test can see Create reset it.
        g_nLastHotButtonId = 343;
    }
    void TearDown() override { g_strCurrentTip.clear(); }

    testsupport::GuiAppFirst app;
    QWidget owner;
};

TEST_F(TipPopupWindow, SitsAtTheBottomRightOfItsOwner)
{
    struct Case { int length; QRect expected; };
    const QRect frame = owner.frameGeometry();
    const int right = frame.x() + frame.width();
    const int bottom = frame.y() + frame.height();
    // The popup is 503 wide with its right edge 4 pixels inside the frame and its bottom 35 above
    // it: a 50-character tip gives height 60 and y = bottom - 95. Without a height, the template's
    // size at (0, 0) is kept.
    const Case cases[] = {
        {50, QRect(right - 507, bottom - 35 - 60, 503, 60)},
        {200, QRect(right - 507, bottom - 35 - 140, 503, 140)},
        {300, QRect(0, 0, CTipsDlg::kTemplateWidth, CTipsDlg::kTemplateHeight)},
    };
    for (const Case& c : cases) {
        g_strCurrentTip = QString(c.length, QLatin1Char('t'));
        CTipsDlg popup(&owner);
        ASSERT_TRUE(popup.Create());
        EXPECT_EQ(popup.geometry(), c.expected) << c.length;
    }
}

TEST_F(TipPopupWindow, ClosesItselfAfterFiveTicks)
{
    g_strCurrentTip = QStringLiteral("Short tip");
    // Made on the heap so the test can delete it and watch the destructor reset
    // g_nLastHotButtonId.
    auto* popup = new CTipsDlg(&owner);
    ASSERT_TRUE(popup->Create());
    EXPECT_EQ(g_nLastHotButtonId, -1);
    EXPECT_TRUE(popup->TimerRunning());
    popup->show();
    // Four ticks leave it open; the fifth posts the close, which only the next event loop pass
    // carries out.
    for (int i = 0; i < 4; ++i)
        popup->OnTimer();
    QCoreApplication::processEvents();
    EXPECT_TRUE(popup->isVisible());
    popup->OnTimer();
    EXPECT_TRUE(popup->isVisible()) << "the close is posted, not immediate";
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    g_nLastHotButtonId = 1047;
    delete popup;
    EXPECT_EQ(g_nLastHotButtonId, -1);
}

TEST_F(TipPopupWindow, CloseButtonEndsIt)
{
    g_strCurrentTip = QStringLiteral("Short tip");
    CTipsDlg popup(&owner);
    ASSERT_TRUE(popup.Create());
    popup.show();
    auto* close = dynamic_cast<CXCmdBtn*>(controls::FindChildById(popup, CTipsDlg::kCloseButtonId));
    auto* icon = dynamic_cast<CXCmdBtn*>(controls::FindChildById(popup, CTipsDlg::kTipIconId));
    ASSERT_TRUE(close && icon);
    // The close button sits in the top-right corner of the 503-wide popup and the tip icon stays
    // disabled.
    EXPECT_EQ(close->geometry(), QRect(485, 0, 16, 16));
    EXPECT_EQ(icon->geometry(), QRect(10, 5, 24, 24));
    EXPECT_FALSE(icon->isEnabled());
    QTest::mouseClick(close, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup.isVisible());
}

// A click on the bar shows the whole tip: every shipped tip in every
// language, and one that
// needs more lines in the drawing font than its length promised, wrapped
// inside the popup, which stays at the owner's bottom right edge.
TEST_F(TipPopupWindow, ShowsTheWholeTipWrapped)
{
    std::vector<QString> tips;
    for (const std::string language : testsupport::kLanguageNames)
        for (const QString& tip : testsupport::ShippedTips(language))
            tips.push_back(tip);
    // Five languages with five tips each make at least 25.
    ASSERT_GE(tips.size(), 25u) << "Tips.Txt and the language files beside the tests' programs";
    // Under 100 characters, so 60 pixels by its length, but words so wide
    // that each takes a line of its own: four lines.
    tips.push_back(QString(QStringLiteral("WWWWWWWWWWWWWWWWWWWW ")).repeated(4).trimmed());
    const QRect frame = owner.frameGeometry();
    for (const QString& tip : tips) {
        g_strCurrentTip = tip;
        CTipsDlg popup(&owner);
        ASSERT_TRUE(popup.Create());
        testsupport::ExpectWholeTipInPopup(popup, tip);
        EXPECT_EQ(popup.geometry().bottom(), frame.y() + frame.height() - 35 - 1) << tip.toStdString();
        EXPECT_GE(popup.height(), *controls::TipPopupHeight(tip.size())) << tip.toStdString();
    }
}

// The bar shows the tip of the day in the chosen language, by its position
// in the tips file, and shows the same tip in the new language after a
// switch; a language without that translation shows the file's line.
TEST_F(TipOfTheDay, ShowsTheTipInTheChosenLanguage)
{
    program.Write("Tips.Txt", kFiveTips);
    program.Write("Lang/English.INI", "[Quorvel]\nIDS_TIPS=Tip of the day\nIDS_TIP2=two, in English\n");
    program.Write("Lang/French.INI", "[Quorvel]\nIDS_TIPS=Astuce du jour\n");
    program.Write("Lang/German.INI", "[Quorvel]\nIDS_TIPS=Tagestipp\nIDS_TIP2=zwei\nIDS_TIP3=drei\n");
    // Position 1 is the second tip, so IDS_TIP2 is the key each language is asked for.
    program.Write("Settings.INI", "[Quorvel]\nIDS_TIPS=1\n");
    ASSERT_TRUE(SelectTipOfTheDay(bar));
    EXPECT_EQ(bar.m_strDescription, QStringLiteral("two, in English"));
    struct Case {
        int language;
        const char* tip;
    };
    // The index order matches kLanguageNames: 2 is German, with its own IDS_TIP2; 1 is French,
    // which has none and falls back to the file's line; 0 is English.
    const Case cases[] = {{2, "zwei"}, {1, "two"}, {0, "two, in English"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SelectLanguage(c.language));
        ShowTipInChosenLanguage(bar);
        EXPECT_EQ(bar.m_strDescription.toStdString(), c.tip) << c.language;
        EXPECT_EQ(g_strCurrentTip.toStdString(), c.tip) << "the popup shows the bar's tip";
    }
    // The next tip of the day in German is the third, translated.
    ASSERT_TRUE(SelectLanguage(2));
    // The stored position is now 2, so the next tip is the third, shown in German through
    // IDS_TIP3.
    ASSERT_TRUE(SelectTipOfTheDay(bar));
    EXPECT_EQ(bar.m_strDescription, QStringLiteral("drei"));
    EXPECT_EQ(StoredPosition(), "3");
    // Switching back to English keeps the chosen language from reaching later tests.
    SelectLanguage(0);
}

// A position past the tips shows the file's last line, which no
// translation by position belongs to.
TEST_F(TipOfTheDay, ALineFoundPastItsPositionIsNotTranslated)
{
    program.Write("Tips.Txt", kFiveTips);
    program.Write("Lang/English.INI", "[Quorvel]\nIDS_TIPS=Tip of the day\nIDS_TIP5=five, in English\n");
    program.Write("Settings.INI", "[Quorvel]\nIDS_TIPS=12\n");
    ASSERT_TRUE(SelectTipOfTheDay(bar));
    // Position 12 falls back to the fifth line, but IDS_TIP5 is not used because the tip was not
    // found at its own position.
    EXPECT_EQ(bar.m_strDescription, QStringLiteral("five"));
}

// The shipped language files translate exactly the five tips of the shipped
// tips file: English word for word, the others each in its own words.
TEST(ShippedTips, EveryLanguageHasTheFiveTipsOfTheTipsFile)
{
    const auto file = testsupport::ShippedTips();
    // The shipped tips file must have exactly five non-empty lines, one for each of IDS_TIP1 to
    // IDS_TIP5.
    ASSERT_EQ(file.size(), 5u);
    for (const std::string language : testsupport::kLanguageNames) {
        for (int i = 0; i < controls::kTipCount; ++i) {
            const QString tip = testsupport::ShippedText(language, "IDS_TIP" + std::to_string(i + 1));
            EXPECT_FALSE(tip.isEmpty()) << language << " IDS_TIP" << i + 1;
            if (language == "English") {
                EXPECT_EQ(tip, file[i]) << "IDS_TIP" << i + 1;
            } else {
                // Any other language whose text equals the English line counts as untranslated.
                EXPECT_NE(tip, file[i]) << language << " IDS_TIP" << i + 1;
            }
        }
        // No language may carry a sixth tip that the tips file has no line for.
        EXPECT_TRUE(testsupport::ShippedText(language, "IDS_TIP6").isEmpty()) << language;
    }
}

}  // namespace
