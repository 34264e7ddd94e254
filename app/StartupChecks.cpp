#include "app/StartupChecks.h"

#include "app/LanguageStore.h"
#include "word/EzWordAutomation.h"
#include "word/WordProcess.h"

#include <cctype>

namespace app {
namespace {

constexpr std::size_t kMessageCapacity = 200;

std::string Text(const char* key) { return LoadLangText(key, kMessageCapacity); }

StartupRefusal TwoLines(const char* first, const char* second, const char* caption, RefusalIcon icon)
{
    return {Text(first) + "\n" + Text(second), Text(caption), icon};
}

}  // namespace

int WordVersionNumber(const std::string& versionText)
{
    if (versionText.empty())
        return 10;
    int number = 0;
    for (char c : versionText) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || number > 100000)
            break;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<StartupRefusal> CheckOfficeNotRunning()
{
    if (!IsWordRunning())
        return std::nullopt;
    // The two texts are joined without a separator.
    return StartupRefusal{Text("IDS_WORD1") + Text("IDS_WORD2"), Text("IDS_INFORMATION"), RefusalIcon::Information};
}

std::optional<StartupRefusal> CheckOfficeInstalledAndRecent(CEzWordAutomation& word)
{
    // Connecting answers "not installed" and the version from what the office
    // program says about itself; opening a document would start the office
    // and make the start wait for it, so the check stops at the connection.
    if (word.StartWord(true) == 1)
        return TwoLines("IDS_WORD3", "IDS_WORD10", "IDS_INFORMATION", RefusalIcon::Information);
    const std::string version = word.GetWordVersion();
    word.ReleaseWord();
    if (WordVersionNumber(version) <= 8)
        return TwoLines("IDS_WORD4", "IDS_WORD11", "IDS_ICONINFORMATION", RefusalIcon::Information);
    return std::nullopt;
}

std::optional<StartupRefusal> CheckSingleInstance(SingleInstanceLock& lock, const std::filesystem::path& lockFile,
                                                  const std::function<HandOver()>& handOver, bool& tookIt)
{
    tookIt = false;
    switch (lock.Acquire(lockFile)) {
    case LockOutcome::Acquired: return std::nullopt;
    case LockOutcome::AlreadyRunning: break;
    case LockOutcome::Failed:
        return StartupRefusal{Text("IDS_RUNNING4"), Text("IDS_RUNNING3"), RefusalIcon::Error};
    }
    switch (handOver ? handOver() : HandOver::NoAnswer) {
    case HandOver::Taken:
    case HandOver::Raised:
        tookIt = true;
        return std::nullopt;
    // Not an error: the running window is busy, and the person learns with
    // what.
    case HandOver::Repairing:
        return TwoLines("IDS_RUNNING1", "IDS_RUNNING_REPAIRING", "IDS_RUNNING3", RefusalIcon::Information);
    case HandOver::Saving:
        return TwoLines("IDS_RUNNING1", "IDS_RUNNING_SAVING", "IDS_RUNNING3", RefusalIcon::Information);
    case HandOver::NoAnswer:
        break;
    }
    // A copy without a window (quorvel-cli), or one that does not answer.
    return TwoLines("IDS_RUNNING1", "IDS_RUNNING2", "IDS_RUNNING3", RefusalIcon::Error);
}

}  // namespace app
