// The wizard in a real window: the xcb platform on an X server without a
// screen (Xvfb), whose fonts are resolved and hinted as on a desktop, unlike
// the offscreen pictures. A damaged corpus file is repaired to the save page
// and saved through it and Qt's own save dialog; on the way every tip is
// checked as the tips bar and its popup show it, the dialog's columns as it
// lists a document, and the pages are photographed from the X server.
#include "FileDialogCheck.h"
#include "PopupWatcher.h"
#include "WizardFixture.h"

#include "controls/TipsBarCheck.h"

#include "app/LanguageStore.h"
#include "controls/ControlId.h"
#include "controls/TipsDlg.h"
#include "controls/XCmdBtn.h"
#include "controls/AboutDlg.h"
#include "app/Quorvel.h"
#include "job/DamagedFile.h"
#include "ui/RepairPage.h"
#include "ui/SavePage.h"
#include "ui/WizardIds.h"

#include <QDir>
#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace testsupport;
using namespace wizard;

namespace {

// Xvfb on a display number it picks itself, reported on a pipe once it
// accepts clients, so nothing waits by the clock. It ends with this process.
struct XServer {
    std::string display;  // ":N"; empty when there is none
    std::string problem;  // why, for the skip message
};

XServer StartXvfb()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return {{}, "Xvfb is not installed (scripts/setup installs the xvfb package)"};
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return {{}, "no pipe for Xvfb"};
    const std::string path = program.toStdString();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        dup2(ready[1], 3);  // dup2 clears close-on-exec on the copy
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl(path.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (child < 0) {
        close(ready[0]);
        return {{}, "Xvfb could not be started"};
    }
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty())
        return {{}, "Xvfb started but reported no display"};
    return {":" + number, {}};
}

const XServer& Server()
{
    static const XServer server = StartXvfb();
    return server;
}

// A document the save dialog lists beside the target.
constexpr const char* kListed = "Repaired report 14-12-2024, 7-42-5.docx";

// Fewer than the languages' five: the steps below are the same in each, the
// fonts and texts of all five are checked by the tips test itself.
constexpr int kPictureLanguages[] = {0, 2};

class WizardWindow : public WizardFixture {
public:
    // Before the fixture makes the application: its platform is chosen then.
    static void SetUpTestSuite()
    {
        if (Server().display.empty())
            return;
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", QByteArray::fromStdString(Server().display));
    }

protected:
    void SetUp() override
    {
        if (Server().display.empty())
            GTEST_SKIP() << Server().problem;
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        for (const char* language : {"French", "Italian", "Spanish"})
            std::filesystem::copy_file(std::filesystem::path(QUORVEL_BIN_DIR) / "Lang" / (std::string(language) + ".INI"),
                                       program.folder.path() / "Lang" / (std::string(language) + ".INI"));
        ASSERT_TRUE(PumpUntil([&] { return frame.windowHandle() && frame.windowHandle()->isExposed(); }));
    }
    void TearDown() override { SelectLanguage(0); }

    // What the X server shows of the window, not Qt's own rendering of it.
    void SaveWindowPicture(const char* name)
    {
        for (QWidget* child : frame.findChildren<QWidget*>())
            child->repaint();
        frame.repaint();
        QCoreApplication::processEvents();
        const QRect place = frame.geometry();
        const QPixmap shot = frame.screen()->grabWindow(0, place.x(), place.y(), place.width(), place.height());
        ASSERT_EQ(shot.size(), frame.size());
        QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
        const QString file = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }

    // Every shipped tip in every language after that language's caption, as
    // the page's tips bar draws it, in both looks; then the popup a click on
    // the bar opens.
    void CheckEveryTip()
    {
        CXCmdBtn* bar = frame.Page()->Button(kTipsBar);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        const QString shownTip = bar->m_strDescription;
        const bool look = bar->m_bModernLook;
        ASSERT_GE(ShippedTips().size(), 5u);
        for (const std::string language : kLanguageNames) {
            const QString caption = ShippedTipsCaption(language);
            for (const QString& tip : ShippedTips(language))
                for (const bool modern : {true, false}) {
                    SCOPED_TRACE(language + (modern ? " modern: " : " old: ") + tip.toStdString());
                    bar->m_bModernLook = modern;
                    bar->SetCaption(caption);
                    bar->SetDescription(tip);
                    ExpectTipOnOneLine(*bar, caption, tip);
                }
        }
        bar->m_bModernLook = look;
        bar->SetCaption(QString::fromStdString(LoadLangText("IDS_TIPS")));
        bar->SetDescription(shownTip);
        bar->repaint();

        for (const std::string language : kLanguageNames) {
            for (const QString& tip : ShippedTips(language)) {
                SCOPED_TRACE(language + " popup: " + tip.toStdString());
                g_strCurrentTip = tip;
                QTest::mouseClick(bar, Qt::LeftButton);
                CTipsDlg* popup = frame.TipPopup();
                ASSERT_NE(popup, nullptr);
                ASSERT_TRUE(PumpUntil([&] { return popup->isVisible(); }));
                ExpectWholeTipInPopup(*popup, tip);
                popup->close();
            }
        }
        g_strCurrentTip = shownTip;
    }

