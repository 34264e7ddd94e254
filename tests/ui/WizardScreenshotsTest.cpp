// Pictures of what the wizard shows besides its pages, as a person sees it:
// the help menu open, the real message boxes of a job's ends and of the
// pages' rules, the repair page mid-job, the save page with what came back
// and with the preview of the recovered text open, and the save dialog with
// its suggested name, in English and German. Each picture is taken of the real
// window while the program's own loop shows it, and what it shows is
// checked against the language file.
#include "PopupWatcher.h"
#include "WizardFixture.h"

#include "app/LanguageStore.h"
#include "controls/ControlId.h"
#include "controls/ShellOpen.h"
#include "controls/XCmdBtn.h"
#include "job/DamagedFile.h"
#include "job/WorkFiles.h"
#include "ui/BaseWndStep.h"
#include "ui/PageCommands.h"
#include "ui/PreviewDialog.h"
#include "ui/RepairPage.h"
#include "ui/SavePage.h"
#include "ui/WizardIds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPainter>

#include <deque>
#include <string>

using namespace testsupport;
using namespace wizard;

namespace {

// Pairs the index added to kFirstLanguage with the suffix added to each picture's name, so one
// test body makes a set of pictures per language.
struct Language {
    int index;
    const char* suffix;  // of the pictures' names
};
// Index 0 is English and keeps the bare names; index 2 is German, as the help menu's language list
// also orders it, and its pictures end in "-de".
constexpr Language kLanguages[] = {{0, ""}, {2, "-de"}};

// Maps a real box's icon onto controls::MessageIcon, so boxes caught by the watcher can be checked
// by ExpectBox just like requests recorded by the fixture's handler; Critical becomes Error.
controls::MessageIcon IconOf(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information: return controls::MessageIcon::Information;
    case QMessageBox::Warning: return controls::MessageIcon::Warning;
    case QMessageBox::Critical: return controls::MessageIcon::Error;
    case QMessageBox::Question: return controls::MessageIcon::Question;
    // NoIcon, and any value not listed, falls through to the shared None return below.
    case QMessageBox::NoIcon: break;
    }
    return controls::MessageIcon::None;
}

