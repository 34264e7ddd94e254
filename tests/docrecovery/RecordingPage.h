// A repair page link that records what the engine asked of it, in order,
// and installs itself as the page of the running job.
#pragma once

#include "docengine/WordHeaderInfo.h"
#include "job/JobState.h"
#include "job/RepairPageLink.h"

#include <functional>
#include <string>
#include <vector>

namespace docrecoverytest {

class RecordingPage : public RepairPageLink {
public:
    RecordingPage() { g_repairPage = this; }
    ~RecordingPage() override { g_repairPage = nullptr; }

    void SetProgress(std::uint32_t percent) override { Record("progress " + std::to_string(percent)); }
    void StopAnimation() override { Record("stop animation"); }
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons) override
    {
        Record("message " + text + " | " + caption + (icon == MessageIcon::Information ? " | info" : ""));
        return MessageAnswer::Ok;
    }
    void SetStatusText(const std::string& text) override { Record("status " + text); }
    void ShowFirstPage() override { Record("first page"); }
    void DisableCancel() override { Record("cancel off"); }
    WordHeaderInfo& HeaderInfo() override { return header; }

    std::vector<std::string> events;
    // Called with every event as it happens (to line events up with Word calls).
    std::function<void(const std::string&)> onEvent;
    WordHeaderInfo header;

protected:
    void OnTeardown() override { Record("teardown"); }

private:
    void Record(std::string event)
    {
        if (onEvent)
            onEvent(event);
        events.push_back(std::move(event));
    }
};

}  // namespace docrecoverytest
