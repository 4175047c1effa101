// The criterion the engine publishes for a specification level, handed to agents verbatim.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/core_error.h"

namespace mq::governance::engine {

// The `briefing` of the first level whose id is exactly `level`; none when no level has it. The
// errors of spec_levels (whose per-language cache it uses).
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> briefing_for(
    std::string_view level, const std::optional<std::string>& language);

}  // namespace mq::governance::engine
