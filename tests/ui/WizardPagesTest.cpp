// The rules of the pages one by one: the checks before a repair, the save
// page's name, room and copy, the frame's size and layout, the launch table.
#include "WizardFixture.h"

#include "app/LanguageStore.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/WorkFiles.h"
#include "fakes/FakeWord.h"
#include "word/EzWordAutomation.h"
#include "ui/BaseWndStep.h"
#include "ui/PageCommands.h"
#include "ui/PageFrame.h"
#include "ui/SavePage.h"
#include "ui/WizardIds.h"

#include "controls/ShellOpen.h"
#include "controls/XCmdBtn.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFileInfo>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QUrl>

#include <filesystem>
#include <set>
#include <functional>

using namespace testsupport;
using namespace wizard;

namespace {

// The repair check keeps a reserve of 100 MiB free on top of the document's own size: 10 MiB needs
// 110 MiB free, and 0.1 MiB less than that is refused. An empty file still needs the whole
// reserve, so one byte under 100 MiB fails and nothing free fails.
TEST(RepairRoom, TheReserveOf100MegabytesComesFirst)
{
    // Binary megabytes, 1024 × 1024 bytes, the unit both the reserve and the megabyte figure are
    // counted in.
    constexpr std::int64_t MiB = 1'048'576;
    struct Case {
        std::int64_t free;
        std::int64_t size;
        bool enough;
    };
    // Each pair of rows sits on either side of a boundary, so an off-by-one or a switch to decimal
    // megabytes in EnoughRoomToRepair fails one row of a pair.
    const Case cases[] = {
        {110 * MiB, 10 * MiB, true},
        {110 * MiB - MiB / 10, 10 * MiB, false},
        {100 * MiB, 0, true},
        {100 * MiB - 1, 0, false},
        {0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnoughRoomToRepair(c.free, c.size), c.enough) << c.free << " free, " << c.size << " needed";
    // The figure shown to the person fits whole megabytes rounded down plus one: 10 MiB gives 11,
    // and 0 or one byte under a MiB both give 1.
    EXPECT_EQ(MegabytesNeeded(10 * MiB), 11u);
    EXPECT_EQ(MegabytesNeeded(0), 1u);
    EXPECT_EQ(MegabytesNeeded(MiB - 1), 1u);
}

TEST(SaveNames, SuggestedNameAndFilterByResultType)
{
    // std::tm counts months from zero and years from 1900, so month 11 and year 124 are December
    // 2024 in the expected name.
    std::tm time{};
    time.tm_mday = 14;
    time.tm_mon = 11;
    time.tm_year = 124;
    time.tm_hour = 7;
    time.tm_min = 42;
    time.tm_sec = 5;
    // Day, month and year are joined by dashes, and hour, minute and second by dashes too, without
    // leading zeros: 7:42:05 appears as 7-42-5.
    EXPECT_EQ(SuggestedSaveName("report", time), QStringLiteral("Repaired report 14-12-2024, 7-42-5"));

    struct Case {
        std::string extension;
        std::string lowered;
        QString defaultExtension;
        QString filter;
    };
    // The rows run in order and share state. The "rtf" row expects the filter left by the "Doc"
    // row before it, so reordering the rows changes what that row must expect.
    const Case cases[] = {
        {"DOCX", "docx", "*.docx", "Microsoft Word Document File (*.docx) | *.docx||"},
        {"Doc", "doc", "*.doc", "Microsoft Word Document File (*.doc) | *.doc||"},
        // Unknown types keep the filter of the browse before.
        {"rtf", "rtf", "", "Microsoft Word Document File (*.doc) | *.doc||"},
    };
    // Each case is taken by value because SaveFilterFor is expected to lower its argument in
    // place. The next check compares the changed extension with the lowered form, and the const
    // table itself stays untouched.
    for (auto c : cases) {
        const auto filter = SaveFilterFor(c.extension);
        EXPECT_EQ(c.extension, c.lowered);
        EXPECT_EQ(filter.defaultExtension, c.defaultExtension) << c.lowered;
        EXPECT_EQ(filter.filter, c.filter) << c.lowered;
    }
    // QtFileFilter turns the "description | patterns||" form into Qt's form. The pattern list goes
    // into parentheses, and the semicolons between patterns become spaces.
    EXPECT_EQ(QtFileFilter("Microsoft Word Document File (*.doc, *.docx) | *.doc; *.docx||"),
              QStringLiteral("Microsoft Word Document File (*.doc, *.docx) (*.doc *.docx)"));
}

TEST(LaunchErrors, TheTableNamesOnlyItsResults)
{
    // Only a few launch results have text of their own. Any other value gives no text at all, and
    // so no message.
    EXPECT_EQ(LaunchErrorText(2), QStringLiteral("The specified file was not found."));
    EXPECT_TRUE(LaunchErrorText(31).has_value());
    EXPECT_TRUE(LaunchErrorText(32).has_value());
    // These values fall outside the table. Among them is 42, which the help cases further down
    // treat as a launch that worked.
    for (int quiet : {1, 4, 6, 7, 9, 10, 12, 25, 33, 42})
        EXPECT_FALSE(LaunchErrorText(quiet).has_value()) << quiet;
}

TEST(HelpButtons, LaidOutFromTheRightEdge)
{
    GuiApp();
    // The help button is 48 wide and ends at x = 880, five to 21 from the top. The FAQ button is
    // 46 wide and stands 20 to the left of it, or 18 when the last argument is true.
    EXPECT_EQ(HelpButtonRect(4), Ltrb(880 - 48, 5, 880, 21));
    EXPECT_EQ(FaqButtonRect(4, 3, false), Ltrb(880 - 48 - 20 - 46, 5, 880 - 48 - 20, 21));
    EXPECT_EQ(FaqButtonRect(4, 3, true), Ltrb(880 - 48 - 18 - 46, 5, 880 - 48 - 18, 21));
    // A longer help caption pushes the FAQ button left.
    EXPECT_LT(FaqButtonRect(12, 3, false).left(), FaqButtonRect(4, 3, false).left());
    // The menu's first entry is a submenu of languages. Its first item carries kFirstLanguage, and
    // each other entry carries its own command in its data. The order checked is languages, help,
    // support, update, about.
    const auto menu = BuildHelpMenu(0);
    QList<int> ids;
    for (QAction* action : menu->actions())
        if (action->menu())
            ids << action->menu()->actions().constFirst()->data().toInt();
        else
            ids << action->data().toInt();
    EXPECT_EQ(ids, (QList<int>{kFirstLanguage, kHelp, kSupport, kUpdate, kAbout}));
}

class FirstPage : public WizardFixture {
protected:
    // This holds only while the frame shows a CBaseWndStep page, as it does right after the
    // fixture builds the frame.
    CBaseWndStep& Page() { return *dynamic_cast<CBaseWndStep*>(frame.Page()); }
};

TEST_F(FirstPage, FrameIsFixedAndShowsTheFirstPage)
{
    // The frame's minimum and maximum sizes are equal, so the person cannot resize it. The page
    // fills the whole client area.
    EXPECT_EQ(frame.size(), QSize(CMainFrame::kClientWidth, CMainFrame::kClientHeight));
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    EXPECT_EQ(frame.PageId(), kFileSelectionPage);
    EXPECT_EQ(frame.Page()->geometry(), frame.rect());
    // On the first page there is nowhere to go back to, so the back arrow (kStartButton) stays
    // hidden.
    EXPECT_FALSE(Page().Button(kStartButton)->isVisible());
    // A path may be typed or pasted too.
    EXPECT_FALSE(Page().PathBox()->isReadOnly());
}

TEST_F(FirstPage, MovingTheWindowClosesTheTipPopup)
{
    frame.Page()->OnCommand(kTipsBar);
    ASSERT_NE(frame.TipPopup(), nullptr);
    EXPECT_TRUE(frame.TipPopup()->isVisible());
    // processEvents lets the move event reach the frame. Only then is the popup closed and
    // TipPopup reset to null.
    frame.move(frame.pos() + QPoint(40, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.TipPopup(), nullptr);
}

TEST_F(FirstPage, LanguageSwitchReloadsThePageTextsAndItsHeading)
{
    // kFirstLanguage plus an index selects a language from the help menu's list. Every caption and
    // the heading must be reloaded from that language's texts.
    Page().OnCommand(kFirstLanguage + 2);  // German
    const std::pair<int, const char*> captions[] = {{kBrowseButton, "IDS_BROWSE"}, {kRepairButton, "IDS_REPAIR"},
                                                     {kHelpMenuButton, "IDS_RHELP"}, {kFaqButton, "IDS_FAQ"},
                                                     {kTipsBar, "IDS_TIPS"}};
    for (const auto& [id, key] : captions)
        EXPECT_EQ(Page().Button(id)->m_strCaption.toStdString(), Text(key)) << key;
    EXPECT_EQ(Page().Heading().toStdString(), Text("IDS_CTEXT1"));
    EXPECT_EQ(Page().Button(kHelpMenuButton)->m_strCaption, QStringLiteral("Hilfe"));
    SaveScreenshot(frame, "wizard-1-file-selection-de");
    // The language goes back to index 0, the one every other test expects.
    SelectLanguage(0);
}

TEST_F(FirstPage, TheLanguageMenuSwitchesAmongAllFiveAndBack)
{
    // English and German come with the fixture's program folder. Copying these three in makes up
    // the five entries the menu is expected to list.
    for (const char* language : {"French", "Italian", "Spanish"})
        std::filesystem::copy_file(std::filesystem::path(QUORVEL_BIN_DIR) / "Lang" / (std::string(language) + ".INI"),
                                   program.folder.path() / "Lang" / (std::string(language) + ".INI"));
    std::set<std::string> headings;
    // Every other language is visited before index 0 comes last. That leaves the stored setting at
    // "0", which the final check reads.
    for (const int index : {1, 2, 3, 4, 0}) {
        SCOPED_TRACE(index);
        // The menu's item for the language, as a person chooses it.
        const auto menu = BuildHelpMenu(app::ReadLanguageIndex());
        QMenu* languages = menu->actions().constFirst()->menu();
        ASSERT_NE(languages, nullptr);
        ASSERT_EQ(languages->actions().size(), 5);
        QAction* item = languages->actions()[index];
        EXPECT_EQ(item->text(), OwnLanguageName(index));
        Page().OnCommand(item->data().toInt());
        EXPECT_EQ(app::ReadLanguageIndex(), index);
        EXPECT_EQ(Page().Heading().toStdString(), Text("IDS_CTEXT1"));
        EXPECT_EQ(Page().Button(kRepairButton)->m_strCaption.toStdString(), Text("IDS_REPAIR"));
        // Collecting the headings proves each language file gives a heading of its own: five
        // distinct headings for five languages.
        headings.insert(Text("IDS_CTEXT1"));
        // The mark moves with it, and the menu speaks the new language.
        const auto after = BuildHelpMenu(app::ReadLanguageIndex());
        EXPECT_EQ(after->actions()[1]->text().toStdString(), Text("IDS_MENU_HELP"));
        // Only the item of the language now in use is checked. Every other item is unchecked.
        for (QAction* other : after->actions().constFirst()->menu()->actions())
            EXPECT_EQ(other->isChecked(), other->data().toInt() == kFirstLanguage + index);
    }
    EXPECT_EQ(headings.size(), 5u);
    EXPECT_EQ(ReadSetting("IDS_LANGUAGE"), "0");
}

TEST_F(FirstPage, UpdateStartsTheUpdaterOfTheProgramFolderUnderTheNameItIsStartedBy)
{
    // The silent check when the window was made, then Help -> Update.
    Page().OnCommand(kUpdate);
    const QString updater = QStringLiteral(QUORVEL_BIN_DIR "/vexupdate.EXE");
    // Two starts are recorded. The first is the silent check the frame ran when it was made, and
    // the second comes from the Update command.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].program, updater);
    EXPECT_EQ(started[0].arguments,
              (QStringList{QStringLiteral("/SilentCheck"), QStringLiteral("/NoIcon"), QStringLiteral("/NoUpdateSelf")}));
    // Asked for as "vexupdate.exe": the file of that name but for its case.
    EXPECT_EQ(started[1].program, updater);
    EXPECT_EQ(started[1].arguments, QStringList{QStringLiteral("/NoUpdateSelf")});
    // The update command starts the updater in the program folder. The silent check is only
    // asserted for its program and arguments.
    EXPECT_EQ(started[1].folder, QStringLiteral(QUORVEL_BIN_DIR));
    EXPECT_TRUE(messages.empty());

    // One that cannot be started says so, as a missing one does.
    programsStart = false;
    Page().OnCommand(kUpdate);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, *LaunchErrorText(2));
    EXPECT_EQ(messages[0].caption.toStdString(), Text("IDS_RUNNING3"));
    EXPECT_EQ(messages[0].icon, controls::MessageIcon::Error);
}

TEST_F(FirstPage, FaqAndSupportOpenPagesOfTheInstalledHelpInTheLanguageShown)
{
    struct Case {
        int language;
        int command;
        const char* page;
    };
    // German has its pages under "de/". French has none of its own, so it falls back to the
    // English pages at the top of the help folder.
    const Case cases[] = {
        {0, kFaqButton, "/help/faq.html"}, {0, kSupport, "/help/support.html"},
        {2, kFaqButton, "/help/de/faq.html"}, {2, kSupport, "/help/de/support.html"},
        {1, kFaqButton, "/help/faq.html"},  // French: the English pages
    };
    for (const auto& c : cases) {
        Page().OnCommand(kFirstLanguage + c.language);
        opened.clear();
        Page().OnCommand(c.command);
        ASSERT_EQ(opened.size(), 1u) << c.page;
        EXPECT_EQ(opened[0], QStringLiteral(QUORVEL_BIN_DIR) + QLatin1String(c.page));
        // The opened path must also exist in the installed program folder, so a page that was
        // renamed or never installed fails here.
        EXPECT_TRUE(QFileInfo::exists(opened[0])) << c.page;
    }
    EXPECT_TRUE(messages.empty());
    // The settings may name pages elsewhere.
    program.Write("Settings.INI", "[Quorvel]\nIDS_LANGUAGE=0\nIDS_FAQ_URL=https://example.org/faq\n");
    opened.clear();
    Page().OnCommand(kFaqButton);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("https://example.org/faq")});
}

