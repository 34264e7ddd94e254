// What a benchmark process holds, read from /proc/self/status.
#pragma once

#include <fstream>
#include <string>

// A field of /proc/self/status in kB ("VmHWM", "RssAnon"), or -1.
inline long StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}
