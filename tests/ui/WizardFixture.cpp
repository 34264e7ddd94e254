/*
 * Builds a wizard that the test controls: a program folder with English and German texts and the
 * tips, a fixed clock and known result bytes, with the frame created and shown. Every seam the
 * wizard calls out through (message boxes, file dialogs, free space, the shell, the browser,
 * program starts and desktop handlers) is recorded into the fixture's fields and answered from
 * them. In the engines set up for each job, only the package repair works, and it pauses at the
 * gate. The destructor releases the gate and pumps until no job is in flight before it clears the
 * handlers.
 */
#include "WizardFixture.h"

#include "app/LanguageStore.h"
#include "controls/ShellOpen.h"
#include "controls/XCmdBtn.h"
#include "job/DamagedFile.h"
#include "job/JobState.h"
#include "job/WorkFiles.h"
#include "ui/RepairPageBridge.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <fstream>

namespace testsupport {

// The flag is cleared under the lock and the notification sent afterwards, so a waiter that wakes
// sees m_held false.
void GateEngine::Release()
{
    {
        std::lock_guard lock(m_lock);
        m_held = false;
    }
    m_released.notify_all();
}

void GateEngine::WaitForRelease()
{
    std::unique_lock lock(m_lock);
    reachedGate = true;
    // The predicate makes a release that came before the wait return at once, and keeps spurious
    // wakeups waiting.
    m_released.wait(lock, [this] { return !m_held; });
}

WizardFixture::WizardFixture()
{
    program.CopyEnglish();
    std::filesystem::copy_file(std::filesystem::path(QUORVEL_BIN_DIR) / "Lang" / "German.INI",
                               program.folder.path() / "Lang" / "German.INI");
    // The tips a person is shown: the pictures of the pages show them too.
    std::filesystem::copy_file(std::filesystem::path(QUORVEL_BIN_DIR) / "Tips.Txt", program.folder.path() / "Tips.Txt");
    program.Write("Settings.INI", "[Quorvel]\nIDS_LANGUAGE=0\n");
    app::InitLanguageStore(program.folder.path());
    // A fixed clock, so anything the wizard stamps with the time is the same on every run.
    clock.tm_mday = 14;
    clock.tm_mon = 11;
    clock.tm_year = 124;
    clock.tm_hour = 7;
    clock.tm_min = 42;
    clock.tm_sec = 5;
    // 3000 bytes following i * 7 + 3 cut to a byte: 3, 10, 17 and on, wrapping past 255.
    resultBytes.assign(3000, 0);
    for (std::size_t i = 0; i < resultBytes.size(); ++i)
        resultBytes[i] = static_cast<std::uint8_t>(i * 7 + 3);

    m_oldBoxes = controls::SetMessageBoxHandler([this](const controls::MessageRequest& request) {
        messages.push_back(request);
        // Queued answers are used in order, one per box; with none queued, every box gets Ok.
        if (answers.empty())
            return controls::MessageResult::Ok;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    });
    wizard::SetFileDialogHandler([this](const wizard::FileDialogRequest& request) {
        dialogs.push_back(request);
        // An unset dialogAnswer gives an empty string, which stands for a cancelled dialog.
        return dialogAnswer.value_or(QString());
    });
    wizard::SetFreeSpaceHandler([this](const std::filesystem::path& folder) {
        spaceAskedFor.push_back(folder);
        return freeBytes;
    });
    wizard::SetClockHandler([this] { return clock; });
    controls::SetShellOpenHandler([this](const QString& target) {
        opened.push_back(target);
        return shellAnswer ? shellAnswer(target) : controls::kShellOpened;
    });
    controls::SetBrowserHandler([this](const QString& address) {
        browsed.push_back(address);
        return browserStarts;
    });
    controls::SetProgramStartHandler([this](const QString& program, const QStringList& arguments, const QString& folder) {
        started.push_back({program, arguments, folder});
        return programsStart;
    });
    // Only these two types have a handler, each only while its flag is set; any other type has
    // none.
    wizard::SetDesktopHandlerQuery([this](const QString& mimeType) {
        return (chmViewer && mimeType == QLatin1String("application/vnd.ms-htmlhelp"))
               || (webBrowser && mimeType == QLatin1String("text/html"));
    });
    wizard::SetJobSetupHandler([this] {
        RepairSetup setup;
        setup.workFolder = work.path();
        const auto folder = work.path();
        // The .doc engine creates and destroys nothing, and its repair always returns false.
        setup.engines.createDocEngine = [](CEzWordAutomation*) {};
        setup.engines.repairDoc = [](ByteImage) { return false; };
        setup.engines.destroyDocEngine = [] {};
        setup.engines.repairDocx = [this, folder](CEzWordAutomation*) {
            // Reports 30 before the gate, then 85 and a lower 40 after it.
            g_repairPage.load()->SetProgress(30);
            gate.WaitForRelease();
            g_repairPage.load()->SetProgress(85);
            g_repairPage.load()->SetProgress(40);
            // The result is written only when the test wants success and g_repairRunning is
            // non-zero once the gate opens.
            if (!engineSucceeds || g_repairRunning.load() == 0)
                return false;
            WriteFileBytes(folder / std::string(workfiles::kRepairedPackage), resultBytes);
            return true;
        };
        return setup;
    });
    // Reset so that nothing chosen in an earlier test carries over.
    GetSelectionValues().Clear();
    EXPECT_TRUE(frame.Create());
    frame.show();
}

WizardFixture::~WizardFixture()
{
    // A worker still held at the gate would keep its job in flight, and the pump below would run
    // to its limit. The engines capture this, so the job must end before the handlers go and the
    // fixture's fields are destroyed.
    gate.Release();
    PumpUntil([] { return wizard::JobsInFlight() == 0; });
    frame.hide();
    controls::SetMessageBoxHandler(m_oldBoxes);
    wizard::SetFileDialogHandler({});
    wizard::SetFreeSpaceHandler({});
    wizard::SetClockHandler({});
    wizard::SetJobSetupHandler({});
    controls::SetShellOpenHandler({});
    controls::SetBrowserHandler({});
    wizard::SetDesktopHandlerQuery({});
    controls::SetProgramStartHandler({});
}

bool WizardFixture::PumpUntil(const std::function<bool()>& done)
{
    // A safety limit only: the conditions are met by events, not by time.
    QDeadlineTimer limit(60000);
    while (!done()) {
        if (limit.hasExpired()) {
            ADD_FAILURE() << "the wizard never reached the expected state";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside an event loop, processEvents alone does not run deferred deletes, so a window
        // closed with deleteLater would stay and a wait for it to go would never end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool WizardFixture::WaitForJobEndOn(int pageId)
{
    // Both must hold: the worker has ended, and the frame is on the page the job left it on.
    const bool reached = PumpUntil([&] { return wizard::JobsInFlight() == 0 && frame.PageId() == pageId; });
    if (!reached) {
        ADD_FAILURE() << "on page " << frame.PageId() << " with " << wizard::JobsInFlight() << " job(s) running";
        // On failure, every message box asked so far is listed, showing where the wizard stopped.
        for (const auto& text : MessageTexts())
            ADD_FAILURE() << "asked: " << text;
    }
    return reached;
}

std::filesystem::path WizardFixture::MakeDamagedPackage(const std::string& name)
{
    // 4000 bytes: the zip local-header signature, then 0x41 filler with no archive after it.
    std::vector<std::uint8_t> bytes(4000, 0x41);
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 3;
    bytes[3] = 4;
    const auto path = files.path() / name;
    WriteFileBytes(path, bytes);
    return path;
}

std::string WizardFixture::Text(const char* key) const { return LoadLangText(key); }

std::vector<std::string> WizardFixture::MessageTexts() const
{
    std::vector<std::string> texts;
    for (const auto& m : messages)
        texts.push_back(m.text.toStdString());
    return texts;
}

void WizardFixture::SaveScreenshot(QWidget& window, const char* name)
{
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    // Every child repaints before the grab, so the picture holds its current state.
    for (QWidget* child : window.findChildren<QWidget*>())
        child->repaint();
    QCoreApplication::processEvents();
    const QString file = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
    EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
}

}  // namespace testsupport
