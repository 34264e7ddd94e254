// The wizard on a test's terms: its own program folder (English and German
// texts, the tips), its own work folder, engines that do what the test
// says, and every file dialog, message box, free-space question and shell
// launch answered here.
#pragma once

#include "controls/GuiTestApp.h"
#include "controls/MessageBox.h"
#include "controls/ProgramFolderFixture.h"
#include "ui/MainFrame.h"
#include "ui/WizardSeams.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// An engine for packages that reports progress, may wait until the test lets
// it go, and leaves a result of known bytes.
class GateEngine {
public:
    void Hold() { m_held = true; }
    void Release();
    // Waits (on the worker) until released; true at once when not held.
    void WaitForRelease();
    bool reachedGate = false;  // written by the worker, read after a pump

private:
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_held = false;
};

class WizardFixture : public ::testing::Test, public GuiAppFirst {
protected:
    WizardFixture();
    ~WizardFixture() override;

    // Processes events until done() holds; fails the test when it never
    // does within a generous limit.
    bool PumpUntil(const std::function<bool()>& done);
    // The job's worker thread has ended and the frame shows page id.
    bool WaitForJobEndOn(int pageId);

    // A damaged package of 4000 bytes.
    std::filesystem::path MakeDamagedPackage(const std::string& name);
    std::string Text(const char* key) const;
    // The texts of the boxes asked so far.
    std::vector<std::string> MessageTexts() const;
    void SaveScreenshot(QWidget& window, const char* name);

    ProgramFolderFixture program;
    ScratchDir work;
    ScratchDir files;
    CMainFrame frame;

    std::vector<controls::MessageRequest> messages;
    std::deque<controls::MessageResult> answers;  // Ok when empty
    std::vector<wizard::FileDialogRequest> dialogs;
    std::optional<QString> dialogAnswer;  // empty: cancelled
    std::uint64_t freeBytes = std::uint64_t(1) << 40;
    std::vector<std::filesystem::path> spaceAskedFor;
    std::vector<QString> opened;  // shell launches
    std::function<int(const QString& target)> shellAnswer;  // opened when empty
    std::vector<QString> browsed;  // fallback browser starts
    bool browserStarts = true;
    struct Started {
        QString program;
        QStringList arguments;
        QString folder;
    };
    std::vector<Started> started;  // programs started (the updater)
    bool programsStart = true;
    bool chmViewer = true;  // the desktop has a program for compiled help
    bool webBrowser = true;  // and one for web pages
    std::vector<std::uint8_t> resultBytes;
    bool engineSucceeds = true;
    GateEngine gate;
    std::tm clock{};

private:
    controls::MessageBoxHandler m_oldBoxes;
};

}  // namespace testsupport
