// What a run says on standard error. On a terminal one status line is
// redrawn in place (files done of the total, the files under way and their
// percentages) and each message is written above it; in a pipe or a file
// only the messages, a line each, and no percentages. A repair process of a
// --jobs run hands its percentages to its parent instead, on the stream the
// parent reads its reports from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

class StatusLine {
public:
    enum class Mode { Terminal, Lines, ForParent };

    // parent: where a repair process's percentages go (Mode::ForParent).
    StatusLine(std::ostream& err, Mode mode, std::ostream* parent = nullptr);

    // A line of its own (a message about a file, the summary).
    void Say(const std::string& line);
    // A line on another stream (a copy's path on standard output), which
    // may be the same terminal: the status line makes way for it too.
    void Print(std::ostream& out, const std::string& line);
    void SetTotal(std::size_t total);
    void Started(std::size_t file, const std::string& name);
    void Progress(std::size_t file, std::uint32_t percent);
    void Finished(std::size_t file);
    // Takes the status line off the screen (the end of the run).
    void Clear();

    Mode GetMode() const { return m_mode; }

private:
    void Draw();
    void Erase();
    std::string Text() const;

    std::ostream& m_err;
    const Mode m_mode;
    std::ostream* m_parent;
    std::mutex m_lock;  // the worker's progress and the cancel notice come from threads of their own
    std::size_t m_total = 0, m_done = 0;
    struct UnderWay {
        std::string name;
        std::uint32_t percent = 0;
    };
    std::map<std::size_t, UnderWay> m_underWay;  // by the file's place in the run
    bool m_drawn = false;
};

// The width of the terminal standard error is, or 0 when it cannot be told.
std::size_t TerminalWidth();
