// The role lookups of task chains.
#include "runs/chain_roles.h"

#include <algorithm>

namespace mq::runs::chain {
namespace {

using developments::model::DevelopmentThread;
using governance::launch::RoleSet;
using governance::launch::RoleSpec;

// Elements are compared whole, so a list holding "governed" does not answer for "governance".
bool writes(const RoleSpec& role, const std::string& word) {
  return std::find(role.writes.begin(), role.writes.end(), word) != role.writes.end();
}

// Whether some role of some set is named `name` and writes `word`.
bool named_role_writes(const RoleSets& sets, const std::string& name, const std::string& word) {
  // The search covers all sets, because one role name may stand in several of them with different
  // words; a single matching entry is enough.
  for (const auto& set : sets) {
    for (const auto& role : set.roles) {
      if (role.role == name && writes(role, word)) return true;
    }
  }
  return false;
}

// An absent thread list reads as an empty one, so the lookups below need no case for it. The
// result is a copy, so ids are copied out of it, not referred to.
std::vector<DevelopmentThread> threads_of(const developments::model::Development& development) {
  return development.threads.value_or(std::vector<DevelopmentThread>{});
}

}  // namespace

std::expected<std::string, CoreError> governance_thread(const developments::model::Development& development,
                                                        const RoleSets& sets) {
  std::optional<std::string> found;
  for (const auto& thread : threads_of(development)) {
    if (!named_role_writes(sets, thread.role, "governance")) continue;
    // The loop goes on after the first hit so that a second one is noticed. Two threads sharing
    // one governance-writing role are ambiguous too, since threads are counted here and not role
    // names.
    if (found) return std::unexpected(CoreError::governance_thread_ambiguous());
    found = thread.id;
  }
  if (!found) return std::unexpected(CoreError::governance_thread_missing());
  return *found;
}

std::expected<std::string, CoreError> governed_role(const developments::model::Development& development,
                                                    const RoleSets& sets) {
  const auto threads = threads_of(development);
  // Holds pointers into `sets`, used within this call alone, so the caller's vector outlives them.
  std::vector<const RoleSet*> candidates;
  for (const auto& set : sets) {
    const bool holds = std::any_of(set.roles.begin(), set.roles.end(), [&](const RoleSpec& role) {
      return std::any_of(threads.begin(), threads.end(), [&](const auto& thread) { return thread.role == role.role; });
    });
    if (holds) candidates.push_back(&set);
  }
  // No set holds a role of these threads, which includes a development without threads, so the
  // whole plan is searched.
  if (candidates.empty()) {
    for (const auto& set : sets) candidates.push_back(&set);
  }
  std::optional<std::string> found;
  for (const auto* set : candidates) {
    for (const auto& role : set->roles) {
      if (!writes(role, "governed")) continue;
      // A repeated role name is no conflict here: "dev" writing "governed" in two candidate sets
      // gives "dev", while "dev" and "coder" together are ambiguous.
      if (found && *found != role.role) return std::unexpected(CoreError::development_role_ambiguous());
      found = role.role;
    }
  }
  if (!found) return std::unexpected(CoreError::development_role_missing());
  return *found;
}

std::optional<std::string> thread_with_role(const developments::model::Development& development,
                                            const std::string& role) {
  for (const auto& thread : threads_of(development)) {
    if (thread.role == role) return thread.id;
  }
  return std::nullopt;
}

std::string display_of(const RoleSets& sets, const std::string& role) {
  for (const auto& set : sets) {
    for (const auto& spec : set.roles) {
      if (spec.role == role) return spec.display;
    }
  }
  return "";
}

}  // namespace mq::runs::chain
