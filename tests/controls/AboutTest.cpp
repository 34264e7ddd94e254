/*
 * Tests the About box, CAboutDlg, and the helpers behind it: the version text, the font height for
 * each screen DPI, how a failed shell open is handled, and where each link gets its address. The
 * AboutBox fixture writes a language file into a program-folder fixture and swaps the shell-open,
 * browser and message-box handlers for recorders. TearDown puts the previous handlers back.
 * AboutPages rewrites the language file to use help pages and adds a desktop-handler query. The
 * tests drive the dialog by key, by click or by OnCommand, then compare what was opened, browsed
 * or shown.
 */
#include "GuiTestApp.h"
#include "ProgramFolderFixture.h"

#include "controls/AboutDlg.h"
#include "controls/ControlId.h"
#include "controls/HyperLink.h"
#include "controls/MessageBox.h"
#include "controls/ProgramVersion.h"
#include "controls/ShellOpen.h"
#include "controls/XCmdBtn.h"

#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(AboutVersion, FourPartsOrTheDefault)
{
    EXPECT_EQ(controls::FormatProgramVersion(controls::FileVersion{1, 2, 3, 4}), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(controls::FormatProgramVersion(controls::FileVersion{65535, 0, 10, 7}), QStringLiteral("65535.0.10.7"));
    // With no file version, the text falls back to "2.0".
    EXPECT_EQ(controls::FormatProgramVersion(std::nullopt), QStringLiteral("2.0"));
    // The build gives the program its four-part version.
    ASSERT_TRUE(controls::ProgramFileVersion().has_value());
    // Three dots means the version string has four parts.
    EXPECT_EQ(GetProgramVersionString().count(QLatin1Char('.')), 3);
}

TEST(AboutFont, HeightKeepsThePixelSizeOnDenserScreens)
{
    struct Case { int dpiX, dpiY, height; };
    // The expected heights do not grow steadily with DPI: 126 gives -18 and 127 gives -12. Any
    // change to the height rule must keep each listed pair, including the mixed 96 by 120 case.
    const Case cases[] = {{96, 96, -13}, {97, 97, -11}, {120, 120, -13}, {125, 125, -14}, {126, 126, -18},
                          {127, 127, -12}, {144, 144, -14}, {150, 150, -15}, {96, 120, -17}, {200, 200, -28}};
    for (const Case c : cases)
        EXPECT_EQ(controls::AboutTextFontHeight(c.dpiX, c.dpiY), c.height) << c.dpiX << "x" << c.dpiY;
}

TEST(AboutLinks, ShellFailuresByResult)
{
    // Shell results fall into three groups. This group starts the browser with no message, the
    // next shows a non-empty message only, and the last does neither.
    for (int result : {0, 2, 31}) {
        const auto failure = controls::AboutLinkFailure(result);
        EXPECT_TRUE(failure.startBrowser) << result;
        EXPECT_FALSE(failure.message) << result;
    }
    for (int result : {3, 5, 8, 11, 26, 27, 28, 29, 30, 32}) {
        const auto failure = controls::AboutLinkFailure(result);
        EXPECT_FALSE(failure.startBrowser) << result;
        EXPECT_TRUE(failure.message && !failure.message->isEmpty()) << result;
    }
    // The text for result 5 is pinned word for word. The other message-giving results are only
    // required to give a non-empty text.
    EXPECT_EQ(controls::AboutLinkFailure(5).message, QStringLiteral("The operating system denied access to the specified file."));
    for (int result : {1, 4, 12, 25, 33}) {
        const auto failure = controls::AboutLinkFailure(result);
        EXPECT_FALSE(failure.startBrowser || failure.message) << result;
    }
}

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        program.Write("Lang/English.INI",
                      "[Quorvel]\nIDS_ABOUT=About Quorvel\nIDS_VERSION_TEXT=Version\nIDS_ERROR=Error\n"
                      "IDS_LICENSE_URL_TXT=Licence\nIDS_LICENSE_URL=https://example.invalid/licence\n"
                      "IDS_POLICY_URL_TXT=Privacy policy\nIDS_UNINSTALL_URL_TXT=Uninstall\n"
                      "IDS_URL_ABOUT=https://example.invalid/\n");
        // Each recorder keeps what it was asked to do. The shell recorder returns shellResult, so
        // a test can change how the shell answers between calls.
        previousShell = controls::SetShellOpenHandler([this](const QString& target) {
            opened.push_back(target);
            return shellResult;
        });
        previousBrowser = controls::SetBrowserHandler([this](const QString& address) {
            browsed.push_back(address);
            return true;
        });
        previousBoxes = controls::SetMessageBoxHandler([this](const controls::MessageRequest& request) {
            boxes.push_back(request);
            return controls::MessageResult::Ok;
        });
    }
    void TearDown() override
    {
        // Restoring the earlier handlers keeps the recorders, which capture this fixture, from
        // outliving it.
        controls::SetShellOpenHandler(previousShell);
        controls::SetBrowserHandler(previousBrowser);
        controls::SetMessageBoxHandler(previousBoxes);
    }

    testsupport::GuiAppFirst app;
    testsupport::ProgramFolderFixture program;
    // The shell succeeds by default, so opening a link leads to no browser and no message box.
    int shellResult = controls::kShellOpened;
    std::vector<QString> opened;
    std::vector<QString> browsed;
    std::vector<controls::MessageRequest> boxes;
    controls::ShellOpenHandler previousShell;
    controls::BrowserHandler previousBrowser;
    controls::MessageBoxHandler previousBoxes;
};

