// The wizard without a mouse: the keys every page answers (Return, Escape,
// F1, Ctrl+O), the order Tab takes through each page, a path typed or
// pasted into the first page's box, and a file dropped on the window.
#include "WizardFixture.h"

#include "controls/ControlId.h"
#include "controls/XCmdBtn.h"
#include "job/DamagedFile.h"
#include "job/WorkFiles.h"
#include "ui/BaseWndStep.h"
#include "ui/RepairPage.h"
#include "ui/SavePage.h"
#include "ui/WizardIds.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace testsupport;
using namespace wizard;

namespace {

// A key pressed where the focus is (keys the focused control does not use
// go on to the page).
void Press(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Only a press is sent, straight to the target rather than through focus; no release follows.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&target, &press);
}

class Keyboard : public WizardFixture {
protected:
    CBaseWndStep& FirstPage() { return *dynamic_cast<CBaseWndStep*>(frame.Page()); }
    QList<int> TabIds() const
    {
        QList<int> ids;
        // The page's Tab order as control ids, for comparing with the expected list.
        for (QWidget* control : frame.Page()->TabOrder())
            ids << controls::ControlId(*control);
        return ids;
    }
};

TEST(TypedPaths, TheBoxTakesWhatPeoplePaste)
{
    const QString home = QDir::homePath();
    // Input is trimmed, stripped of one pair of quotes, decoded from a local file URL, and has ~
    // expanded to the home folder. A web address passes unchanged, while a file URL naming another
    // host, or blank input, gives an empty path.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/data/report.doc"), QStringLiteral("/data/report.doc")},
        {QStringLiteral("  /data/report.doc \n"), QStringLiteral("/data/report.doc")},
        {QStringLiteral("'/data/my report.doc'"), QStringLiteral("/data/my report.doc")},
        {QStringLiteral("\"/data/my report.doc\""), QStringLiteral("/data/my report.doc")},
        {QStringLiteral("file:///data/my%20report.doc"), QStringLiteral("/data/my report.doc")},
        {QStringLiteral("~/letter.docx"), home + QStringLiteral("/letter.docx")},
        {QStringLiteral("https://example.org/report.doc"), QStringLiteral("https://example.org/report.doc")},
        {QStringLiteral("file://server/share/report.doc"), QString()},  // not on this machine
        {QStringLiteral("   "), QString()},
    };
    for (const auto& [typed, path] : cases)
        EXPECT_EQ(TypedPath(typed), path) << typed.toStdString();
}

TEST_F(Keyboard, TheFirstPagesKeysAndTabOrder)
{
    EXPECT_EQ(TabIds(), (QList<int>{kPathBox, kBrowseButton, kRepairButton, kHelpMenuButton, kFaqButton, kTipsBar}));
    EXPECT_FALSE(FirstPage().PathBox()->isReadOnly());
    QLineEdit& box = *FirstPage().PathBox();

    // Return with the box empty is expected to ask one box, IDS_WORD5.
    Press(box, Qt::Key_Return);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_WORD5")});
    Press(box, Qt::Key_Escape);  // nothing to go back to
    // F1 asks no box; it hands the help file to the shell through the fixture's handler.
    Press(box, Qt::Key_F1);
    EXPECT_EQ(messages.size(), 1u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("quorvel.chm"))) << opened[0].toStdString();

    Press(box, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.size(), 1u);
    // In the filter below, each entry keeps its label with its patterns appended, space-separated
    // as Qt's filter syntax reads them.
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::Open);
    // A file carved from a disk may have no extension: all files may be chosen.
    EXPECT_EQ(QtFileFilter(dialogs[0].filter),
              QStringLiteral("Microsoft Word Document File (*.doc, *.docx) (*.doc *.docx);;All files (*) (*)"));
    // The mnemonic of Browse is the one the language file marks.
    EXPECT_EQ(FirstPage().Button(kBrowseButton)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_B));
}

