// The font that Selection.Font asked for: applied to the text typed next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace office {

struct FontState {
    std::optional<std::u16string> name;
    std::optional<double> size;        // points
    std::optional<std::int32_t> color; // Word's 0x00BBGGRR
    std::optional<bool> bold;
    std::optional<bool> italic;

    bool Any() const { return name || size || color || bold || italic; }
};

}  // namespace office