// The window with a plain title strip carrying its caption, which a desktop
// would draw around it.
QPixmap WithTitle(QWidget& window)
{
    // grab draws only the widget's own content, with no frame or title, which is why the strip is
    // painted around it.
    const QPixmap content = window.grab();
    constexpr int kTitle = 26;
    // One grey pixel of border on the left, right and bottom, plus a 26-pixel strip on top: a
    // 400x300 window gives a 402x327 picture, with its content drawn at (1, 26).
    QPixmap shot(content.width() + 2, content.height() + kTitle + 1);
    shot.fill(QColor(160, 160, 160));
    QPainter painter(&shot);
    painter.fillRect(QRect(1, 1, content.width(), kTitle - 1), QColor(222, 222, 222));
    painter.setPen(Qt::black);
    painter.setFont(window.font());
    // The caption sits 10 pixels in from the left and is centred vertically in the strip.
    painter.drawText(QRect(10, 1, content.width() - 20, kTitle - 1), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawPixmap(1, kTitle, content);
    return shot;
}

void SavePicture(const QPixmap& picture, const std::string& name)
{
    // mkpath also makes missing parent folders and succeeds when the folder already exists; the
    // macro must be a string literal, since it is joined with "/%1.png" at compile time.
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/%1.png").arg(QString::fromStdString(name));
    // A picture that cannot be written fails the test but does not stop it.
    EXPECT_TRUE(picture.save(file)) << file.toStdString();
}

// What the real file dialog showed, read before the watcher rejects it.
struct SeenDialog {
    QString fileName;  // as the name box shows it
    QString defaultSuffix;
    QStringList nameFilters;
};

class Screenshots : public WizardFixture {
protected:
    // The watcher hands each popup to OnPopup, which records it, takes its picture and answers it.
    Screenshots() : m_watcher([this](QWidget& popup) { OnPopup(popup); })
    {
        // With the handler cleared, the program shows real QMessageBox windows, and those are what
        // the pictures are taken of.
        controls::SetMessageBoxHandler({});  // the real boxes, answered by the watcher
    }
    // The language choice is stored where app::ReadLanguageIndex reads it, so going back to index
    // 0 keeps it from carrying into the next test.
    ~Screenshots() override { SelectLanguage(0); }

    void UseLanguage(const Language& language)
    {
        frame.Page()->OnCommand(kFirstLanguage + language.index);
        // An ASSERT inside a helper returns only from the helper; the calling test goes on.
        ASSERT_EQ(app::ReadLanguageIndex(), language.index);
    }
    std::string Name(const char* what, const Language& language) const { return what + std::string(language.suffix); }
    CRepairPage* RepairPage() const { return dynamic_cast<CRepairPage*>(frame.Page()); }
    // Chooses a damaged package and presses Repair; the engine waits at its gate.
    void StartHeldJob(const char* name)
    {
        // The tests run this twice on one fixture, once per language; without the reset the second
        // PumpUntil would return at once on the first job's flag.
        gate.reachedGate = false;
        gate.Hold();
        dialogAnswer = QString::fromStdString(MakeDamagedPackage(name).string());
        frame.Page()->OnCommand(kBrowseButton);
        frame.Page()->OnCommand(kRepairButton);
        // Returns once the engine waits at its gate, so the repair page is up and the job is still
        // running.
        ASSERT_TRUE(PumpUntil([&] { return gate.reachedGate; }));
    }
    // Checks the index-th recorded box; the ASSERT keeps the later lines from reading past the end
    // of messages.
    void ExpectBox(std::size_t index, const std::string& text, const std::string& caption, controls::MessageIcon icon,
                   controls::MessageButtons buttons = controls::MessageButtons::Ok) const
    {
        ASSERT_LT(index, messages.size()) << text;
        EXPECT_EQ(messages[index].text.toStdString(), text);
        EXPECT_EQ(messages[index].caption.toStdString(), caption) << text;
        EXPECT_EQ(messages[index].icon, icon) << text;
        EXPECT_EQ(messages[index].buttons, buttons) << text;
    }

    // Browse on the save page, answered without the real dialog.
    void ChooseTarget(CSavePage& page, const std::filesystem::path& target)
    {
        // The handler holds target by reference, which is safe only because it is removed right
        // after Browse; clearing it also brings back the real dialog for later presses.
        wizard::SetFileDialogHandler([&](const FileDialogRequest&) { return QString::fromStdString(target.string()); });
        page.OnCommand(kBrowseButton);
        wizard::SetFileDialogHandler({});
        ASSERT_EQ(page.TargetBox()->text().toStdString(), target.string());
    }

    // NextShot takes names from the front; tests fill this before acting and check it is empty
    // afterwards, which proves each planned popup appeared.
    std::deque<std::string> shots;  // names of the next popups' pictures, in order
    std::vector<QStringList> menus;  // the item texts of each menu shown
    std::vector<SeenDialog> fileDialogs;
    std::vector<std::pair<QString, QString>> previews;  // title and text of each preview shown
    // Left empty for boxes that have no Yes button.
    QString yesCaption;  // of the last box asked

private:
    // An unplanned popup still gets a picture under a fixed name and is still answered, so the
    // program's loop does not stall.
    std::string NextShot()
    {
        if (shots.empty()) {
            ADD_FAILURE() << "a popup no picture was planned for";
            return "unexpected-popup";
        }
        std::string name = shots.front();
        shots.pop_front();
        return name;
    }

    // The order of the checks matters: QMessageBox, QFileDialog and the preview are all dialogs,
    // so the generic QDialog branch has to come last. Popups of any other type are ignored.
    void OnPopup(QWidget& popup)
    {
        if (auto* box = qobject_cast<QMessageBox*>(&popup)) {
            // Only the presence of a Yes button decides the buttons recorded; every other box is
            // recorded as Ok.
            const bool yesNo = box->button(QMessageBox::Yes) != nullptr;
            yesCaption = yesNo ? box->button(QMessageBox::Yes)->text() : QString();
            messages.push_back({box->parentWidget(), box->text(), box->windowTitle(), IconOf(box->icon()),
                                yesNo ? controls::MessageButtons::YesNo : controls::MessageButtons::Ok});
            SavePicture(WithTitle(*box), NextShot());
            // Answers are taken in order, and an empty queue answers Ok.
            const auto answer = answers.empty() ? controls::MessageResult::Ok : answers.front();
            if (!answers.empty())
                answers.pop_front();
            const auto button = answer == controls::MessageResult::Yes ? QMessageBox::Yes
                                : answer == controls::MessageResult::No ? QMessageBox::No
                                                                        : QMessageBox::Ok;
            // If the box lacks the chosen button, for example Yes on an Ok box, it is rejected
            // instead.
            if (QAbstractButton* pressed = box->button(button))
                pressed->click();
            else
                box->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(&popup)) {
            // The name box is found by its object name; if none is found the recorded name stays
            // empty, and the check on the suggested name fails.
            const auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            fileDialogs.push_back({nameBox ? nameBox->text() : QString(), dialog->defaultSuffix(),
                                   dialog->nameFilters()});
            SavePicture(WithTitle(*dialog), NextShot());
            // Rejected, the dialog returns no path, so the save page's target box stays empty.
            dialog->reject();
        } else if (auto* menu = qobject_cast<QMenu*>(&popup)) {
            QStringList items;
            for (QAction* action : menu->actions()) {
                items << action->text();
                // Every plain item must have an icon; items that open a submenu are exempt.
                if (!action->menu() && action->icon().isNull())
                    ADD_FAILURE() << action->text().toStdString() << " has no picture";
            }
            menus.push_back(items);
            SavePicture(MenuOverFrame(*menu), NextShot());
            // Closing the menu here ends it as soon as its picture is taken.
            menu->close();
        } else if (auto* preview = dynamic_cast<CPreviewDialog*>(&popup)) {
            previews.push_back({preview->windowTitle(), preview->TextView()->toPlainText()});
            SavePicture(DialogOverFrame(*preview), NextShot());
            preview->reject();
        } else if (auto* other = qobject_cast<QDialog*>(&popup)) {
            ADD_FAILURE() << "an unexpected dialog: " << other->windowTitle().toStdString();
            other->reject();
        }
    }

    // A dialog as a desktop places it, centred over the window, which
    // shows beneath it.
    QPixmap DialogOverFrame(QDialog& dialog)
    {
        // Black at alpha 60 dims the window beneath. The dialog is centred with integer division:
        // a 600-wide window and a 302-wide dialog picture put it at x 149.
        QPixmap shot = frame.grab();
        const QPixmap window = WithTitle(dialog);
        QPainter painter(&shot);
        painter.fillRect(shot.rect(), QColor(0, 0, 0, 60));
        painter.drawPixmap((shot.width() - window.width()) / 2, (shot.height() - window.height()) / 2, window);
        return shot;
    }

    // The menu where the program opens it, at the help button's lower left
    // corner, over the window; the screen of the tests is narrower than the
    // window, so the menu's own place there is not the one a desktop gives.
    QPixmap MenuOverFrame(QMenu& menu)
    {
        const CXCmdBtn* help = frame.Page()->Button(kHelpMenuButton);
        // If the page has no help button, the menu is drawn at the window's top left corner.
        const QPoint at = help ? help->mapTo(&frame, QPoint(0, help->height())) : QPoint();
        const QRect window = frame.rect();
        // The canvas is the union of the window and the menu's rectangle, so a menu hanging past
        // the window's edge enlarges the picture; subtracting canvas.topLeft keeps both in place
        // even if the canvas starts left of or above the window.
        const QRect canvas = window.united(QRect(at, menu.size()));
        QPixmap shot(canvas.size());
        shot.fill(QColor(90, 90, 90));  // the desktop beyond the window
        QPainter painter(&shot);
        painter.drawPixmap(window.topLeft() - canvas.topLeft(), frame.grab());
        painter.drawPixmap(at - canvas.topLeft(), menu.grab());
        return shot;
    }

    // Declared last, it is destroyed first, before the queues its callback fills.
    PopupWatcher m_watcher;
};

TEST_F(Screenshots, HelpMenuOpenOverThePage)
{
    for (const auto& language : kLanguages) {
        UseLanguage(language);
        menus.clear();
        shots = {Name("wizard-help-menu", language)};
        frame.Page()->OnCommand(kHelpMenuButton);
        // Exactly one menu must have appeared, and the emptied shots below confirm that its
        // picture was taken.
        ASSERT_EQ(menus.size(), 1u);
        // The menu speaks the page's language.
        QStringList expected;
        // The expected item texts, in menu order, are read from the language file of the active
        // language.
        for (const char* key : {"IDS_MENU_LANGUAGE", "IDS_MENU_HELP", "IDS_MENU_SUPPORT", "IDS_MENU_UPDATE",
                                "IDS_MENU_ABOUT"})
            expected << QString::fromStdString(Text(key));
        EXPECT_EQ(menus[0], expected);
        EXPECT_TRUE(shots.empty());
    }
}

TEST_F(Screenshots, RepairMidJobThenTheCancelQuestionAndTheCancelledMessage)
{
    for (const auto& language : kLanguages) {
        UseLanguage(language);
        messages.clear();
        StartHeldJob("letter.docx");
        CRepairPage* page = RepairPage();
        ASSERT_NE(page, nullptr);
        // The timer pushes the engine's reported 30 onto the bar; the expected value uses integer
        // division, so it rounds down.
        RepairPage()->OnTimer();
        // The engine's 30 % of its share of the bar.
        EXPECT_EQ(page->ProgressBar()->value(), 30 * RepairProgress::kEngineShare / 100);
        SaveScreenshot(frame, Name("wizard-2-repair", language).c_str());

        // Two pictures are queued: the question now, and the cancelled message that appears when
        // the released job ends.
        shots = {Name("message-cancel-question", language), Name("message-cancelled-IDS_WORD8", language)};
        answers = {controls::MessageResult::Yes};
        page->OnCommand(kCancelButton);
        ExpectBox(0, Text("IDS_WORD16"), Text("IDS_CONFIRM"), controls::MessageIcon::Question,
                  controls::MessageButtons::YesNo);
        // The buttons speak the question's language.
        const bool germanQt = QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                            + QStringLiteral("/qtbase_de.qm"));
        EXPECT_EQ(yesCaption, language.index == 2 && germanQt ? QStringLiteral("&Ja") : QStringLiteral("&Yes"));
        // The box's parent widget is recorded as its owner, and it must be the repair page.
        EXPECT_EQ(messages[0].owner, page);
        gate.Release();
        ASSERT_TRUE(WaitForJobEndOn(kFileSelectionPage));
        ExpectBox(1, Text("IDS_WORD8"), Text("IDS_INFORMATION"), controls::MessageIcon::Information);
        EXPECT_EQ(messages.size(), 2u);
    }
}

