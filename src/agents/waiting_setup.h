// Paths of a profile's waiting setup, written from the user's home folder ("~/...").
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace mq::agents::waiting_setup {

// `text` under `home`: it must be "~" alone or begin with "~/" or "~\"; the rest is walked part
// by part, "." parts skipped, plain names appended, a ".." or root part giving none. Touches no
// file; an empty `home` tests only the form. Any thread.
[[nodiscard]] std::optional<std::filesystem::path> resolve_under_home(const std::filesystem::path& home,
                                                                      std::string_view text);

}  // namespace mq::agents::waiting_setup
