// How long the office may take: to start, and for any one call. A call that
// overruns gets the office killed and fails.
#pragma once

#include <chrono>

namespace office {

struct OfficeTimeLimits {
    // Starting the office up to its first answer, profile preparation included.
    std::chrono::milliseconds start{std::chrono::seconds(60)};
    // Any one call (a load or a save of a large document included).
    std::chrono::milliseconds call{std::chrono::seconds(120)};
    // A save through a view of its own: laying out an intact document takes
    // a second or so, a damaged one's may take minutes, and then the save
    // is made without the view instead.
    std::chrono::milliseconds layout{std::chrono::seconds(30)};
};

OfficeTimeLimits GetTimeLimits();
void SetTimeLimits(const OfficeTimeLimits& limits);

}  // namespace office
