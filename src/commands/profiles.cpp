// Command handlers of agent profiles: listing, saving and deleting them, and restoring the
// shipped ones.
#include "commands/install.h"

#include "agents/seed.h"
#include "agents/store.h"
#include "diagnostics/diagnostics.h"
#include "lib/payloads.h"
#include "lib/results.h"
#include "paths/paths.h"
#include "threads/registry.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace mq::commands {
namespace {

using agents::profile::AgentProfile;
using lib::App;
using lib::Args;
using lib::Result;

// Works the folder out anew on each call and does not create it; a failure to find the home goes
// back to the caller as its error.
std::expected<std::filesystem::path, CoreError> agents_folder() {
  MQ_ASSIGN_OR_RETURN(const auto home, paths::quillaret_home());
  return home / "agents";
}

Result profiles_list(App&, const Args&) {
  MQ_ASSIGN_OR_RETURN(const auto profiles, agents::profile::list());
  // Starts as an explicit array so that having no profiles answers [] and not null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& profile : profiles) out.push_back(agents::profile::to_json(profile));
  return out;
}

Result profile_save(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto profile, args.required<AgentProfile>("profile"));
  MQ_ASSIGN_OR_RETURN(const auto folder, agents_folder());
  MQ_ASSIGN_OR_RETURN(const auto saved, agents::store::save(folder, profile));
  // Answers with the profile the store returned, not the one sent, so the caller sees what was
  // really saved.
  return agents::profile::to_json(saved);
}

// Deletes the profile first, then looks for threads that still name its id. Those threads are not
// changed here: their ids go into the answer, and a profile_missing event is sent for each.
Result profile_delete(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(const auto folder, agents_folder());
  MQ_TRY(agents::store::remove(folder, id));
  MQ_ASSIGN_OR_RETURN(const auto threads, app.get<threads::registry::ThreadRegistry>().list());
  lib::ProfileDeleted deleted;
  for (const auto& thread : threads) {
    if (thread.agent_profile_id != id) continue;
    deleted.affected_thread_ids.push_back(thread.id);
    // By now the profile is gone, so a failed event is only logged. The thread's id is already in
    // the answer, and the loop goes on to the next thread.
    if (auto failed = app.emit("profile_missing", lib::ProfileMissingPayload{thread.id, id})) {
      diagnostics::warned(fmt::format("[ipc] profile_missing could not be emitted: {}", *failed));
    }
  }
  return nlohmann::ordered_json(deleted);
}

Result profiles_restore_defaults(App& app, const Args&) {
  const auto shipped = agents::profile::shipped_profiles_dir(app.resource_dir());
  // A missing shipped directory is an error, which keeps it distinct from a restore that found
  // nothing to do.
  if (!shipped) return std::unexpected(CoreError::not_implemented("no shipped profile directory was found"));
  MQ_ASSIGN_OR_RETURN(auto restored, agents::profile::seed_defaults(*shipped));
  return nlohmann::ordered_json(lib::ProfilesRestored{std::move(restored)});
}

}  // namespace

void install_profiles(lib::CommandTable& table) {
  table.task("profiles_list", profiles_list);
  table.task("profile_save", profile_save);
  table.task("profile_delete", profile_delete);
  table.task("profiles_restore_defaults", profiles_restore_defaults);
}

}  // namespace mq::commands
