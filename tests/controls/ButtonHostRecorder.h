// A parent window that records what its controls tell it, and forwards
// button resets to the child the way the pages do.
#pragma once

#include "controls/ButtonHost.h"
#include "controls/CommandTarget.h"

#include <QWidget>

#include <string>
#include <vector>

class ButtonHostRecorder : public QWidget, public IButtonHost, public ICommandTarget {
public:
    void OnButtonHover(int id) override { events.push_back("hover " + std::to_string(id)); }
    void OnButtonReset(int id, bool fromHover) override
    {
        events.push_back("reset " + std::to_string(id) + (fromHover ? " on hover" : " on leave"));
        controls::ForwardButtonReset(*this, id);
    }
    void OnCommand(int id) override { commands.push_back(id); }

    std::vector<std::string> events;
    std::vector<int> commands;
};