TEST_F(FirstPage, TheSocialLinkShowsOnlyWithAPageToGoTo)
{
    // With no social address in the settings, the link is hidden and its command opens nothing.
    EXPECT_TRUE(SocialAddress().isEmpty());
    EXPECT_FALSE(Page().Button(kSocialLink)->isVisible());
    Page().OnCommand(kSocialLink);
    EXPECT_TRUE(opened.empty());
    program.Write("Settings.INI", "[Quorvel]\nIDS_LANGUAGE=0\nIDS_SOCIAL_URL=https://example.org/quorvel\n");
    // Showing the step again builds the page anew. That makes the page read the new setting, and
    // the link appears.
    frame.ShowStep(kShowFileSelection);
    EXPECT_TRUE(Page().Button(kSocialLink)->isVisible());
    Page().OnCommand(kSocialLink);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("https://example.org/quorvel")});
}

TEST_F(FirstPage, ALinkNothingCanShowSaysSoAndOtherFailuresSpeakThroughTheTable)
{
    struct Case {
        const char* name;
        bool webBrowser;
        bool fallbackStarts;
        std::optional<std::string> message;  // the page's path follows it on a line of its own
    };
    // When the desktop cannot show the page, the fallback browser is tried next. Only when that
    // fails too does a message appear, with the page's path on the line below the text.
    const Case cases[] = {
        {"the desktop's program shows it", true, true, std::nullopt},
        {"the desktop has none: the fallback browser", false, true, std::nullopt},
        {"nothing shows it", false, false, Text("IDS_LINK_FAILED") + "\n" + FaqAddress().toStdString()},
    };
    for (const auto& c : cases) {
        messages.clear();
        browsed.clear();
        webBrowser = c.webBrowser;
        browserStarts = c.fallbackStarts;
        // The lambda captures the loop's case by reference, so it is assigned again on every pass
        // to answer for the current row.
        shellAnswer = [&](const QString&) { return c.webBrowser ? controls::kShellOpened : controls::kShellNoAssociation; };
        Page().OnCommand(kFaqButton);
        if (c.message) {
            ASSERT_EQ(MessageTexts(), std::vector<std::string>{*c.message}) << c.name;
            EXPECT_EQ(messages[0].icon, controls::MessageIcon::Error) << c.name;
            EXPECT_EQ(messages[0].caption.toStdString(), Text("IDS_RUNNING3")) << c.name;
        } else {
            EXPECT_TRUE(messages.empty()) << c.name;
        }
        // The fallback browser is asked exactly once whenever the desktop has no web program, and
        // never when it has one.
        EXPECT_EQ(browsed.size(), c.webBrowser ? 0u : 1u) << c.name;
    }
    // A web address the desktop has no program for goes to the fallback
    // browser, and is named when that fails too.
    program.Write("Settings.INI", "[Quorvel]\nIDS_LANGUAGE=0\nIDS_SUPPORT_URL=https://example.org/help\n");
    // With no association for any target, a configured support address follows the same road. The
    // failure message names the address itself rather than a local path.
    shellAnswer = [](const QString&) { return controls::kShellNoAssociation; };
    messages.clear();
    Page().OnCommand(kSupport);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_LINK_FAILED") + "\nhttps://example.org/help"});
    EXPECT_EQ(browsed.back(), QStringLiteral("https://example.org/help"));
}

