// The repair page of quorvel-cli: progress and messages on standard error.
// On a terminal the progress is one bar redrawn in place; otherwise each new
// percentage is a line of its own, so logs stay readable.
#pragma once

#include "docengine/WordHeaderInfo.h"
#include "job/RepairPageLink.h"

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

class ConsolePage : public RepairPageLink {
public:
    ConsolePage(std::ostream& out, bool terminal, std::string label);

    void SetProgress(std::uint32_t percent) override;
    void StopAnimation() override {}
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void SetStatusText(const std::string& text) override;
    void ShowFirstPage() override;
    WordHeaderInfo& HeaderInfo() override { return m_header; }

    std::uint32_t Percent() const { return m_percent; }
    bool WentBackToFirstPage() const { return m_backToFirstPage; }
    std::string StatusText() const;
    // The last message shown to the person running the job; empty when none.
    std::string LastMessage() const;

protected:
    void OnTeardown() override;

private:
    void Draw();
    void EndProgressLine();

    std::ostream& m_out;
    const bool m_terminal;
    const std::string m_label;
    mutable std::mutex m_lock;  // the cancel notice may print from another thread
    std::uint32_t m_percent = 0;
    bool m_lineOpen = false;
    bool m_backToFirstPage = false;
    std::string m_status;
    std::string m_lastMessage;
    WordHeaderInfo m_header;
};