TEST_F(Screenshots, TheJobsOtherEndsAndTheRulesBeforeARepair)
{
    constexpr std::uint64_t MiB = 1'048'576;
    for (const auto& language : kLanguages) {
        UseLanguage(language);
        messages.clear();
        // The first page drives the input rules that are checked here before any job starts.
        auto& first = *dynamic_cast<CBaseWndStep*>(frame.Page());

        shots = {Name("message-no-file-IDS_WORD5", language)};
        // Repair with no file chosen.
        first.OnCommand(kRepairButton);
        ExpectBox(0, Text("IDS_WORD5"), Text("IDS_INFORMATION"), controls::MessageIcon::Information);

        shots = {Name("message-cannot-open-IDS_WORD13", language)};
        // A path the test never creates, so the file cannot be opened.
        first.ChooseFile(QString::fromStdString((files.path() / "gone.doc").string()));
        first.OnCommand(kRepairButton);
        ExpectBox(1, Text("IDS_WORD13"), Text("IDS_INFORMATION"), controls::MessageIcon::Information);

        shots = {Name("message-low-space-to-repair", language)};
        first.ChooseFile(QString::fromStdString(MakeDamagedPackage("big.docx").string()));
        freeBytes = 50 * MiB;
        first.OnCommand(kRepairButton);
        // The message is the language file's text with the amount appended to it.
        ExpectBox(2, Text("IDS_LOWDIKSPACE_TO_REPAIR") + " 1 MB", Text("IDS_INFORMATION"),
                  controls::MessageIcon::Information);
        // 2^40 bytes, so no later step in the loop runs into the space check.
        freeBytes = std::uint64_t(1) << 40;

        // A job the engine cannot finish.
        engineSucceeds = false;
        shots = {Name("message-cannot-repair-IDS_WORD9", language)};
        StartHeldJob("memo.docx");
        gate.Release();
        ASSERT_TRUE(WaitForJobEndOn(kFileSelectionPage));
        ExpectBox(3, Text("IDS_WORD9"), Text("IDS_INFORMATION"), controls::MessageIcon::Information);
        // Exactly four boxes in this language, one for each case.
        EXPECT_EQ(messages.size(), 4u);
        engineSucceeds = true;
    }
}