TEST_F(FirstPage, HelpOpensTheHelpFileWithAViewerAndThePagesOtherwise)
{
    const QString helpFile = QStringLiteral("/quorvel.chm");
    const QString pages = QStringLiteral("/help/index.html");
    struct Case {
        const char* name;
        bool viewer;  // the desktop has a program for compiled help
        int helpFileResult;
        bool browser;  // and one for web pages
        int pagesResult;
        bool fallbackStarts;
        std::vector<QString> opened;  // endings of the targets, in order
        bool fallback;  // the fallback browser was asked for the pages
        std::optional<int> message;  // the launch table's entry shown
    };
    // Here a result of 42 counts as opened. 31 from the pages sends them to the fallback browser,
    // and 2 does not. When nothing opens, the message is the help file's result if a viewer was
    // tried. Otherwise it is the entry for 31.
    const Case cases[] = {
        {"a viewer opens the help file", true, 42, true, 42, true, {helpFile}, false, std::nullopt},
        {"without a viewer the pages open", false, 42, true, 42, true, {pages}, false, std::nullopt},
        {"a failing viewer gives way to the pages", true, 31, true, 42, true, {helpFile, pages}, false, std::nullopt},
        {"pages the desktop cannot open go to the browser", false, 42, true, 31, true, {pages}, true, std::nullopt},
        {"no program for pages: straight to the browser", false, 42, false, 42, true, {}, true, std::nullopt},
        {"nothing opens: the help file's result", true, 2, true, 31, false, {helpFile, pages}, true, 2},
        {"no program for the help file, no pages", true, 31, true, 2, true, {helpFile, pages}, false, 31},
        {"nothing opens without a viewer: the pages' result", false, 42, false, 42, false, {}, true, 31},
    };
    for (const auto& c : cases) {
        opened.clear();
        browsed.clear();
        messages.clear();
        chmViewer = c.viewer;
        webBrowser = c.browser;
        browserStarts = c.fallbackStarts;
        // The answer is chosen by the target's ending, so the help file and the pages can fail in
        // different ways within one command.
        shellAnswer = [&](const QString& target) {
            return target.endsWith(helpFile) ? c.helpFileResult : c.pagesResult;
        };
        Page().OnCommand(kHelp);
        ASSERT_EQ(opened.size(), c.opened.size()) << c.name;
        // opened records targets in the order they were tried. That order shows that the help file
        // always comes before the pages.
        for (std::size_t i = 0; i < opened.size(); ++i) {
            EXPECT_TRUE(opened[i].endsWith(c.opened[i])) << c.name << ": " << opened[i].toStdString();
            // Both live in the program folder.
            EXPECT_TRUE(opened[i].startsWith(QStringLiteral(QUORVEL_BIN_DIR))) << c.name;
        }
        if (c.fallback) {
            ASSERT_EQ(browsed.size(), 1u) << c.name;
            // The fallback gets a local file URL, not a bare path. It must point at the installed
            // pages index.
            const QUrl address(browsed[0]);
            EXPECT_TRUE(address.isLocalFile()) << c.name;
            EXPECT_TRUE(address.toLocalFile().endsWith(pages)) << c.name;
            EXPECT_TRUE(QFileInfo::exists(address.toLocalFile())) << c.name;
        } else {
            EXPECT_TRUE(browsed.empty()) << c.name;
        }
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.name;
            EXPECT_EQ(messages[0].text, *LaunchErrorText(*c.message)) << c.name;
            EXPECT_EQ(messages[0].icon, controls::MessageIcon::Error) << c.name;
        } else {
            EXPECT_TRUE(messages.empty()) << c.name;
        }
    }
}

