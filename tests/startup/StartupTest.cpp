/*
 * Tests CQuorvel's start-up and the single-instance lock against fakes. The fakes are an office
 * application registered as Word.Application, an office process tracker, language files in a
 * program folder whose path has spaces, a private TMPDIR that holds the lock, and a message box
 * handler that records each box instead of showing it. Each test builds CQuorvel with a factory
 * that records its start file and returns a plain widget, calls InitInstance, then checks the
 * boxes shown, the window, the office calls and the lock. SetUp must point TMPDIR at the scratch
 * folder before calling PrivateTempFolder so that runtime is where the lock goes, and TearDown
 * undoes every install.
 */
#include "../controls/GuiTestApp.h"
#include "support/TestSupport.h"

#include "app/LanguageStore.h"
#include "app/Quorvel.h"
#include "app/SingleInstanceLock.h"
#include "app/StartupChecks.h"
#include "controls/MessageBox.h"
#include "job/JobState.h"
#include "platform/TempFolder.h"
#include "word/Dispatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

using controls::MessageIcon;

// The office as far as start-up sees it: it answers Visible and Version, and
// anything else would need the office process itself.
class FakeWordApplication : public IDispatchObject {
public:
    // m_calls is held by reference to the fixture's wordCalls, which outlives every fake, so calls
    // made through any instance land in one list.
    explicit FakeWordApplication(std::u16string version, std::vector<std::string>& calls)
        : m_version(std::move(version)), m_calls(calls)
    {
    }
    // Records every call name. Visible succeeds without writing a result, Version writes the
    // stored text when a result is asked for, and anything else returns E_FAIL.
    HRESULT Invoke(std::string_view name, DispatchKind, std::span<const Variant>, Variant* result) override
    {
        m_calls.emplace_back(name);
        if (name == "Visible")
            return S_OK;
        if (name == "Version") {
            if (result)
                *result = Variant::Text(m_version);
            return S_OK;
        }
        return E_FAIL;
    }

private:
    std::u16string m_version;
    std::vector<std::string>& m_calls;
};

// running is what AnyRunning reports; close requests are only counted, and Terminate does nothing.
class FakeTracker : public IOfficeProcesses {
public:
    bool running = false;
    int closeRequests = 0;
    bool AnyRunning() override { return running; }
    void RequestClose() override { ++closeRequests; }
    void Terminate() override {}
};

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    // Creates missing parent folders first, since the language files go into a Lang folder that
    // does not exist yet.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Texts that say which file they came from.
std::string LanguageFile(const std::string& tag)
{
    std::string text = "[Quorvel]\n";
    // key + 4 skips the "IDS_" prefix, so IDS_WORD3 gets the value "en WORD3" in English.INI; the
    // expected texts in the tests are built from these values.
    for (const char* key : {"IDS_WORD1", "IDS_WORD2", "IDS_WORD3", "IDS_WORD10", "IDS_WORD4", "IDS_WORD11",
                            "IDS_INFORMATION", "IDS_ICONINFORMATION", "IDS_RUNNING1", "IDS_RUNNING2", "IDS_RUNNING3",
                            "IDS_RUNNING4", "IDS_RUNNING_REPAIRING", "IDS_RUNNING_SAVING"})
        text += std::string(key) + "=" + tag + " " + (key + 4) + "\n";
    return text;
}

// A recorded box; owned says whether it had an owner window. The defaulted == compares all four
// fields.
struct Shown {
    std::string text;
    std::string caption;
    MessageIcon icon;
    bool owned;
    bool operator==(const Shown&) const = default;
};