TEST_F(Screenshots, SavePageWithTheSuggestedNameAndItsMessages)
{
    wizard::SetFileDialogHandler({});  // the real save dialog, closed by the watcher
    for (const auto& language : kLanguages) {
        UseLanguage(language);
        messages.clear();
        fileDialogs.clear();
        // The title and extension feed the suggested name and the filter checked below.
        GetSelectionValues().outputExtension = "docx";
        GetSelectionValues().sourceTitle = "report";
        const auto result = work.path() / std::string(workfiles::kRepairedPackage);
        // The save page needs a repaired file in the work folder to save.
        WriteFileBytes(result, resultBytes);
        frame.ShowStep(kShowSave);
        ASSERT_EQ(frame.PageId(), kSavePage);
        auto& page = *dynamic_cast<CSavePage*>(frame.Page());
        SaveScreenshot(frame, Name("wizard-3-save", language).c_str());

        shots = {Name("dialog-save-suggested-name", language)};
        page.OnCommand(kBrowseButton);
        ASSERT_EQ(fileDialogs.size(), 1u);
        EXPECT_EQ(fileDialogs[0].fileName, QStringLiteral("Repaired report 14-12-2024, 7-42-5"));
        EXPECT_EQ(fileDialogs[0].defaultSuffix, QStringLiteral("docx"));
        EXPECT_EQ(fileDialogs[0].nameFilters,
                  QStringList{QStringLiteral("Microsoft Word Document File (*.docx) (*.docx)")});
        // The watcher rejected the dialog, so nothing was filled in.
        EXPECT_TRUE(page.TargetBox()->text().isEmpty());  // cancelled

        shots = {Name("message-no-target-IDS_WORD6", language)};
        page.OnCommand(kSaveButton);
        ExpectBox(0, Text("IDS_WORD6"), Text("IDS_INFORMATION"), controls::MessageIcon::Information);

        const auto target = files.path() / "saved.docx";
        ChooseTarget(page, target);
        SaveScreenshot(frame, Name("wizard-3-save-target", language).c_str());
        shots = {Name("message-low-space-to-save", language)};
        // One byte less than the result needs: a 1000-byte result with 999 bytes free triggers the
        // low-space box.
        freeBytes = resultBytes.size() - 1;
        page.OnCommand(kSaveButton);
        ExpectBox(1, Text("IDS_LOWDIKSPACE_TO_SAVE"), Text("IDS_INFORMATION"), controls::MessageIcon::Information);

        shots = {Name("message-saved", language)};
        freeBytes = std::uint64_t(1) << 40;
        ChooseTarget(page, target);
        frame.Page()->OnCommand(kSaveButton);
        ExpectBox(2, Text("IDS_SAVE_COMPLETED"), Text("IDS_INFORMATION"), controls::MessageIcon::Information);
        EXPECT_EQ(ReadFileBytes(target), resultBytes);
        // A successful save returns to the first page, where the next language's UseLanguage sends
        // its command.
        EXPECT_EQ(frame.PageId(), kFileSelectionPage);
        // Removed so the next language's save writes a new file and the byte check compares that
        // write.
        std::filesystem::remove(target);
    }
}