TEST_F(FirstPage, HelpPagesFollowTheLanguageWhereTheyExistInIt)
{
    // Without a help viewer, Help always goes to the pages. This leaves only the language to
    // decide which index opens.
    chmViewer = false;
    const std::pair<int, QString> cases[] = {{0, QStringLiteral("/help/index.html")},
                                             {1, QStringLiteral("/help/index.html")},  // French: no pages of its own
                                             {2, QStringLiteral("/help/de/index.html")},
                                             {0, QStringLiteral("/help/index.html")}};
    for (const auto& [language, ending] : cases) {
        Page().OnCommand(kFirstLanguage + language);
        opened.clear();
        Page().OnCommand(kHelp);
        ASSERT_EQ(opened.size(), 1u) << language;
        EXPECT_TRUE(opened[0].endsWith(ending)) << language << ": " << opened[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(opened[0])) << opened[0].toStdString();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FirstPage, BrowseRenewsTheSelectionAndKeepsTheExtensionAsChosen)
{
    // A repaired document left over from an earlier repair sits in the work folder. Browsing for a
    // new file must delete it and forget its path.
    const auto leftover = work.path() / std::string(workfiles::kRepairedDocument);
    WriteFileBytes(leftover, {1, 2, 3});
    GetSelectionValues().repairedPath = leftover;
    dialogAnswer = QString::fromStdString((files.path() / "Report.DOCX").string());
    Page().OnCommand(kBrowseButton);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::Open);
    EXPECT_EQ(dialogs[0].filter,
              QStringLiteral("Microsoft Word Document File (*.doc, *.docx) | *.doc; *.docx|All files (*) | *||"));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(GetSelectionValues().repairedPath.empty());
    // The extension is kept exactly as the person typed it, capitals included. The title is the
    // file name without its extension.
    EXPECT_EQ(GetSelectionValues().outputExtension, "DOCX");
    EXPECT_EQ(GetSelectionValues().sourceTitle, "Report");
    EXPECT_EQ(GetDamagedFile().path, files.path() / "Report.DOCX");
    EXPECT_EQ(Page().PathBox()->text().toStdString(), (files.path() / "Report.DOCX").string());

    // Cancelling keeps the path but the title is gone.
    dialogAnswer.reset();
    Page().OnCommand(kBrowseButton);
    EXPECT_FALSE(Page().PathBox()->text().isEmpty());
    EXPECT_TRUE(GetSelectionValues().sourceTitle.empty());
}

