// Opening, creating, updating and deleting projects; the threads they list.
#include "projects/lifecycle.h"

#include <algorithm>

#include "git/probes.h"
#include "git/worktree.h"
#include "threads/model.h"
#include "util/path.h"
#include "util/result.h"
#include "util/text.h"
#include "util/uuid.h"

namespace mq::projects {
namespace {

std::expected<machine::MachineState, CoreError> existing_state(const std::string& id) {
  MQ_ASSIGN_OR_RETURN(auto state, machine::load(id));
  if (!state) return std::unexpected(CoreError::project_missing(id));
  return std::move(*state);
}

void remove_thread(std::vector<std::string>& ids, const std::string& thread_id) { std::erase(ids, thread_id); }

}  // namespace

std::expected<Project, CoreError> open(ProjectRegistry& registry, const Path& root,
                                       const std::vector<std::string>& known) {
  auto opened = [&]() -> std::expected<Project, CoreError> {
    MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
    return open_locked(held, registry, root, known);
  }();
  // A project's checkout that already shows its worktree slots as untracked (slots made before
  // they were hidden, or an exclude file edited by hand) is put right now, not only when the next
  // slot is added. Outside the lifecycle lock: it runs git.
  if (opened && !opened->duplicate_of) git::worktree::exclude_ours_at_top(root);
  return opened;
}

std::expected<Project, CoreError> open_locked(const LifecycleGuard&, ProjectRegistry& registry, const Path& root,
                                              const std::vector<std::string>& known) {
  MQ_ASSIGN_OR_RETURN(const auto declared, store::read(root));
  MQ_ASSIGN_OR_RETURN(auto other, registry.duplicate_of(declared.id, root));
  if (other) return compose(root, declared, std::nullopt, known, std::move(other));
  MQ_ASSIGN_OR_RETURN(auto loaded, machine::load(declared.id));
  auto state = loaded ? std::move(*loaded) : machine::fresh(declared.id, "");
  state.root = store::display(store::canonical(root));
  state.open = true;
  state.last_opened_at = threads::model::now_iso8601();
  MQ_TRY(machine::save(state));
  MQ_TRY(registry.mark_open(declared.id, root));
  return compose(root, declared, state, known, std::nullopt);
}

std::expected<Project, CoreError> create(ProjectRegistry& registry, const Path& root, const std::string& name,
                                         const std::string& description, const std::vector<std::string>& known) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  return create_locked_with(held, registry, {.root = root, .name = name, .description = description}, known);
}

std::expected<Project, CoreError> create_from_repository(ProjectRegistry& registry, const Path& root,
                                                         const std::string& name,
                                                         const std::vector<std::string>& known,
                                                         const std::string& source_repository) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  return create_locked_with(
      held, registry, {.root = root, .name = name, .description = "", .source_repository = source_repository}, known);
}

std::expected<Project, CoreError> create_locked_with(const LifecycleGuard&, ProjectRegistry& registry,
                                                     const CreateOptions& options,
                                                     const std::vector<std::string>& known) {
  const Path& root = options.root;
  if (!store::is_folder(root)) return std::unexpected(CoreError::root_missing_gone(store::display(root)));
  if (store::is_project(root)) return std::unexpected(CoreError::project_exists(store::display(root)));
  const store::Declared declared{
      .id = new_id(),
      .name = options.name,
      .description = options.description,
      .source_repository = options.source_repository,
  };
  MQ_TRY(store::write(root, declared));
  auto state = machine::fresh(declared.id, store::display(store::canonical(root)));
  state.open = true;
  state.last_opened_at = threads::model::now_iso8601();
  MQ_TRY(machine::save(state));
  MQ_TRY(registry.mark_open(declared.id, root));
  return compose(root, declared, state, known, std::nullopt);
}

std::expected<Project, CoreError> update(ProjectRegistry& registry, const std::string& id,
                                         const ProjectUpdate& changes, const std::vector<std::string>& known) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(auto state, existing_state(id));
  const Path root = state.root_path();
  MQ_ASSIGN_OR_RETURN(auto declared, store::read(root));
  if (changes.name) declared.name = *changes.name;
  if (changes.description) declared.description = *changes.description;
  if (changes.agent_profile_id) declared.agent_profile_id = changes.agent_profile_id;
  if (changes.externals) {
    declared.externals.clear();
    for (const auto& folder : *changes.externals) {
      declared.externals.push_back(store::DeclaredExternal{.path = store::normalize_external(root, folder), .extra = {}});
    }
  }
  if (changes.trunk) {
    const std::string trunk(util::text::trim(*changes.trunk));
    if (trunk.empty()) {
      declared.trunk.reset();
    } else if (git::worktree::valid_branch_name(root, trunk) == true) {
      declared.trunk = trunk;
    } else {
      return std::unexpected(CoreError::trunk_invalid(trunk));
    }
  }
  if (changes.auto_propose) {
    declared.auto_propose = *changes.auto_propose ? std::optional<bool>(true) : std::nullopt;
  }
  MQ_TRY(store::write(root, declared));
  if (changes.view) {
    state.view = changes.view;
    MQ_TRY(machine::save(state));
  }
  MQ_ASSIGN_OR_RETURN(auto other, registry.duplicate_of(id, root));
  return compose(root, declared, state, known, std::move(other));
}