// Lets gtest print a Shown in failure messages; owned is left out of the print.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "'" << s.text << "' / '" << s.caption << "' icon " << static_cast<int>(s.icon);
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name has spaces, so any path handling that splits on them fails here.
        program = scratch.path() / "Program Files" / "Quorvel with spaces";
        WriteText(program / "Lang" / "English.INI", LanguageFile("en"));
        WriteText(program / "Lang" / "French.INI", LanguageFile("fr"));
        WriteText(program / "Lang" / "German.INI", LanguageFile("de"));
        // A private temporary folder of the test's own: the lock lives there.
        std::filesystem::create_directories(scratch.path() / "tmp");
        if (const char* old = std::getenv("TMPDIR"))
            oldTmp = old;
        // Set before PrivateTempFolder, so the private folder, and with it the lock, is made under
        // the scratch folder; the old value is kept for TearDown.
        setenv("TMPDIR", (scratch.path() / "tmp").c_str(), 1);
        const auto temp = platform::PrivateTempFolder();
        // An ASSERT in SetUp stops the test before its body runs.
        ASSERT_TRUE(temp);
        runtime = temp.path;
        tracker = std::make_shared<FakeTracker>();
        // The fixture keeps its own shared pointer, so tests can still set running after the
        // install.
        OfficeProcesses::Install(tracker);
        // Version 16.0 by default, so start-up passes the office checks unless a test changes it.
        InstallWord(u"16.0");
        // Every box is recorded and answered Ok, with nothing shown; the old handler is kept for
        // TearDown.
        previousBoxes = controls::SetMessageBoxHandler([this](const controls::MessageRequest& request) {
            shown.push_back({request.text.toStdString(), request.caption.toStdString(), request.icon,
                             request.owner != nullptr});
            return controls::MessageResult::Ok;
        });
    }
    void TearDown() override
    {
        // Undone in turn: the box handler, the office factory that captures this fixture, the
        // tracker, any automation object left from start-up, TMPDIR, and the language store, reset
        // to the build's binary folder.
        controls::SetMessageBoxHandler(previousBoxes);
        ClassRegistry::Register("Word.Application", {});
        OfficeProcesses::Install(nullptr);
        ReleaseWordAutomation();
        if (oldTmp)
            setenv("TMPDIR", oldTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
        app::InitLanguageStore(std::filesystem::path(QUORVEL_BIN_DIR));
    }

    void InstallWord(std::u16string version)
    {
        // The first callable always answers true; the factory makes a new fake on each call, and
        // all of them record into wordCalls.
        ClassRegistry::Register("Word.Application",
                                {[] { return true; }, [this, version](DispatchPtr& out) {
                                     out = std::make_shared<FakeWordApplication>(version, wordCalls);
                                     return S_OK;
                                 }});
    }

    // Runs the start-up; the factory records the start file it was given.
    bool Start(CQuorvel& quorvel, const QStringList& arguments = {QStringLiteral("quorvel")})
    {
        // By default the arguments are only the program name, so no start file is given.
        return quorvel.InitInstance(arguments);
    }
    CQuorvel::MainWindowFactory Factory()
    {
        // Records each start file and returns a bare widget in place of the main window.
        return [this](const QString& startFile) {
            factoryCalls.push_back(startFile);
            return std::make_unique<QWidget>();
        };
    }

    testsupport::GuiAppFirst app;
    testsupport::ScratchDir scratch;
    std::filesystem::path program;
    std::filesystem::path runtime;  // the private temporary folder, where the lock lives
    // TMPDIR from before the test, or nothing when it was unset.
    std::optional<std::string> oldTmp;
    std::shared_ptr<FakeTracker> tracker;
    std::vector<std::string> wordCalls;
    std::vector<Shown> shown;
    std::vector<QString> factoryCalls;
    controls::MessageBoxHandler previousBoxes;
};

