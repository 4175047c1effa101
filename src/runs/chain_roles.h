// The role lookups of task chains over the launch plan's role sets: which development thread
// writes governance, which role writes the governed repository, and role names for display.
//
// A role writes a word when its `writes` list holds exactly that word.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "developments/model.h"
#include "governance/launch/report.h"
#include "util/core_error.h"

namespace mq::runs::chain {

using RoleSets = std::vector<governance::launch::RoleSet>;

// The first development thread whose role writes "governance"; governanceThreadAmbiguous when a
// later one does too, governanceThreadMissing when none does.
[[nodiscard]] std::expected<std::string, CoreError> governance_thread(const developments::model::Development& development,
                                                                      const RoleSets& sets);

// The one role that writes "governed", among the sets holding a role of the development's threads
// (all sets when none does). developmentRoleAmbiguous, developmentRoleMissing.
[[nodiscard]] std::expected<std::string, CoreError> governed_role(const developments::model::Development& development,
                                                                  const RoleSets& sets);

// The first development thread with that role.
[[nodiscard]] std::optional<std::string> thread_with_role(const developments::model::Development& development,
                                                          const std::string& role);

// The display name of the first role with that name, or "".
[[nodiscard]] std::string display_of(const RoleSets& sets, const std::string& role);

}  // namespace mq::runs::chain