TEST_F(FirstPage, RepairRefusesWhatCannotBeRepaired)
{
    constexpr std::uint64_t MiB = 1'048'576;
    const auto big = files.path() / "big.doc";
    // A 10 MiB file needs 110 MiB free. Offering 0.1 MiB less than that fails the check, and
    // MegabytesNeeded turns the size into the " 11 MB" at the end of the message.
    std::filesystem::resize_file(MakeDamagedPackage("big.doc"), 10 * MiB);
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> file;
        std::uint64_t free;
        std::string message;
        bool pathKept;
    };
    // Only a missing choice keeps the path box as it was, and that box is empty anyway. A deleted
    // file or too little room clears the box.
    const Case cases[] = {
        {"no file chosen", std::nullopt, 1ull << 40, Text("IDS_WORD5"), true},
        {"file deleted", files.path() / "gone.doc", 1ull << 40, Text("IDS_WORD13"), false},
        {"too little room", big, 110 * MiB - MiB / 10, Text("IDS_LOWDIKSPACE_TO_REPAIR") + " 11 MB", false},
    };
    for (const auto& c : cases) {
        messages.clear();
        Page().PathBox()->clear();
        if (c.file)
            Page().ChooseFile(QString::fromStdString(c.file->string()));
        freeBytes = c.free;
        Page().OnCommand(kRepairButton);
        EXPECT_EQ(frame.PageId(), kFileSelectionPage) << c.name;
        ASSERT_EQ(MessageTexts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(messages[0].caption.toStdString(), Text("IDS_INFORMATION")) << c.name;
        EXPECT_EQ(messages[0].icon, controls::MessageIcon::Information) << c.name;
        // The box is expected to be empty when the row clears it or when no file was chosen in the
        // first place.
        EXPECT_EQ(Page().PathBox()->text().isEmpty(), !c.pathKept || !c.file) << c.name;
    }
    // The room is asked of the file system of the work files.
    ASSERT_FALSE(spaceAskedFor.empty());
    // The free space is asked for the work folder, where the engines write, not for the folder of
    // the damaged file.
    EXPECT_EQ(spaceAskedFor.back(), work.path());
}