TEST_F(Screenshots, SavePageWithWhatCameBackAndThePreviewOpen)
{
    struct Case {
        Language language;
        const char* line;
        const char* title;
    };
    const Case cases[] = {
        {kLanguages[0], "What came back — words: about 3,740, tables: 4, pictures: 2. "
                        "About 92 % of what the damaged file says it held came back.", "Recovered text"},
        {kLanguages[1], "Wiederhergestellt – Wörter: etwa 3.740, Tabellen: 4, Bilder: 2. "
                        "Etwa 92 % dessen, was die beschädigte Datei nach eigener Angabe enthielt, sind wieder da.",
         "Wiederhergestellter Text"},
    };
    // Paragraphs end in \r; the final check shows PreviewText turns at least the first one into a
    // line break.
    const std::u16string text =
        u"Quarterly report\rSales rose in every region but the north, where two shops closed in March.\r"
        u"The new catalogue reached 4,200 customers.\r\x0C"
        u"Outlook\rThe second half starts with the summer range.\r";
    for (const Case& c : cases) {
        UseLanguage(c.language);
        previews.clear();
        GetSelectionValues().outputExtension = "docx";
        GetSelectionValues().sourceTitle = "report";
        ResultSummary summary;
        summary.method = RecoveryMethod::SalvagedParts;
        summary.content.words = 3740;
        summary.content.paragraphs = 5;
        summary.content.tables = 4;
        summary.content.pictures = 2;
        summary.content.text = text;
        // Shown on the page as "About 92 %".
        summary.completeness = 0.92;
        GetSelectionValues().summary = summary;
        WriteFileBytes(work.path() / std::string(workfiles::kRepairedPackage), resultBytes);
        frame.ShowStep(kShowSave);
        ASSERT_EQ(frame.PageId(), kSavePage);
        auto& page = *dynamic_cast<CSavePage*>(frame.Page());
        // The summary label is found by its control id among the page's children.
        const auto* line = dynamic_cast<QLabel*>(controls::FindChildById(page, kSummaryText));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text().toStdString(), c.line);
        SaveScreenshot(frame, Name("wizard-3-save-summary", c.language).c_str());

        shots = {Name("wizard-3-save-preview", c.language)};
        page.OnCommand(kPreviewButton);
        // The preview may appear after OnCommand returns, so the loop is pumped until the watcher
        // has both taken its picture and recorded it.
        ASSERT_TRUE(PumpUntil([&] { return shots.empty() && previews.size() == 1; }));
        EXPECT_EQ(previews[0].first.toStdString(), c.title);
        EXPECT_EQ(previews[0].second, PreviewText(text));
        EXPECT_TRUE(previews[0].second.startsWith(QStringLiteral("Quarterly report\nSales rose")));
    }
}

