/*
 * Keeps one status line at the bottom of a terminal, showing done/total and the percentage of each
 * file under way. The line is erased before any other output and drawn again after it, all under
 * one mutex so that threads do not interleave their writes. In ForParent mode, progress goes to
 * the parent stream as "progress N" lines. Only Terminal mode draws the line.
 */
#include "cli/StatusLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Erases the line the cursor is on and goes to its start.
constexpr const char* kEraseLine = "\r\033[K";

// text cut to width columns, at a character's start (UTF-8), with a mark
// that it was cut.
std::string Fitted(std::string text, std::size_t width)
{
    // A width of 0 or 1, as when stderr is not a terminal, leaves the text uncut, as does text
    // shorter than the width in bytes.
    if (width < 2 || text.size() < width)
        return text;
    // Two columns are kept for the ellipsis, and the cut moves back off continuation bytes so that
    // no character is split; at width 10 the cut lands at byte 8 or earlier.
    std::size_t cut = width - 2;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "…";
}

}  // namespace

std::size_t TerminalWidth()
{
    struct winsize size {};
    // Gives 0 when stderr is not a terminal, which Fitted takes as no limit.
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

StatusLine::StatusLine(std::ostream& err, Mode mode, std::ostream* parent)
    : m_err(err), m_mode(mode), m_parent(parent)
{
}

void StatusLine::Say(const std::string& line)
{
    std::lock_guard guard(m_lock);
    Erase();
    m_err << line << "\n";
    Draw();
    m_err << std::flush;
}

void StatusLine::Print(std::ostream& out, const std::string& line)
{
    std::lock_guard guard(m_lock);
    Erase();
    // Error output is flushed before writing to out, so the erase reaches a shared terminal ahead
    // of the line.
    m_err << std::flush;
    out << line << "\n" << std::flush;
    Draw();
}

void StatusLine::SetTotal(std::size_t total)
{
    std::lock_guard guard(m_lock);
    m_total = total;
}

void StatusLine::Started(std::size_t file, const std::string& name)
{
    std::lock_guard guard(m_lock);
    m_underWay[file] = {name, 0};
    Draw();
}

void StatusLine::Progress(std::size_t file, std::uint32_t percent)
{
    std::lock_guard guard(m_lock);
    if (m_mode == Mode::ForParent && m_parent) {
        *m_parent << "progress " << percent << "\n" << std::flush;
        return;
    }
    const auto at = m_underWay.find(file);
    // An unknown file or an unchanged percentage causes no redraw.
    if (at == m_underWay.end() || at->second.percent == percent)
        return;
    at->second.percent = percent;
    Draw();
}

void StatusLine::Finished(std::size_t file)
{
    std::lock_guard guard(m_lock);
    m_underWay.erase(file);
    ++m_done;
    Draw();
}

void StatusLine::Clear()
{
    std::lock_guard guard(m_lock);
    Erase();
    m_err << std::flush;
}

std::string StatusLine::Text() const
{
    std::string text = "quorvel-cli:";
    if (m_total > 1)
        text += " " + std::to_string(m_done) + "/" + std::to_string(m_total) + " done";
    bool first = true;
    for (const auto& [file, underWay] : m_underWay) {
        // Example with 3 files: "quorvel-cli: 1/3 done; a.doc 40%, b.doc 10%"; with a single file:
        // "quorvel-cli: a.doc 40%".
        text += first && m_total > 1 ? "; " : first ? " " : ", ";
        text += underWay.name + " " + std::to_string(underWay.percent) + "%";
        first = false;
    }
    return text;
}

void StatusLine::Draw()
{
    // For a single-file run, nothing is drawn until a file is under way.
    if (m_mode != Mode::Terminal || (m_total <= 1 && m_underWay.empty()))
        return;
    m_err << kEraseLine << Fitted(Text(), TerminalWidth()) << std::flush;
    m_drawn = true;
}

void StatusLine::Erase()
{
    if (m_drawn)
        m_err << kEraseLine;
    m_drawn = false;
}