class SavePageTest : public WizardFixture {
protected:
    // Every save test starts on the save page. There is a docx selection titled "report", a
    // damaged file of four known bytes beside it, and a repaired package in the work folder.
    SavePageTest()
    {
        GetSelectionValues().outputExtension = "docx";
        GetSelectionValues().sourceTitle = "report";
        GetDamagedFile().SetPath(Damaged().string());
        WriteFileBytes(Damaged(), {1, 2, 3, 4});
        WriteFileBytes(Result(), resultBytes);
        frame.ShowStep(kShowSave);
    }
    std::filesystem::path Damaged() const { return files.path() / "report.docx"; }
    // Where the copy goes unless the person chooses: the suggested name
    // beside the damaged file.
    std::filesystem::path Suggested(const std::string& extension) const
    {
        return files.path() / ("Repaired report 14-12-2024, 7-42-5." + extension);
    }
    std::filesystem::path Result() const { return work.path() / std::string(workfiles::kRepairedPackage); }
    CSavePage& Page() { return *dynamic_cast<CSavePage*>(frame.Page()); }
    void Browse(const std::filesystem::path& target)
    {
        dialogAnswer = QString::fromStdString(target.string());
        Page().OnCommand(kBrowseButton);
    }
};

// Each failure leaves the repaired result untouched and the page still shown. It also empties the
// target box, so the person must choose again.
TEST_F(SavePageTest, SaveNeedsATargetAndRoomAndKeepsTheResultWhenTheCopyFails)
{
    ASSERT_EQ(frame.PageId(), kSavePage);
    EXPECT_TRUE(Page().Button(kStartButton)->isEnabled());
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> target;
        std::uint64_t free;
        std::string message;
    };
    const auto size = resultBytes.size();
    const Case cases[] = {
        {"no target", std::nullopt, 1ull << 40, Text("IDS_WORD6")},
        {"one byte too little room", files.path() / "a.docx", size - 1, Text("IDS_LOWDIKSPACE_TO_SAVE")},
        {"copy fails", files.path() / "missing" / "a.docx", 1ull << 40, ""},
    };
    for (const auto& c : cases) {
        messages.clear();
        if (c.target)
            Browse(*c.target);
        else
            Page().TargetBox()->clear();
        freeBytes = c.free;
        Page().OnCommand(kSaveButton);
        ASSERT_EQ(messages.size(), 1u) << c.name;
        if (!c.message.empty())
            EXPECT_EQ(messages[0].text.toStdString(), c.message) << c.name;
        else
            EXPECT_NE(messages[0].text.toStdString(), Text("IDS_SAVE_COMPLETED")) << c.name;
        EXPECT_TRUE(Page().TargetBox()->text().isEmpty()) << c.name;
        EXPECT_EQ(ReadFileBytes(Result()), resultBytes) << c.name;
        EXPECT_EQ(frame.PageId(), kSavePage) << c.name;
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(SavePageTest, ExactlyEnoughRoomSavesAndReplacesAnOldFile)
{
    const auto target = files.path() / "old.docx";
    WriteFileBytes(target, {9, 9, 9});
    Browse(target);
    // Free space equal to the result's size is enough. The target file already there is replaced,
    // and the result leaves the work folder.
    freeBytes = resultBytes.size();
    Page().OnCommand(kSaveButton);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_SAVE_COMPLETED")});
    EXPECT_EQ(ReadFileBytes(target), resultBytes);
    EXPECT_FALSE(std::filesystem::exists(Result()));
    EXPECT_EQ(frame.PageId(), kFileSelectionPage);
}

TEST_F(SavePageTest, CancelledDialogEmptiesTheTargetAndBackDeletesTheWorkFiles)
{
    Browse(files.path() / "a.docx");
    EXPECT_FALSE(Page().TargetBox()->text().isEmpty());
    dialogAnswer.reset();
    Page().OnCommand(kBrowseButton);
    EXPECT_TRUE(Page().TargetBox()->text().isEmpty());
    // Going back with an unsaved result asks first. Answering Yes lets the page delete the work
    // files and return to the first page.
    answers = {controls::MessageResult::Yes};
    Page().OnCommand(kStartButton);
    EXPECT_FALSE(std::filesystem::exists(Result()));
    EXPECT_EQ(frame.PageId(), kFileSelectionPage);
}

TEST_F(SavePageTest, LeavingAnUnsavedResultAsksFirstByTheBackArrowEscapeOrClosing)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    // The back arrow, the Escape key and closing the window all lead to the same question before
    // anything is thrown away.
    const Case cases[] = {
        {"the back arrow", [&] { Page().OnCommand(kStartButton); }},
        {"Escape", [&] {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&Page(), &escape);
         }},
        {"closing the window", [&] { frame.close(); }},
    };
    for (const auto& c : cases) {
        messages.clear();
        // No keeps the person on the save page. The window stays open and the result stays on
        // disk.
        answers = {controls::MessageResult::No};
        c.leave();
        ASSERT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_LEAVE_UNSAVED")}) << c.name;
        EXPECT_EQ(messages[0].buttons, controls::MessageButtons::YesNo) << c.name;
        EXPECT_EQ(messages[0].icon, controls::MessageIcon::Question) << c.name;
        EXPECT_EQ(frame.PageId(), kSavePage) << c.name;
        EXPECT_TRUE(frame.isVisible()) << c.name;
        EXPECT_EQ(ReadFileBytes(Result()), resultBytes) << c.name;
    }
    // Yes lets go of it.
    answers = {controls::MessageResult::Yes};
    // close() returns true once the person agrees to leave, and the window is hidden.
    EXPECT_TRUE(frame.close());
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(SavePageTest, ASavedResultIsLeftWithoutAQuestion)
{
    Browse(files.path() / "kept.docx");
    // A successful save clears the unsaved state. Closing afterwards needs no question.
    Page().OnCommand(kSaveButton);
    ASSERT_EQ(frame.PageId(), kFileSelectionPage);
    messages.clear();
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(messages.empty()) << MessageTexts().front();
}