std::expected<void, CoreError> delete_project(ProjectRegistry& registry, const std::string& id, DeleteFiles files) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(const auto state, existing_state(id));
  const Path folder = state.root_path() / ".morvaquentis";
  std::error_code error;
  // remove_all takes a link away as a link, so nothing outside the project folder is touched.
  if (files == DeleteFiles::remove && std::filesystem::is_directory(folder, error)) {
    std::filesystem::remove_all(folder, error);
    if (error) return std::unexpected(CoreError::from_io(error));
  }
  MQ_TRY(machine::forget(id));
  return registry.mark_closed(id);
}

std::expected<void, CoreError> move_thread(ProjectRegistry& registry, const std::string& thread_id,
                                           const std::optional<std::string>& target) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(auto states, machine::load_all());
  for (auto& state : states) {
    if (std::ranges::find(state.thread_ids, thread_id) == state.thread_ids.end()) continue;
    remove_thread(state.thread_ids, thread_id);
    for (auto& folder : state.folders) remove_thread(folder.thread_ids, thread_id);
    MQ_TRY(machine::save(state));
  }
  if (!target) return {};
  MQ_ASSIGN_OR_RETURN(const auto after, machine::load_all());
  std::vector<std::string> claimed;
  for (const auto& state : after) claimed.insert(claimed.end(), state.thread_ids.begin(), state.thread_ids.end());
  return adopt_thread_locked(held, *target, thread_id, claimed);
}

std::expected<void, CoreError> adopt_thread(ProjectRegistry& registry, const std::string& project_id,
                                            const std::string& thread_id, const std::vector<std::string>& known) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  return adopt_thread_locked(held, project_id, thread_id, known);
}

std::expected<void, CoreError> adopt_thread_locked(const LifecycleGuard&, const std::string& project_id,
                                                   const std::string& thread_id,
                                                   const std::vector<std::string>& known) {
  MQ_ASSIGN_OR_RETURN(auto state, existing_state(project_id));
  if (!known.empty()) {
    // prune_dangling: ids of threads that no longer exist.
    const auto dangling = [&](const std::string& id) {
      return id != thread_id && std::ranges::find(known, id) == known.end();
    };
    std::erase_if(state.thread_ids, dangling);
    for (auto& folder : state.folders) std::erase_if(folder.thread_ids, dangling);
  }
  if (std::ranges::find(state.thread_ids, thread_id) == state.thread_ids.end()) state.thread_ids.push_back(thread_id);
  return machine::save(state);
}

std::expected<std::vector<std::string>, CoreError> claimed_threads(const std::vector<std::string>& known) {
  MQ_ASSIGN_OR_RETURN(const auto states, machine::load_all());
  std::vector<std::string> claimed;
  for (const auto& state : states) {
    auto live = state.live_thread_ids(known);
    claimed.insert(claimed.end(), live.begin(), live.end());
  }
  return claimed;
}

std::expected<std::vector<ProjectRef>, CoreError> recent() {
  MQ_ASSIGN_OR_RETURN(auto states, machine::load_all());
  machine::sort_by_recency(states);
  std::vector<ProjectRef> refs;
  for (const auto& state : states) {
    const Path root = state.root_path();
    std::string name;
    if (auto declared = store::read(root)) {
      name = declared->name;
    } else if (auto last = util::path::file_name(root)) {
      name = store::display(*last);
    } else {
      name = state.root;
    }
    refs.push_back(ProjectRef{.id = state.id, .name = std::move(name), .root = state.root, .missing = !store::is_folder(root)});
  }
  return refs;
}

std::string new_id() { return util::uuid::new_v4(); }

std::optional<std::string> governance_clone(const developments::model::Development& development) {
  if (!development.roots) return std::nullopt;
  for (const auto& root : *development.roots) {
    if (root.role == threads::model::Role::governance) return root.repo;
  }
  return std::nullopt;
}

std::expected<std::vector<std::string>, CoreError> project_thread_ids(const std::string& project_id,
                                                                      const std::vector<std::string>& known) {
  MQ_ASSIGN_OR_RETURN(const auto state, machine::load(project_id));
  if (!state) return std::vector<std::string>{};
  return state->live_thread_ids(known);
}

std::expected<std::optional<Path>, CoreError> workspace_for(const std::optional<std::string>& project_id) {
  if (!project_id) return std::optional<Path>();
  MQ_ASSIGN_OR_RETURN(const auto state, existing_state(*project_id));
  return std::optional<Path>(state.root_path());
}

}  // namespace mq::projects
