// What the office is doing for the running job, for the repair page's bar:
// a document being loaded or saved, and the office's own figure for it
// where it gives one. The office's calls are long (a load takes seconds)
// and report nothing through the engines, so the page reads this instead.
// Process-wide and lock-free: the figure arrives on the office's own
// thread while the job's worker waits in the call.
#pragma once

#include <cstdint>

namespace word {

enum class OfficeWork : std::uint8_t {
    None,
    Loading,  // starting the office and reading a document into it
    Saving,   // the office writing a document out
};

struct OfficeActivity {
    OfficeWork work = OfficeWork::None;
    // Which call this is: every call gets the next number, so a reader
    // tells a new call from the one it saw before, and sees that one ended
    // even when it never caught it running.
    std::uint32_t call = 0;
    // The office's own figure for the call, 0 to 100; -1 while it gives none.
    int percent = -1;
};

OfficeActivity CurrentOfficeActivity();

// A call of the office from its start to its end.
class OfficeWorkScope {
public:
    explicit OfficeWorkScope(OfficeWork work);
    ~OfficeWorkScope();
    OfficeWorkScope(const OfficeWorkScope&) = delete;
    OfficeWorkScope& operator=(const OfficeWorkScope&) = delete;
};

// The office's progress of the call under way: value of range (as the
// office counts), or none again (a negative range).
void SetOfficeFigure(std::int64_t value, std::int64_t range);

}  // namespace word