// Every way of showing help is switched off and the shell reports no association, so the error box
// with the launch error's text must appear. It runs in the first language only, with a name that
// has no suffix.
TEST_F(Screenshots, HelpThatCannotBeOpenedShowsTheTablesMessage)
{
    chmViewer = false;
    webBrowser = false;
    browserStarts = false;
    shellAnswer = [](const QString&) { return controls::kShellNoAssociation; };
    shots = {"message-help-cannot-open"};
    frame.Page()->OnCommand(kHelp);
    ExpectBox(0, LaunchErrorText(controls::kShellNoAssociation)->toStdString(), Text("IDS_RUNNING3"),
              controls::MessageIcon::Error);
}

}  // namespace

namespace {

// The menu and its language submenu open beside it, over the window.
QPixmap LanguageMenuOverFrame(QWidget& frame, QMenu& menu, QMenu& languages)
{
    const QPixmap window = frame.grab();
    const QPixmap main = menu.grab();
    const QPixmap sub = languages.grab();
    // Placed 20 pixels from the right edge with room for both menus, and 21 pixels down; the
    // submenu overlaps the menu by 2 pixels. With a 700-wide window, a 200-wide menu and a
    // 150-wide submenu, the menu starts at x 330 and the submenu at x 528.
    const QPoint at(frame.width() - main.width() - sub.width() - 20, 21);
    const QPoint subAt = at + QPoint(main.width() - 2, 0);
    // The picture grows past the window only where the menus reach beyond its right or bottom
    // edge.
    QPixmap shot(window.size().expandedTo(QSize(subAt.x() + sub.width(), at.y() + std::max(main.height(), sub.height()))));
    shot.fill(QColor(90, 90, 90));
    QPainter painter(&shot);
    painter.drawPixmap(0, 0, window);
    painter.drawPixmap(at, main);
    painter.drawPixmap(subAt, sub);
    return shot;
}

// Same fixture and watcher, under a separate suite name.
class NewStates : public Screenshots {};

TEST_F(NewStates, CancellingTheLeaveAndCloseQuestionsAndTheLanguageMenu)
{
    for (const auto& language : kLanguages) {
        UseLanguage(language);
        messages.clear();

        // The help menu with the five languages, the page's marked.
        const auto menu = BuildHelpMenu(language.index);
        // The first item of the help menu carries the language submenu.
        QMenu* languages = menu->actions().constFirst()->menu();
        ASSERT_NE(languages, nullptr);
        QStringList names;
        for (QAction* item : languages->actions()) {
            names << item->text();
            // Only the item whose data equals kFirstLanguage plus the page's index is checked.
            EXPECT_EQ(item->isChecked(), item->data().toInt() == kFirstLanguage + language.index) << item->text().toStdString();
        }
        EXPECT_EQ(names, (QStringList{QStringLiteral("English"), QStringLiteral("Français"), QStringLiteral("Deutsch"),
                                      QStringLiteral("Italiano"), QStringLiteral("Español")}));
        SavePicture(LanguageMenuOverFrame(frame, *menu, *languages), Name("wizard-help-menu-language", language));

        // Cancel confirmed: the page says so at once.
        StartHeldJob("letter.docx");
        shots = {Name("message-close-repairing", language)};
        answers = {controls::MessageResult::No};
        // No keeps both the window and the job; this is box 0 in this language.
        EXPECT_FALSE(frame.close());
        ExpectBox(0, Text("IDS_CLOSE_REPAIRING"), Text("IDS_CONFIRM"), controls::MessageIcon::Question,
                  controls::MessageButtons::YesNo);
        shots = {Name("message-cancel-question", language)};
        answers = {controls::MessageResult::Yes};
        // Yes marks the page as cancelling at once; the cancelled message comes later, when the
        // released job ends.
        RepairPage()->OnCommand(kCancelButton);
        ASSERT_TRUE(RepairPage()->IsCancelling());
        SaveScreenshot(frame, Name("wizard-2-repair-cancelling", language).c_str());
        shots = {Name("message-cancelled-IDS_WORD8", language)};
        gate.Release();
        ASSERT_TRUE(WaitForJobEndOn(kFileSelectionPage));

        // A result not saved yet: the back arrow asks.
        WriteFileBytes(work.path() / std::string(workfiles::kRepairedPackage), resultBytes);
        frame.ShowStep(kShowSave);
        shots = {Name("message-leave-unsaved", language)};
        answers = {controls::MessageResult::No};
        frame.Page()->OnCommand(kStartButton);
        // Index 3, because the close question, the cancel question and the cancelled message came
        // first in this language.
        ExpectBox(3, Text("IDS_LEAVE_UNSAVED"), Text("IDS_CONFIRM"), controls::MessageIcon::Question,
                  controls::MessageButtons::YesNo);
        EXPECT_EQ(frame.PageId(), kSavePage);
        answers = {controls::MessageResult::Yes};
        // The box after Yes is saved under the same name, so its picture replaces the one taken
        // after No.
        shots = {Name("message-leave-unsaved", language)};
        frame.Page()->OnCommand(kStartButton);
        EXPECT_EQ(frame.PageId(), kFileSelectionPage);
        EXPECT_TRUE(shots.empty());
    }
}

}  // namespace