TEST_F(AboutBox, EscapeOkEnterAndCloseEndIt)
{
    enum class How { Escape, Enter, Ok, Close };
    // Each of the four ways must hide the dialog without showing any message box.
    for (How how : {How::Escape, How::Enter, How::Ok, How::Close}) {
        CAboutDlg about;
        about.open();
        ASSERT_TRUE(about.isVisible());
        switch (how) {
        case How::Escape: QTest::keyClick(&about, Qt::Key_Escape); break;
        case How::Enter: QTest::keyClick(&about, Qt::Key_Return); break;
        case How::Ok:
            QTest::mouseClick(controls::FindChildById(about, CAboutDlg::kOkId), Qt::LeftButton);
            break;
        case How::Close:
            QTest::mouseClick(controls::FindChildById(about, CAboutDlg::kCloseId), Qt::LeftButton);
            break;
        }
        EXPECT_FALSE(about.isVisible()) << static_cast<int>(how);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AboutBox, TextsTitleAndPlaces)
{
    CAboutDlg about;
    // The title is expected to end in a space after the language text.
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Quorvel "));
    EXPECT_EQ(about.VersionLabel(), QStringLiteral("Version"));
    EXPECT_EQ(about.VersionString(), GetProgramVersionString());
    EXPECT_EQ(about.size(), QSize(435, 190));
    struct Place { int id; QPoint at; };
    // The pixel positions of the close button, the OK button and the four links are pinned.
    for (const Place p : {Place{CAboutDlg::kCloseId, {410, 7}}, Place{CAboutDlg::kOkId, {308, 135}},
                          Place{CAboutDlg::kUninstallLinkId, {20, 99}}, Place{CAboutDlg::kLicenceLinkId, {20, 126}},
                          Place{CAboutDlg::kPolicyLinkId, {70, 126}}, Place{CAboutDlg::kAboutLinkId, {20, 151}}}) {
        QWidget* child = controls::FindChildById(about, p.id);
        ASSERT_NE(child, nullptr) << p.id;
        EXPECT_EQ(child->pos(), p.at) << p.id;
    }
    auto* licence = dynamic_cast<CHyperLink*>(controls::FindChildById(about, CAboutDlg::kLicenceLinkId));
    ASSERT_NE(licence, nullptr);
    EXPECT_EQ(licence->WindowText(), QStringLiteral("Licence"));
    EXPECT_EQ(licence->UnderlineColour(), QColor(12, 111, 173));
}

TEST_F(AboutBox, LinkOpensItsAddressFromTheLanguageFile)
{
    CAboutDlg about;
    auto* licence = controls::FindChildById(about, CAboutDlg::kLicenceLinkId);
    // Clicking the licence link and sending the about link's command both go through the shell, in
    // that order, with the addresses read from the language file.
    QTest::mouseClick(licence, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    about.OnCommand(CAboutDlg::kAboutLinkId);
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("https://example.invalid/licence"),
                                            QStringLiteral("https://example.invalid/")}));
    EXPECT_TRUE(browsed.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AboutBox, ShellFailureStartsTheBrowserOrShowsTheError)
{
    CAboutDlg about;
    // When the shell has no association, the same address goes to the browser handler instead.
    shellResult = controls::kShellNoAssociation;
    about.OnCommand(CAboutDlg::kLicenceLinkId);
    EXPECT_EQ(browsed, std::vector<QString>{QStringLiteral("https://example.invalid/licence")});
    // Result 5 shows one error box, owned by the dialog, with the caption read from IDS_ERROR.
    shellResult = 5;
    about.OnCommand(CAboutDlg::kLicenceLinkId);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes[0].icon, controls::MessageIcon::Error);
    EXPECT_EQ(boxes[0].owner, &about);
    shellResult = 4;
    // A missing address key: the shell is still asked, with an empty address.
    about.OnCommand(CAboutDlg::kPolicyLinkId);
    EXPECT_EQ(opened.back(), QString());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(browsed.size(), 1u);
}

}  // namespace

