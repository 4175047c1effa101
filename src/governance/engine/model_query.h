// The model query: `quillaret model --json -d <root>` behind the "0.3.0" gate.
#pragma once

#include "governance/model/model.h"
#include "util/core_error.h"

#include <expected>
#include <filesystem>
#include <optional>

namespace mq::governance::engine {

// The root's model; nothing when the engine exits 3 (the root is not governed). Errors:
// engineUnavailable / engineTooOld (minimum "0.3.0"), engineFailed, projectionUnsupported (a
// projection other than 1). Keeps nothing; blocks until the engine exits.
[[nodiscard]] std::expected<std::optional<model::GovernanceModel>, CoreError> model(
    const std::filesystem::path& root);

}  // namespace mq::governance::engine
