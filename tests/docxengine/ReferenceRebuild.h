// The package salvage done the slow, literal way: one scan step per byte,
// every field read through a bounds-checked accessor. Its package and its
// progress reports are what the engine must produce exactly.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ZipFixture.h"

namespace docxtest {

struct ReferenceResult {
    Bytes package;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> progress;  // (percent, size low)
    std::uint64_t entryCount = 0;
};

// Only packages under 4 GiB: nothing larger is built in the tests.
ReferenceResult ReferenceRebuild(const Bytes& file);

}  // namespace docxtest