TEST_F(Startup, RefusalsShowTheirMessageAndOpenNoWindow)
{
    // Five ways start-up refuses, each of which shows exactly one box.
    enum class Setup { OfficeMissing, OldVersion, OursRunning, SecondInstance, LockUnusable };
    struct Case {
        Setup setup;
        Shown expected;
    };
    // The texts follow LanguageFile: "en WORD3" is the English value of IDS_WORD3. In every case
    // the box has no owner window.
    const Case cases[] = {
        {Setup::OfficeMissing, {"en WORD3\nen WORD10", "en INFORMATION", MessageIcon::Information, false}},
        {Setup::OldVersion, {"en WORD4\nen WORD11", "en ICONINFORMATION", MessageIcon::Information, false}},
        {Setup::OursRunning, {"en WORD1en WORD2", "en INFORMATION", MessageIcon::Information, false}},
        {Setup::SecondInstance, {"en RUNNING1\nen RUNNING2", "en RUNNING3", MessageIcon::Error, false}},
        {Setup::LockUnusable, {"en RUNNING4", "en RUNNING3", MessageIcon::Error, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.setup));
        shown.clear();
        // Only the OursRunning case reports an office process already running.
        tracker->running = c.setup == Setup::OursRunning;
        // An empty registry entry stands for an office that is not installed; OldVersion reports
        // 8.0, which WordVersionNumber reads as 8, below 9.
        if (c.setup == Setup::OfficeMissing)
            ClassRegistry::Register("Word.Application", {});
        else
            InstallWord(c.setup == Setup::OldVersion ? u"8.0" : u"16.0");
        // A lock of the test's own; only SecondInstance takes it, standing for a copy that is
        // already running.
        app::SingleInstanceLock first;
        if (c.setup == Setup::SecondInstance) {
            ASSERT_EQ(first.Acquire(runtime / "Quorvel.lock"), app::LockOutcome::Acquired);
        }
        // A folder at the lock file's path cannot be used as the lock.
        if (c.setup == Setup::LockUnusable)
            std::filesystem::create_directory(runtime / "Quorvel.lock");

        CQuorvel quorvel(Factory(), program);
        EXPECT_FALSE(Start(quorvel));
        EXPECT_EQ(shown, std::vector<Shown>{c.expected});
        EXPECT_EQ(quorvel.MainWindow(), nullptr);
        EXPECT_TRUE(factoryCalls.empty());
        // No automation object stays behind after a refusal.
        EXPECT_EQ(GetWordAutomation(), nullptr);
        if (c.setup == Setup::SecondInstance) {
            EXPECT_TRUE(first.Held()) << "the first copy keeps its lock";
        }
        // Cleared so the next case starts without a lock file or folder; remove also takes the
        // empty folder.
        std::filesystem::remove(runtime / "Quorvel.lock");
    }
}

// The running copy's end of the channel in a thread of its own, as it is
// in another process: the second start waits for its answer.
class RunningCopy : public app::IInstanceTarget {
public:
    // m_context lives in m_thread, so lambdas queued on it run there; the server is created and
    // deleted on that thread.
    explicit RunningCopy(app::HandOver answer) : m_answer(answer) { m_context.moveToThread(&m_thread); }
    ~RunningCopy() override
    {
        // The server is deleted on its own thread and waited for, and only then is the thread
        // stopped and joined.
        if (m_server)
            QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool Listen(const std::filesystem::path& socket)
    {
        // The thread starts here; BlockingQueuedConnection waits until the lambda has run in that
        // thread, which lets the lambda write listening by reference.
        m_thread.start();
        bool listening = false;
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_server = new app::InstanceServer(*this);
                listening = m_server->Listen(socket);
            },
            Qt::BlockingQueuedConnection);
        return listening;
    }
    // May run on the server's thread; the mutex guards m_files against Files on the test thread.
    app::HandOver TakeSecondStart(const QString& file) override
    {
        std::lock_guard guard(m_lock);
        m_files.push_back(file);
        return m_answer;
    }
    // Returns a copy taken under the lock.
    std::vector<QString> Files()
    {
        std::lock_guard guard(m_lock);
        return m_files;
    }

private:
    QThread m_thread;
    QObject m_context;
    app::InstanceServer* m_server = nullptr;
    app::HandOver m_answer;
    std::mutex m_lock;
    std::vector<QString> m_files;
};

