// The default window icon: 32 × 32 pixels of raw RGBA, drawn in code.
#pragma once

#include <array>
#include <cstdint>

namespace mq::shell {

inline constexpr int icon_side = 32;
using IconPixels = std::array<std::uint8_t, icon_side * icon_side * 4>;

// A blue rounded square with three white bars, the program's mark. Row-major, no padding.
[[nodiscard]] const IconPixels& window_icon();

}  // namespace mq::shell