namespace {

class AboutPages : public AboutBox {
protected:
    void SetUp() override
    {
        AboutBox::SetUp();
        // The file is rewritten after the base SetUp, so these keys replace the earlier ones. The
        // licence and uninstall addresses are now paths relative to the program folder.
        program.Write("Lang/English.INI",
                      "[Quorvel]\nIDS_ERROR=Error\nIDS_LINK_FAILED=This page could not be opened.\n"
                      "IDS_LICENSE_URL_TXT=EULA\nIDS_LICENSE_URL=help/license.html\n"
                      "IDS_UNINSTALL_URL_TXT=Uninstall\nIDS_UNINSTALL_URL=help/gone.html\n"
                      "IDS_POLICY_URL_TXT=Privacy policy\nIDS_URL_ABOUT=https://example.invalid/\n");
        // The query answers webBrowser whatever it is asked, so a test can turn off the desktop's
        // program for web pages.
        previousQuery = controls::SetDesktopHandlerQuery([this](const QString&) { return webBrowser; });
    }
    void TearDown() override
    {
        controls::SetDesktopHandlerQuery(previousQuery);
        AboutBox::TearDown();
    }
    bool webBrowser = true;
    controls::DesktopHandlerQuery previousQuery;
};

TEST_F(AboutPages, LinksToPagesOfTheInstalledHelpOpenThemAndOnesNothingShowsSaySo)
{
    // The page, named relative to the program folder, as the desktop's
    // program for web pages opens it.
    const QString licence = QStringLiteral(QUORVEL_BIN_DIR "/help/license.html");
    CAboutDlg about;
    about.OnCommand(CAboutDlg::kLicenceLinkId);
    EXPECT_EQ(opened, std::vector<QString>{licence});
    EXPECT_TRUE(boxes.empty());
    // Without a program for web pages: the fallback browser.
    webBrowser = false;
    // Without one, the browser handler gets the page as a file URL instead of a plain path.
    about.OnCommand(CAboutDlg::kLicenceLinkId);
    EXPECT_EQ(browsed, std::vector<QString>{QUrl::fromLocalFile(licence).toString()});
    EXPECT_TRUE(boxes.empty());
    // A page that is not there, and a web address nothing can show.
    about.OnCommand(CAboutDlg::kUninstallLinkId);
    shellResult = controls::kShellNoAssociation;
    // With the shell lacking an association and the browser refusing, the web address also ends in
    // an error box.
    controls::SetBrowserHandler([](const QString&) { return false; });
    about.OnCommand(CAboutDlg::kAboutLinkId);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("This page could not be opened.\n" QUORVEL_BIN_DIR "/help/gone.html"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("This page could not be opened.\nhttps://example.invalid/"));
    for (const auto& box : boxes) {
        EXPECT_EQ(box.icon, controls::MessageIcon::Error);
        EXPECT_EQ(box.caption, QStringLiteral("Error"));
    }
}

// Each shipped language file is copied in as English.INI, so LoadLangText reads it. Every URL key
// must name a help page that exists under the program folder, and IDS_URL_ABOUT must hold the
// project's address.
TEST(AboutLanguageFiles, EveryLinkOfTheAboutBoxLeadsToAPageOrTheProjectsAddress)
{
    for (const char* language : {"English", "French", "German", "Italian", "Spanish"}) {
        testsupport::ProgramFolderFixture program;
        std::filesystem::copy_file(std::filesystem::path(QUORVEL_BIN_DIR) / "Lang" / (std::string(language) + ".INI"),
                                   program.folder.path() / "Lang" / "English.INI");
        for (const char* key : {"IDS_UNINSTALL_URL", "IDS_LICENSE_URL", "IDS_POLICY_URL"}) {
            const QString page = QString::fromStdString(LoadLangText(key));
            EXPECT_TRUE(controls::IsPageOfTheHelp(page)) << language << " " << key;
            EXPECT_TRUE(QFileInfo::exists(controls::PagePath(page, QStringLiteral(QUORVEL_BIN_DIR))))
                << language << " " << key << ": " << page.toStdString();
        }
        EXPECT_EQ(LoadLangText("IDS_URL_ABOUT"), "https://quorvel.org/") << language;
    }
}

}  // namespace
