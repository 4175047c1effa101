// Taking a development out of its project and out of the catalog.
#pragma once

#include <expected>
#include <string>

#include "projects/registry.h"
#include "util/core_error.h"

namespace mq::projects {

// Under the lifecycle lock: drops the id from the project's developments (saved only when that
// changed), then removes the record file (a missing one is fine). Project threads stay.
// projectMissing, poisoned, the state's and the catalog's failures.
[[nodiscard]] std::expected<void, CoreError> development_delete(ProjectRegistry& registry,
                                                                const std::string& project_id,
                                                                const std::string& development_id);

}  // namespace mq::projects