TEST_F(SavePageTest, TheDestinationStartsFilledSoSaveWorksAtOnce)
{
    // The target box starts with the suggested name in the damaged file's folder, so Enter alone
    // saves.
    EXPECT_EQ(Page().TargetBox()->text().toStdString(), Suggested("docx").string());
    EXPECT_EQ(Page().Format(), "docx");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&Page(), &enter);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_SAVE_COMPLETED")});
    EXPECT_EQ(ReadFileBytes(Suggested("docx")), resultBytes);
    // Saving beside the damaged file leaves the damaged file's bytes as they were.
    EXPECT_EQ(ReadFileBytes(Damaged()), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(frame.PageId(), kFileSelectionPage);
}

TEST_F(SavePageTest, AFolderTheUserCannotWriteInGivesWayToTheDocumentsFolder)
{
    std::vector<std::filesystem::path> asked;
    // The query says no folder is writable. The fixture asks it only for the damaged file's
    // folder, and the target then moves to the documents folder with the same suggested name.
    SetWritableFolderQuery([&](const std::filesystem::path& folder) {
        asked.push_back(folder);
        return false;
    });
    frame.ShowStep(kShowSave);
    // Clearing the query right after the step is shown keeps the refusal to this one step.
    SetWritableFolderQuery({});
    ASSERT_EQ(asked, std::vector<std::filesystem::path>{files.path()});
    EXPECT_EQ(Page().TargetPath(), DocumentsFolder() / Suggested("docx").filename());
    EXPECT_FALSE(DocumentsFolder().empty());
}

TEST_F(SavePageTest, TheFormatChoiceOffersWhatTheCommandLineOffersAndNamesTheCopy)
{
    QStringList formats;
    // The formats are read from each item's data, so the list does not depend on the language of
    // the labels.
    for (int i = 0; i < Page().FormatBox()->count(); ++i)
        formats << Page().FormatBox()->itemData(i).toString();
    EXPECT_EQ(formats, (QStringList{QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("odt"),
                                    QStringLiteral("pdf"), QStringLiteral("txt")}));
    EXPECT_EQ(Page().FormatBox()->currentText().toStdString(), Text("IDS_FORMAT_DOCX"));
    for (const std::string format : {"odt", "pdf", "txt", "doc", "docx"}) {
        Page().ChooseFormat(format);
        // Choosing a format changes only the extension of the suggested target. The folder and the
        // name stay.
        EXPECT_EQ(Page().TargetPath(), Suggested(format)) << format;
    }
    // Browse offers the chosen format, and a name given with another
    // format's extension chooses that format.
    Page().ChooseFormat("odt");
    dialogAnswer = QString::fromStdString((files.path() / "copy.pdf").string());
    Page().OnCommand(kBrowseButton);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].defaultExtension, QStringLiteral("*.odt"));
    EXPECT_EQ(dialogs[0].filter.toStdString(), Text("IDS_FORMAT_ODT") + " | *.odt||");
    EXPECT_EQ(dialogs[0].folder.toStdString(), files.path().string());
    // The name chosen in the dialog decides the format. A ".pdf" name switches the choice from odt
    // to pdf.
    EXPECT_EQ(Page().Format(), "pdf");
    EXPECT_EQ(Page().TargetPath(), files.path() / "copy.pdf");
}

TEST_F(SavePageTest, AnotherFormatIsWrittenByTheOfficeAndTheResultGoesWithTheSave)
{
    // The fake office is set up for the length of this test. Any format other than the result's
    // own is written by the office.
    fakeword::FakeWord fake;
    Page().ChooseFormat("pdf");
    Page().OnCommand(kSaveButton);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_SAVE_COMPLETED")});
    // The office read the result and wrote the copy in the work folder.
    const auto documents = fake.Documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].openedFrom, Result());
    ASSERT_EQ(documents[0].savedAs.size(), 1u);
    // The office writes its copy into the work folder first. The copy is moved to the target only
    // afterwards, and the work folder ends up empty.
    EXPECT_EQ(documents[0].savedAs[0].parent_path(), work.path());
    EXPECT_EQ(documents[0].savedAs[0].extension(), ".pdf");
    // What the office wrote is the copy (the fake writes what it read).
    EXPECT_EQ(ReadFileBytes(Suggested("pdf")), resultBytes);
    EXPECT_FALSE(std::filesystem::exists(Result()));
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
    EXPECT_FALSE(fake.AnyRunning());
    // The automation is detached here, before the fake office goes out of scope at the end of the
    // test.
    ReplaceWordAutomation(nullptr);
}

