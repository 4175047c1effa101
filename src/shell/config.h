// The program's fixed identity and window settings.
#pragma once

#include <string_view>

namespace mq::shell::config {

inline constexpr std::string_view product_name = "morvaquentis";
inline constexpr std::string_view version = "0.1.1";
inline constexpr int version_major = 0, version_minor = 1, version_micro = 1;
inline constexpr std::string_view identifier = "dev.morvaquentis.workbench";
inline constexpr std::string_view description =
    "A lightweight desktop workbench for running multiple coding-agent threads in parallel.";

inline constexpr int window_width = 1100;  // logical pixels, inner size
inline constexpr int window_height = 720;

}  // namespace mq::shell::config