TEST_F(Keyboard, APathTypedIntoTheBoxIsRepairedAsIfChosen)
{
    const auto damaged = MakeDamagedPackage("typed letter.docx");
    // A leftover repaired document from an earlier selection, which a new choice is expected to
    // remove.
    const auto leftover = work.path() / std::string(workfiles::kRepairedDocument);
    WriteFileBytes(leftover, {1, 2, 3});
    GetSelectionValues().repairedPath = leftover;
    // Held, so the job stays on the repair page until the test releases it.
    gate.Hold();
    QLineEdit& box = *FirstPage().PathBox();
    // Typed as a file URL, one of the forms TypedPaths checks.
    QTest::keyClicks(&box, QUrl::fromLocalFile(QString::fromStdString(damaged.string())).toString());
    Press(box, Qt::Key_Return);
    // On failure, the first message asked, if any, is shown with it.
    ASSERT_EQ(frame.PageId(), kRepairPage) << (MessageTexts().empty() ? "" : MessageTexts().front());
    EXPECT_EQ(GetDamagedFile().path, damaged);
    EXPECT_EQ(GetSelectionValues().sourceTitle, "typed letter");
    EXPECT_EQ(GetSelectionValues().outputExtension, "docx");
    // The selection was renewed as Browse renews it.
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(dialogs.empty());

    // Escape on the repair page is its Cancel.
    ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate; }));
    // By now the worker has reached the gate, so the job is under way; its page tabs only through
    // Cancel and the shared controls.
    EXPECT_EQ(TabIds(), (QList<int>{kCancelButton, kHelpMenuButton, kFaqButton, kTipsBar}));
    // No to the cancel question: the job goes on and, once released, ends on the save page.
    answers = {controls::MessageResult::No};
    Press(*frame.Page(), Qt::Key_Escape);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_WORD16")});
    gate.Release();
    ASSERT_TRUE(WaitForJobEndOn(kSavePage));
}

TEST_F(Keyboard, ATypedPathThatIsNoFileIsRefusedAsAnUnopenableChoice)
{
    // A missing file and a folder, both refused the same way.
    for (const std::filesystem::path& typed : {files.path() / "missing.doc", files.path()}) {
        messages.clear();
        // Set directly rather than typed; only the Enter is a key.
        FirstPage().PathBox()->setText(QString::fromStdString(typed.string()));
        // Keypad Enter, sent with the keypad modifier as the keypad sends it.
        Press(*FirstPage().PathBox(), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(frame.PageId(), kFileSelectionPage) << typed;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{Text("IDS_WORD13")}) << typed;
        EXPECT_TRUE(FirstPage().PathBox()->text().isEmpty()) << typed;
    }
}

// Drags and drops as the desktop delivers them to the window.
bool DragEnter(QWidget& window, const QMimeData& data)
{
    // Built at a point inside the window; Qt constructs the event ignored, so isAccepted is true
    // only when the window's handler took the data.
    QDragEnterEvent enter(QPoint(400, 250), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    return enter.isAccepted();
}

bool Drop(QWidget& window, const QMimeData& data)
{
    QDropEvent drop(QPointF(400, 250), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

TEST_F(Keyboard, AFileDroppedOnTheFirstPageIsChosenAsIfBrowsed)
{
    const auto damaged = MakeDamagedPackage("dropped.doc");
    const auto other = MakeDamagedPackage("other.doc");
    const auto url = [](const std::filesystem::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); };
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool taken;
    };
    // More than one file, a folder or a web address is refused at both the enter and the drop; a
    // single local file is taken.
    const Case cases[] = {
        {"two files", {url(damaged), url(other)}, false},
        {"a folder", {url(files.path())}, false},
        {"a web address", {QUrl(QStringLiteral("https://example.org/a.doc"))}, false},
        {"one file", {url(damaged)}, true},
    };
    for (const auto& c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        // Enter and drop are checked separately, since a window could accept one and refuse the
        // other.
        EXPECT_EQ(DragEnter(frame, data), c.taken) << c.name;
        EXPECT_EQ(Drop(frame, data), c.taken) << c.name;
    }
    EXPECT_EQ(FirstPage().PathBox()->text().toStdString(), damaged.string());
    EXPECT_EQ(GetDamagedFile().path, damaged);
    EXPECT_EQ(GetSelectionValues().sourceTitle, "dropped");
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(frame.PageId(), kFileSelectionPage);  // chosen, not yet repaired

    // While a job runs, the window takes no file.
    gate.Hold();
    // The job starts with the gate held, so the drags below arrive while it runs.
    FirstPage().OnCommand(kRepairButton);
    ASSERT_EQ(frame.PageId(), kRepairPage);
    QMimeData data;
    data.setUrls({url(other)});
    EXPECT_FALSE(DragEnter(frame, data));
    EXPECT_FALSE(Drop(frame, data));
    // The refused drop left the choice as it was.
    EXPECT_EQ(GetDamagedFile().path, damaged);
    gate.Release();
    ASSERT_TRUE(WaitForJobEndOn(kSavePage));
    // After the job, on the save page, the window still takes no file.
    EXPECT_FALSE(DragEnter(frame, data));
}

}  // namespace