TEST_F(Startup, ASecondStartHandsItsFileToTheRunningCopyOrSaysWhatThatOneIsDoing)
{
    struct Case {
        const char* name;
        app::HandOver answer;
        std::vector<Shown> shown;
        bool handedOver;
    };
    // Only Taken counts as handed over and shows no box; Repairing and Saving show an information
    // box naming what the running copy is busy with.
    const Case cases[] = {
        {"taken", app::HandOver::Taken, {}, true},
        {"repairing", app::HandOver::Repairing,
         {{"en RUNNING1\nen RUNNING_REPAIRING", "en RUNNING3", MessageIcon::Information, false}}, false},
        {"saving", app::HandOver::Saving,
         {{"en RUNNING1\nen RUNNING_SAVING", "en RUNNING3", MessageIcon::Information, false}}, false},
    };
    // A name with spaces and a percent sign, passed on the command line as a path relative to the
    // working folder.
    const auto file = scratch.path() / "open with" / "letter 100%.doc";
    WriteText(file, "x");
    const QString relative = QDir(QDir::currentPath()).relativeFilePath(QString::fromStdString(file.string()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        app::SingleInstanceLock first;
        // The lock and the socket are where CQuorvel itself looks, so the second start finds this
        // copy.
        ASSERT_EQ(first.Acquire(app::SingleInstanceLockFile()), app::LockOutcome::Acquired);
        RunningCopy running(c.answer);
        ASSERT_TRUE(running.Listen(app::InstanceSocketFile()));

        CQuorvel second(Factory(), program);
        EXPECT_FALSE(Start(second, {QStringLiteral("quorvel"), relative}));
        EXPECT_EQ(second.HandedOver(), c.handedOver);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(second.MainWindow(), nullptr);
        EXPECT_TRUE(factoryCalls.empty());
        // The office is not asked about: the running copy's may be busy.
        EXPECT_TRUE(wordCalls.empty());
        // The file as the running copy can find it, from its own folder.
        EXPECT_EQ(running.Files(), std::vector<QString>{QString::fromStdString(file.string())});
    }
}

TEST_F(Startup, TheFirstCopyListensForASecondStart)
{
    // The main window is also the instance target and answers every second start with Raised.
    struct Target : QWidget, app::IInstanceTarget {
        app::HandOver TakeSecondStart(const QString&) override { return app::HandOver::Raised; }
    };
    CQuorvel first([](const QString&) { return std::make_unique<Target>(); }, program);
    ASSERT_TRUE(Start(first));
    std::atomic<int> answer{-1};
    // Hands over from another thread while this one pumps events in 20 ms slices for at most 30 s,
    // so the first copy can answer; -1 means no answer yet.
    std::thread second([&] { answer = static_cast<int>(app::HandToRunningInstance(app::InstanceSocketFile(), {})); });
    QDeadlineTimer limit(30000);
    while (answer.load() < 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    EXPECT_EQ(answer.load(), static_cast<int>(app::HandOver::Raised));
    // Ends the first copy's run.
    first.ExitInstance(0);
}

TEST_F(Startup, VersionsNineAndLaterAndAnEmptyVersionPass)
{
    // Versions of 9 and above pass without any box.
    for (const std::u16string version : {u"9.0", u"16.0", u""}) {
        InstallWord(version);
        CQuorvel quorvel(Factory(), program);
        EXPECT_TRUE(Start(quorvel)) << std::string(version.begin(), version.end());
        EXPECT_TRUE(shown.empty());
        // Ends each run before the next start.
        quorvel.ExitInstance(0);
    }
    // An empty version reads as 10 and so passes; text that is not a number reads as 0.
    EXPECT_EQ(app::WordVersionNumber("14.0"), 14);
    EXPECT_EQ(app::WordVersionNumber(""), 10);
    EXPECT_EQ(app::WordVersionNumber("8.0"), 8);
    EXPECT_EQ(app::WordVersionNumber("abc"), 0);
}

TEST_F(Startup, TheCheckNeverStartsTheOffice)
{
    CQuorvel quorvel(Factory(), program);
    // Visible and then Version, in that order, and nothing that opens a document.
    ASSERT_TRUE(Start(quorvel));
    // Only what the office program tells about itself was asked: no document,
    // so no office process.
    EXPECT_EQ(wordCalls, (std::vector<std::string>{"Visible", "Version"}));
}

TEST_F(Startup, LanguageIndexIsTheFirstDigitOfTheSetting)
{
    struct Case { const char* setting; const char* tag; };
    // The first digit picks the file: 1 French, 2 German. Absent, empty, non-digit and
    // out-of-range settings fall back to English, and "12" gives French from its 1.
    const Case cases[] = {{nullptr, "en"}, {"", "en"}, {"abc", "en"}, {"2", "de"}, {"12", "fr"}, {"7", "en"}};
    // With no office registered, every start refuses with one box whose caption carries the
    // language tag.
    ClassRegistry::Register("Word.Application", {});
    for (const Case& c : cases) {
        shown.clear();
        // Removed each round; remove does not fail when the file is absent.
        std::filesystem::remove(program / "Settings.INI");
        if (c.setting)
            WriteText(program / "Settings.INI", std::string("[Quorvel]\nIDS_LANGUAGE=") + c.setting + "\n");
        CQuorvel quorvel(Factory(), program);
        EXPECT_FALSE(Start(quorvel));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, std::string(c.tag) + " INFORMATION") << (c.setting ? c.setting : "(absent)");
    }
}

TEST_F(Startup, ProgramFolderWithSpacesGivesBothPaths)
{
    WriteText(program / "Settings.INI", "[Quorvel]\nIDS_LANGUAGE=2\n");
    CQuorvel quorvel(Factory(), program);
    ASSERT_TRUE(Start(quorvel));
    // Both paths keep the spaces of the program folder, and setting 2 picks German.INI.
    EXPECT_EQ(app::CurrentSettingsFile(), program / "Settings.INI");
    EXPECT_EQ(app::CurrentLanguageFile(), program / "Lang" / "German.INI");
    EXPECT_EQ(LoadLangText("IDS_WORD3"), "de WORD3");
}

TEST_F(Startup, OpensTheMainWindowWithTheStartFile)
{
    CQuorvel quorvel(Factory(), program);
    ASSERT_TRUE(Start(quorvel, {QStringLiteral("quorvel"), QStringLiteral("/tmp/a report.doc")}));
    // The factory is called once, with the start file taken from the arguments.
    EXPECT_EQ(factoryCalls, std::vector<QString>{QStringLiteral("/tmp/a report.doc")});
    EXPECT_EQ(quorvel.StartFile(), QStringLiteral("/tmp/a report.doc"));
    ASSERT_NE(quorvel.MainWindow(), nullptr);
    EXPECT_TRUE(quorvel.MainWindow()->isVisible());
    EXPECT_EQ(quorvel.MainWindow()->windowTitle(), QStringLiteral("Quorvel"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Quorvel"));
    // The desktop knows the windows by their class name.
    EXPECT_EQ(qgetenv("RESOURCE_NAME"), QByteArray(CQuorvel::kWindowClass));
    // Start-up keeps an automation object and the lock file; ExitInstance returns its code and
    // releases the automation.
    EXPECT_NE(GetWordAutomation(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(runtime / "Quorvel.lock"));
    EXPECT_EQ(quorvel.ExitInstance(3), 3);
    EXPECT_EQ(GetWordAutomation(), nullptr);
    // With only the program name there is no start file.
    EXPECT_EQ(StartFileFromArguments({QStringLiteral("quorvel")}), QString());
}

// The work files live in the private temporary folder, so the lock does:
// a run with a runtime folder (the desktop's) and one without (cron, ssh)
// take the same lock.
TEST_F(Startup, LockLivesBesideTheWorkFilesWhateverTheRuntimeFolder)
{
    // Saved because the test changes it; it is restored only when it was set.
    const std::optional<std::string> oldRuntime =
        std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR")) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
    // The same lock path with the runtime folder set and unset: the lock follows the private
    // temporary folder only.
    EXPECT_EQ(app::SingleInstanceLockFile(), runtime / "Quorvel.lock");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(app::SingleInstanceLockFile(), runtime / "Quorvel.lock");
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
}

TEST_F(Startup, SecondLockOnTheSameFileIsRefusedUntilTheFirstGoes)
{
    const auto file = runtime / "Quorvel.lock";
    auto first = std::make_unique<app::SingleInstanceLock>();
    ASSERT_EQ(first->Acquire(file), app::LockOutcome::Acquired);
    app::SingleInstanceLock second;
    // A second holder of the same file is refused while the first one lives.
    EXPECT_EQ(second.Acquire(file), app::LockOutcome::AlreadyRunning);
    // Destroying the first lock releases it, and the same object that was refused can then acquire
    // it.
    first.reset();
    EXPECT_EQ(second.Acquire(file), app::LockOutcome::Acquired);
    // An empty path cannot be locked at all and gives Failed, not AlreadyRunning.
    EXPECT_EQ(app::SingleInstanceLock().Acquire({}), app::LockOutcome::Failed);
}

}  // namespace