    void CheckSummaryFits()
    {
        auto* line = dynamic_cast<QLabel*>(controls::FindChildById(*frame.Page(), kSummaryText));
        ASSERT_NE(line, nullptr);
        ASSERT_FALSE(line->text().isEmpty());
        EXPECT_LE(line->heightForWidth(line->width()), line->height()) << line->text().toStdString();
    }
};

TEST_F(WizardWindow, RepairsACorpusFileAndSavesItThroughTheSavePage)
{
    QUORVEL_REQUIRE_CORPUS();
    const auto corpusFile = CorpusDir() / "damaged-upstream" / "poi_truncated62886.docx";
    ASSERT_TRUE(std::filesystem::exists(corpusFile)) << corpusFile;
    // Beside the documents the save dialog lists: the page offers the
    // damaged file's folder for the copy.
    const auto damaged = files.path() / corpusFile.filename();
    std::filesystem::copy_file(corpusFile, damaged);
    const std::vector<std::uint8_t> before = ReadFileBytes(damaged);
    WriteFileBytes(files.path() / kListed, std::vector<std::uint8_t>(265'123, 0x41));
    for (const int language : kPictureLanguages) {
        const std::string suffix = language == 0 ? "" : "-de";
        frame.Page()->OnCommand(kFirstLanguage + language);
        ASSERT_EQ(app::ReadLanguageIndex(), language);
        ASSERT_EQ(frame.PageId(), kFileSelectionPage);
        SaveWindowPicture(("wizard-x11-1-file-selection" + suffix).c_str());

        gate.reachedGate = false;
        gate.Hold();
        dialogAnswer = QString::fromStdString(damaged.string());
        frame.Page()->OnCommand(kBrowseButton);
        frame.Page()->OnCommand(kRepairButton);
        ASSERT_EQ(frame.PageId(), kRepairPage);
        ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate; }));
        dynamic_cast<CRepairPage*>(frame.Page())->OnTimer();
        SaveWindowPicture(("wizard-x11-2-repair" + suffix).c_str());
        // What the engine tells the page at the end of the job.
        ResultSummary summary;
        summary.method = RecoveryMethod::SalvagedParts;
        summary.content.words = 3740;
        summary.content.tables = 4;
        summary.content.pictures = 2;
        summary.content.text = u"The report, as far as it came back.\r";
        summary.completeness = 0.8;
        GetSelectionValues().summary = summary;
        gate.Release();
        ASSERT_TRUE(WaitForJobEndOn(kSavePage));
        ASSERT_TRUE(messages.empty()) << MessageTexts().front();

        CheckEveryTip();
        CheckSummaryFits();
        SaveWindowPicture(("wizard-x11-3-save" + suffix).c_str());

        // Browse shows Qt's own save dialog (no desktop offers one here),
        // which lists a document beside the target with its size, type and
        // date whole, and takes the target's name.
        const auto target = files.path() / ("saved" + suffix + ".docx");
        auto& page = *dynamic_cast<CSavePage*>(frame.Page());
        std::vector<ShownRow> rows;
        {
            const ScratchDir settings;
            const FreshDialogSettings fresh(settings.path());
            const QString folder = QDir::currentPath();
            QDir::setCurrent(QString::fromStdString(files.path().string()));  // where the dialog opens
            const FileDialogHandler fixtureDialogs = SetFileDialogHandler({});
            PopupWatcher watcher([&](QWidget& popup) {
                auto* dialog = qobject_cast<QFileDialog*>(&popup);
                if (!dialog) {
                    ADD_FAILURE() << "not the save dialog";
                    popup.close();
                    return;
                }
                rows.push_back(ReadShownRow(*dialog, kListed, [this](const std::function<bool()>& done) {
                    return PumpUntil(done);
                }));
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!name) {
                    ADD_FAILURE() << "the save dialog has no name box";
                    dialog->reject();
                    return;
                }
                // Typed letter by letter, the name would race the dialog's
                // completion of it from the folder's files ("saved" becomes
                // the first round's "saved.docx" as it is typed).
                name->setText(QString::fromStdString(target.filename().string()));
                static_cast<QDialog*>(dialog)->accept();  // as the Save button does
            });
            QTest::mouseClick(page.Button(kBrowseButton), Qt::LeftButton);
            SetFileDialogHandler(fixtureDialogs);
            QDir::setCurrent(folder);
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].texts.size(), 3) << "the document is listed";
        EXPECT_TRUE(rows[0].missing.isEmpty()) << rows[0].missing.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(page.TargetBox()->text().toStdString(), target.string());
        QTest::mouseClick(page.Button(kSaveButton), Qt::LeftButton);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_SAVE_COMPLETED")});
        EXPECT_EQ(ReadFileBytes(target), resultBytes);
        ASSERT_TRUE(PumpUntil([&] { return frame.PageId() == kFileSelectionPage; }));
        messages.clear();
    }
    EXPECT_EQ(ReadFileBytes(damaged), before) << "the damaged file is never written";
}

