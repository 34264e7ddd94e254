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
};

OfficeTimeLimits GetTimeLimits();
void SetTimeLimits(const OfficeTimeLimits& limits);

}  // namespace office
