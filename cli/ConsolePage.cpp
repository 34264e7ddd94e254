#include "cli/ConsolePage.h"

#include "job/JobState.h"
#include "word/WordProcess.h"

#include <thread>

ConsolePage::ConsolePage(StatusLine& status, std::size_t file, std::string label)
    : m_status(status), m_file(file), m_label(std::move(label))
{
}

void ConsolePage::SetProgress(std::uint32_t percent)
{
    // As the wizard's bar: never backwards, never past 100.
    {
        std::lock_guard guard(m_lock);
        if (percent > 100 || percent <= m_percent)
            return;
        m_percent = percent;
    }
    m_status.Progress(m_file, percent);
}

void ConsolePage::SayInstead(const std::string& jobText, std::string replacement)
{
    std::lock_guard guard(m_lock);
    m_insteadOf[jobText] = std::move(replacement);
}

MessageAnswer ConsolePage::ShowMessage(const std::string& text, const std::string& caption, MessageIcon,
                                       MessageButtons buttons)
{
    std::string line = m_label + ": ";
    {
        std::lock_guard guard(m_lock);
        if (const auto instead = m_insteadOf.find(text); instead != m_insteadOf.end()) {
            m_lastMessage = instead->second;
            line += instead->second;
        } else {
            m_lastMessage = text;
            line += (caption.empty() ? "" : caption + ": ") + text;
        }
    }
    m_status.Say(line);
    // Nobody is there to answer a question: the cautious answer is no.
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

void ConsolePage::SetStatusText(const std::string& text)
{
    std::lock_guard guard(m_lock);
    m_statusText = text;
}

std::string ConsolePage::StatusText() const
{
    std::lock_guard guard(m_lock);
    return m_statusText;
}

void ConsolePage::ShowFirstPage()
{
    std::lock_guard guard(m_lock);
    m_backToFirstPage = true;
}

void ConsolePage::OnTeardown()
{
    // What the wizard's page does when the job ends: let the office go and
    // mark the job as over.
    EndWord();
    g_repairThread.store({});
    g_repairRunning.store(0);
}

std::string ConsolePage::LastMessage() const
{
    std::lock_guard guard(m_lock);
    return m_lastMessage;
}