TEST_F(SavePageTest, AFormatTheOfficeCannotWriteKeepsTheResultAndSaysSo)
{
    fakeword::FakeWord fake;
    // With no office installed, converting fails. The result stays for another try, and no copy is
    // left at the target.
    fake.SetInstalled(false);
    Page().ChooseFormat("odt");
    Page().OnCommand(kSaveButton);
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_CONVERT_FAILED")});
    EXPECT_EQ(messages[0].icon, controls::MessageIcon::Error);
    EXPECT_EQ(messages[0].caption.toStdString(), Text("IDS_ERROR"));
    EXPECT_EQ(ReadFileBytes(Result()), resultBytes);
    EXPECT_FALSE(std::filesystem::exists(Suggested("odt")));
    EXPECT_EQ(frame.PageId(), kSavePage);
    ReplaceWordAutomation(nullptr);
}

TEST_F(SavePageTest, TheDamagedFileIsNeverWrittenOverAndTheRefusalSaysWhy)
{
    // Choosing the damaged file itself as the target is refused as information, not as an error.
    // Neither file changes.
    Browse(Damaged());
    Page().OnCommand(kSaveButton);
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_SAVE_OVER_DAMAGED")});
    // A refusal of a choice, not an error.
    EXPECT_EQ(messages[0].icon, controls::MessageIcon::Information);
    EXPECT_EQ(messages[0].caption.toStdString(), Text("IDS_INFORMATION"));
    EXPECT_EQ(ReadFileBytes(Damaged()), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(ReadFileBytes(Result()), resultBytes);
    // A copy that fails is an error, and says so in its caption too.
    messages.clear();
    Browse(files.path() / "missing" / "a.docx");
    Page().OnCommand(kSaveButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, controls::MessageIcon::Error);
    EXPECT_EQ(messages[0].caption.toStdString(), Text("IDS_ERROR"));
}

TEST_F(SavePageTest, AFileOfTheSuggestedNameIsReplacedOnlyWhenThePersonSaysSo)
{
    // A file with the suggested name exists already. Each save asks before replacing it, and No
    // keeps both that file and the page.
    WriteFileBytes(Suggested("docx"), {7, 7});
    answers = {controls::MessageResult::No};
    Page().OnCommand(kSaveButton);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_REPLACE_EXISTING")});
    EXPECT_EQ(ReadFileBytes(Suggested("docx")), (std::vector<std::uint8_t>{7, 7}));
    EXPECT_EQ(frame.PageId(), kSavePage);
    answers = {controls::MessageResult::Yes};
    Page().OnCommand(kSaveButton);
    // The messages are not cleared between the two saves. The list holds both questions and then
    // the completion.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{Text("IDS_REPLACE_EXISTING"), Text("IDS_REPLACE_EXISTING"),
                                                        Text("IDS_SAVE_COMPLETED")}));
    EXPECT_EQ(ReadFileBytes(Suggested("docx")), resultBytes);
}

// No wizard fixture here: the test builds its own frame from a start file, so it needs only the
// GUI application set up first.
class StartFile : public ::testing::Test, public GuiAppFirst {};

TEST_F(StartFile, TheFrameShowsItsBackgroundThenRepairsTheStartFileAsIfChosen)
{
    ProgramFolderFixture program;
    program.CopyEnglish();
    std::vector<QString> asked;
    controls::MessageBoxHandler old = controls::SetMessageBoxHandler([&](const controls::MessageRequest& request) {
        asked.push_back(request.text);
        return controls::MessageResult::Ok;
    });
    {
        // A frame made with a start file shows only its background at first. It has no page, and
        // its page id is 0.
        CMainFrame frame(QStringLiteral("/nonexistent/damaged.doc"));
        ASSERT_TRUE(frame.Create());
        EXPECT_EQ(frame.Page(), nullptr);
        EXPECT_EQ(frame.PageId(), 0);
        frame.show();
        QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
        frame.grab().save(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/wizard-0-start-file.png"));
        // processEvents lets the frame act on the start file. It then treats the file as if chosen
        // and repaired, and a missing file gets IDS_WORD13, as a deleted choice does on Repair.
        QCoreApplication::processEvents();
        // The file cannot be opened: the first page says so, as after Repair.
        EXPECT_EQ(frame.PageId(), kFileSelectionPage);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].toStdString(), LoadLangText("IDS_WORD13"));
        EXPECT_EQ(GetSelectionValues().sourceTitle, "damaged");
    }
    // The old handler is restored only after the frame's block has ended, so every message the
    // frame shows still reaches this test's handler.
    controls::SetMessageBoxHandler(old);
}

}  // namespace
