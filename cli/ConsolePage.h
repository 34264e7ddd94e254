// The repair page of quorvel-cli: what the job shows goes to the run's
// status line (cli/StatusLine.h), its percentages into the file's place
// there, its messages as lines of their own.
#pragma once

#include "cli/StatusLine.h"
#include "docengine/WordHeaderInfo.h"
#include "job/RepairPageLink.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class ConsolePage : public RepairPageLink {
public:
    // file: the file's place in the run; label: how messages name it.
    ConsolePage(StatusLine& status, std::size_t file, std::string label);

    void SetProgress(std::uint32_t percent) override;
    void StopAnimation() override {}
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void SetStatusText(const std::string& text) override;
    void ShowFirstPage() override;
    WordHeaderInfo& HeaderInfo() override { return m_header; }

    // A message of the job said in other words here, where more is known
    // of its cause (a text the job gives for several causes).
    void SayInstead(const std::string& jobText, std::string replacement);

    std::uint32_t Percent() const { return m_percent; }
    bool WentBackToFirstPage() const { return m_backToFirstPage; }
    std::string StatusText() const;
    // The last message shown to the person running the job; empty when none.
    std::string LastMessage() const;

protected:
    void OnTeardown() override;

private:
    StatusLine& m_status;
    const std::size_t m_file;
    const std::string m_label;
    mutable std::mutex m_lock;  // the cancel notice may arrive from another thread
    std::uint32_t m_percent = 0;
    bool m_backToFirstPage = false;
    std::string m_statusText;
    std::string m_lastMessage;
    std::map<std::string, std::string> m_insteadOf;
    WordHeaderInfo m_header;
};