// Key presses as the X server delivers them: to the window with the focus.
void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

int FocusId()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? controls::ControlId(*focus) : 0;
}

TEST_F(WizardWindow, EveryPageIsReachableAndUsableFromTheKeyboardAlone)
{
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // The first page: Tab goes round every control, with the focus shown.
    ASSERT_EQ(FocusId(), kPathBox);
    std::vector<int> round;
    for (int i = 0; i < 6; ++i) {
        Type(Qt::Key_Tab);
        round.push_back(FocusId());
    }
    EXPECT_EQ(round, (std::vector<int>{kBrowseButton, kRepairButton, kHelpMenuButton, kFaqButton, kTipsBar, kPathBox}));
    Type(Qt::Key_Tab);
    auto* browse = dynamic_cast<CXCmdBtn*>(QApplication::focusWidget());
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->CurrentImageId(), kSmallHot) << "the focused button shows it";
    SaveWindowPicture("wizard-x11-1-keyboard-focus");
    Type(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(FocusId(), kPathBox);

    // A path typed into the box, and Return repairs it.
    const auto damaged = MakeDamagedPackage("typed.docx");
    gate.Hold();
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(damaged.string()));
    Type(Qt::Key_Return);
    ASSERT_EQ(frame.PageId(), kRepairPage);
    ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate; }));
    ASSERT_EQ(FocusId(), kCancelButton);
    // Escape is Cancel; No lets the repair go on.
    answers = {controls::MessageResult::No};
    Type(Qt::Key_Escape);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_WORD16")});
    gate.Release();
    ASSERT_TRUE(WaitForJobEndOn(kSavePage));

    // The save page: Save has the focus, the place is filled in, Return saves.
    ASSERT_TRUE(PumpUntil([&] { return FocusId() == kSaveButton; }));
    round.clear();
    for (int i = 0; i < 9; ++i) {
        Type(Qt::Key_Tab);
        round.push_back(FocusId());
    }
    EXPECT_EQ(round, (std::vector<int>{kTargetBox, kFormatBox, kBrowseButton, kStartButton, kHelpMenuButton, kFaqButton,
                                       kTipsBar, kSaveButton, kTargetBox}))
        << "Preview has no text to show here and is left out";
    // The format from the keyboard: the list takes the arrow keys.
    Type(Qt::Key_Tab);
    ASSERT_EQ(FocusId(), kFormatBox);
    Type(Qt::Key_Down);
    auto& page = *dynamic_cast<CSavePage*>(frame.Page());
    EXPECT_EQ(page.Format(), "odt");
    Type(Qt::Key_Up);
    EXPECT_EQ(page.Format(), "docx");
    Type(Qt::Key_Tab, Qt::ShiftModifier);
    Type(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(FocusId(), kSaveButton);
    const auto target = page.TargetPath();
    EXPECT_EQ(target.parent_path(), files.path());
    Type(Qt::Key_Return);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{Text("IDS_WORD16"), Text("IDS_SAVE_COMPLETED")}));
    EXPECT_EQ(ReadFileBytes(target), resultBytes);
    ASSERT_TRUE(PumpUntil([&] { return frame.PageId() == kFileSelectionPage; }));
    EXPECT_EQ(FocusId(), kPathBox);
}

TEST_F(WizardWindow, TheWindowCarriesTheLaunchersClassOpensCentredAndCentresItsDialogs)
{
    // WM_CLASS as the X server holds it, instance and class both named by
    // the launcher entry's StartupWMClass.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(frame.winId()), QStringLiteral("WM_CLASS")});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        ADD_FAILURE() << "xprop could not be run (scripts/setup installs x11-utils)";
    else
        EXPECT_EQ(xprop.readAllStandardOutput().trimmed().toStdString(),
                  std::string("WM_CLASS(STRING) = \"") + CQuorvel::kWindowClass + "\", \"" + CQuorvel::kWindowClass + "\"");

    QWidget window;
    window.resize(frame.size());
    CentreOnStartScreen(window);
    window.show();
    ASSERT_TRUE(PumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const QPoint centre = window.screen()->availableGeometry().center();
    EXPECT_LE((window.geometry().center() - centre).manhattanLength(), 2);
    window.hide();

    frame.move(120, 90);
    ASSERT_TRUE(PumpUntil([&] { return frame.pos() == QPoint(120, 90); }));
    CAboutDlg about(frame.Page());
    about.show();
    ASSERT_TRUE(PumpUntil([&] { return about.windowHandle() && about.windowHandle()->isExposed(); }));
    EXPECT_LE((about.frameGeometry().center() - frame.frameGeometry().center()).manhattanLength(), 2);
    about.close();
}

}  // namespace
