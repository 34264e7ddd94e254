// Window style bits the creators of controls pass to Create.
#pragma once

#include <cstdint>

namespace controls {
constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_DISABLED = 0x08000000;
constexpr std::uint32_t BS_OWNERDRAW = 0x0000000B;
}  // namespace controls
