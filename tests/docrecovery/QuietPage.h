// A repair page that answers every question and keeps nothing but what the
// corpus tests and the recovery benchmark look at afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docengine/WordHeaderInfo.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"

namespace docrecoverytest {

class QuietPage : public RepairPageLink {
public:
    void SetProgress(std::uint32_t percent) override { lastProgress = percent; }
    void StopAnimation() override {}
    MessageAnswer ShowMessage(const std::string& text, const std::string&, MessageIcon, MessageButtons) override
    {
        messages.push_back(text);
        return MessageAnswer::Ok;
    }
    void SetStatusText(const std::string&) override {}
    void ShowFirstPage() override {}
    void DisableCancel() override { cancelSwitchedOff = true; }
    WordHeaderInfo& HeaderInfo() override { return header; }

    std::uint32_t lastProgress = 0;
    bool cancelSwitchedOff = false;
    std::vector<std::string> messages;
    WordHeaderInfo header;

protected:
    void OnTeardown() override { g_repairRunning.store(0); }
};

}  // namespace docrecoverytest
