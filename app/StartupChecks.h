// The conditions Quorvel needs before it opens its window: no office of ours
// still running, an office that stands in for Word installed in a version
// that is new enough, and no other copy of Quorvel. Each check answers the
// message that refuses the start, or nothing when the start may go on.
#pragma once

#include "app/InstanceChannel.h"
#include "app/SingleInstanceLock.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class CEzWordAutomation;

namespace app {

enum class RefusalIcon { None, Information, Error };

struct StartupRefusal {
    std::string text;
    std::string caption;
    RefusalIcon icon = RefusalIcon::None;
    bool operator==(const StartupRefusal&) const = default;
};

// The number of a version text by its leading decimal digits ("14.0" is
// 14); an empty text counts as 10.
int WordVersionNumber(const std::string& versionText);

// An office that we started is still running.
std::optional<StartupRefusal> CheckOfficeNotRunning();

// Connects to Word through word (the office is not started by this), reads
// its version and lets it go again: refuses when Word is not installed or
// older than version 9.
std::optional<StartupRefusal> CheckOfficeInstalledAndRecent(CEzWordAutomation& word);

// Takes the single-instance lock on lockFile into lock. When another copy
// holds it, handOver asks that copy to take the start (the file, or none):
// the answer decides what is said (nothing when it took the start, what it
// is doing when it cannot, the old refusal when nothing answers); tookIt
// says whether it did.
std::optional<StartupRefusal> CheckSingleInstance(SingleInstanceLock& lock, const std::filesystem::path& lockFile,
                                                  const std::function<HandOver()>& handOver, bool& tookIt);

}  // namespace app
