#include "cli/ConsolePage.h"

#include "job/JobState.h"
#include "word/WordProcess.h"

#include <thread>

namespace {
constexpr std::uint32_t kBarWidth = 30;
}

ConsolePage::ConsolePage(std::ostream& out, bool terminal, std::string label)
    : m_out(out), m_terminal(terminal), m_label(std::move(label))
{
}

void ConsolePage::SetProgress(std::uint32_t percent)
{
    // As the wizard's bar: never backwards, never past 100.
    std::lock_guard guard(m_lock);
    if (percent > 100 || percent <= m_percent)
        return;
    m_percent = percent;
    Draw();
}

void ConsolePage::Draw()
{
    if (!m_terminal) {
        m_out << m_label << ": " << m_percent << "%\n" << std::flush;
        return;
    }
    const auto filled = m_percent * kBarWidth / 100;
    m_out << "\r" << m_label << " [" << std::string(filled, '#') << std::string(kBarWidth - filled, '.') << "] "
          << m_percent << "%" << std::flush;
    m_lineOpen = true;
}

void ConsolePage::EndProgressLine()
{
    if (m_lineOpen)
        m_out << "\n";
    m_lineOpen = false;
}

MessageAnswer ConsolePage::ShowMessage(const std::string& text, const std::string& caption, MessageIcon,
                                       MessageButtons buttons)
{
    std::lock_guard guard(m_lock);
    EndProgressLine();
    m_out << m_label << ": ";
    if (!caption.empty())
        m_out << caption << ": ";
    m_out << text << "\n" << std::flush;
    m_lastMessage = text;
    // Nobody is there to answer a question: the cautious answer is no.
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

void ConsolePage::SetStatusText(const std::string& text)
{
    std::lock_guard guard(m_lock);
    m_status = text;
}

std::string ConsolePage::StatusText() const
{
    std::lock_guard guard(m_lock);
    return m_status;
}

void ConsolePage::ShowFirstPage()
{
    std::lock_guard guard(m_lock);
    m_backToFirstPage = true;
}

void ConsolePage::OnTeardown()
{
    // What the wizard's page does when the job ends: let the office go,
    // close the progress display, and mark the job as over.
    EndWord();
    {
        std::lock_guard guard(m_lock);
        EndProgressLine();
        m_out << std::flush;
    }
    g_repairThread.store({});
    g_repairRunning.store(0);
}

std::string ConsolePage::LastMessage() const
{
    std::lock_guard guard(m_lock);
    return m_lastMessage;
}
