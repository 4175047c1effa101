// Removing a development from its project and the catalog.
#include "projects/development_delete.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "paths/paths.h"
#include "projects/machine.h"
#include "util/result.h"

namespace mq::projects {

std::expected<void, CoreError> development_delete(ProjectRegistry& registry, const std::string& project_id,
                                                  const std::string& development_id) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(auto state, machine::load(project_id));
  if (!state) return std::unexpected(CoreError::project_missing(project_id));
  if (std::erase(state->development_ids, development_id) > 0) MQ_TRY(machine::save(*state));
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::developments_dir());
  return catalog::remove(dir, development_id);
}

}  // namespace mq::projects
