// haltkin: ends the suite's companion programs for installers and maintenance
// scripts. It has no window and says nothing but its --help; its exit status
// is always 0.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "haltkin/CommandWord.h"
#include "haltkin/KillPass.h"
#include "haltkin/TargetSettings.h"

namespace {

// Gives the ended programs time to disappear before the caller goes on.
constexpr std::chrono::milliseconds kPauseAfterPass{2000};

void Run(haltkin::Command command)
{
    if (command == haltkin::Command::None)
        return;
    if (command == haltkin::Command::Help) {
        const std::string_view usage = haltkin::UsageText();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return;
    }
    haltkin::RunSystemKillPass(haltkin::LoadTargetNames(haltkin::TargetSettingsFile()));
    if (command == haltkin::Command::KillPassAndPause)
        std::this_thread::sleep_for(kPauseAfterPass);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Run(haltkin::ParseCommand(haltkin::CommandTail(argc, argv)));
    } catch (...) {
        // Nothing reports the outcome of the pass, not even a failure.
    }
    return 0;
}
