// Runs the package scan on bytes given by a test, in a scratch folder that
// stands in for the private temp folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "ZipFixture.h"

namespace docxtest {

struct ScanOutcome {
    bool result = false;
    bool outputExists = false;
    bool inputUnchanged = false;
    Bytes output;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> progress;
};

// onProgress is called after each report with its number (0 = the opening
// report) and may clear the run flag.
ScanOutcome RunScan(const std::filesystem::path& folder, const Bytes& package,
                    const std::function<void(std::size_t, std::atomic<std::int32_t>&)>& onProgress = {},
                    std::int32_t initialFlag = 1);

}  // namespace docxtest
