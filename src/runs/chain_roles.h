// The role lookups of task chains over the launch plan's role sets: which development thread
// writes governance, which role writes the governed repository, and role names for display.
//
// A role writes a word when its `writes` list holds exactly that word. The role sets are any list
// of sets with `roles`, each role with `role`, `display` and `writes` (the launch plan's RoleSet).
#pragma once

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "developments/model.h"
#include "util/core_error.h"

namespace mq::runs::chain {

namespace detail {

template <class Role>
bool writes(const Role& role, const std::string& word) {
  return std::find(role.writes.begin(), role.writes.end(), word) != role.writes.end();
}

// Whether some role of some set is named `name` and writes `word`.
template <class RoleSets>
bool named_role_writes(const RoleSets& sets, const std::string& name, const std::string& word) {
  for (const auto& set : sets) {
    for (const auto& role : set.roles) {
      if (role.role == name && writes(role, word)) return true;
    }
  }
  return false;
}

}  // namespace detail

// The first development thread whose role writes "governance"; governanceThreadAmbiguous when a
// later one does too, governanceThreadMissing when none does.
template <class RoleSets>
[[nodiscard]] std::expected<std::string, CoreError> governance_thread(const developments::model::Development& development,
                                                                      const RoleSets& sets) {
  std::optional<std::string> found;
  for (const auto& thread : development.threads.value_or(std::vector<developments::model::DevelopmentThread>{})) {
    if (!detail::named_role_writes(sets, thread.role, "governance")) continue;
    if (found) return std::unexpected(CoreError::governance_thread_ambiguous());
    found = thread.id;
  }
  if (!found) return std::unexpected(CoreError::governance_thread_missing());
  return *found;
}

// The one role that writes "governed", among the sets holding a role of the development's threads
// (all sets when none does). developmentRoleAmbiguous, developmentRoleMissing.
template <class RoleSets>
[[nodiscard]] std::expected<std::string, CoreError> governed_role(const developments::model::Development& development,
                                                                  const RoleSets& sets) {
  const auto threads = development.threads.value_or(std::vector<developments::model::DevelopmentThread>{});
  std::vector<const typename RoleSets::value_type*> candidates;
  for (const auto& set : sets) {
    const bool holds = std::any_of(set.roles.begin(), set.roles.end(), [&](const auto& role) {
      return std::any_of(threads.begin(), threads.end(), [&](const auto& thread) { return thread.role == role.role; });
    });
    if (holds) candidates.push_back(&set);
  }
  if (candidates.empty()) {
    for (const auto& set : sets) candidates.push_back(&set);
  }
  std::optional<std::string> found;
  for (const auto* set : candidates) {
    for (const auto& role : set->roles) {
      if (!detail::writes(role, "governed")) continue;
      if (found && *found != role.role) return std::unexpected(CoreError::development_role_ambiguous());
      found = role.role;
    }
  }
  if (!found) return std::unexpected(CoreError::development_role_missing());
  return *found;
}

// The first development thread with that role.
[[nodiscard]] inline std::optional<std::string> thread_with_role(const developments::model::Development& development,
                                                                 const std::string& role) {
  for (const auto& thread : development.threads.value_or(std::vector<developments::model::DevelopmentThread>{})) {
    if (thread.role == role) return thread.id;
  }
  return std::nullopt;
}

// The display name of the first role with that name, or "".
template <class RoleSets>
[[nodiscard]] std::string display_of(const RoleSets& sets, const std::string& role) {
  for (const auto& set : sets) {
    for (const auto& spec : set.roles) {
      if (spec.role == role) return spec.display;
    }
  }
  return "";
}

}  // namespace mq::runs::chain
