// A project's orphan subject and the shape of an offered slot path.
#include "worktrees/subject.h"

#include <fmt/format.h>

#include <string_view>

#include "diagnostics/diagnostics.h"
#include "git/path_key.h"
#include "governance/cache.h"
#include "projects/machine.h"
#include "projects/store.h"
#include "util/path.h"
#include "util/result.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::worktrees::orphans {
namespace {

// Splits off the last component of a same_path key; none when there is no separator.
std::optional<std::pair<std::string_view, std::string_view>> split_last(std::string_view key) {
  // `/p/.worktrees/app/x` splits into `/p/.worktrees/app` and `x`. For `/x` the first part is
  // empty, which `offered_shape` refuses at the folder level.
  const auto slash = key.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::pair{key.substr(0, slash), key.substr(slash + 1)};
}

bool has_step_component(std::string_view key) {
  std::string_view rest = key;
  // Drops the one leading slash of an absolute path, which would otherwise read as an empty
  // component. `//a` is still refused, as is `a/`, whose last piece is empty.
  if (rest.starts_with('/')) rest.remove_prefix(1);
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (piece.empty() || piece == "." || piece == "..") return true;
    if (slash == std::string_view::npos) return false;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace

std::optional<std::string> Subject::offered_shape(const Path& path) const {
  // All splitting is done on the comparison key rather than on the path as given, so the checks
  // see the same text that `same_path` equality is based on.
  const std::string key = git::worktree::same_path_key(path);
  if (key.empty() || has_step_component(key)) return std::nullopt;
  const auto slot = split_last(key);
  if (!slot || slot->second.empty()) return std::nullopt;
  const auto folder = split_last(slot->first);
  if (!folder || folder->second.empty() || folder->first.empty()) return std::nullopt;
  if (!git::worktree::same_path(Path(std::string(folder->first)), worktrees_root())) return std::nullopt;
  // Returns the repository's own spelling, not the one in `path`, so callers get one name per
  // repository however the path was written.
  for (const auto& repository : repositories) {
    if (git::worktree::same_path(Path(repository.name), Path(std::string(folder->second)))) return repository.name;
  }
  return std::nullopt;
}

const OfferedRepository* Subject::repository_named(const std::string& name) const {
  for (const auto& repository : repositories) {
    if (git::worktree::same_path(Path(repository.name), Path(name))) return &repository;
  }
  return nullptr;
}

// Call order decides who wins: a later path whose folder name matches an earlier one is dropped
// silently, even if it points to a different repository.
void offer(std::vector<OfferedRepository>& offered, const Path& path) {
  const auto name = util::path::file_name(path);
  if (!name || !util::utf8::is_valid(name->string())) return;
  for (const auto& taken : offered) {
    if (git::worktree::same_path(Path(taken.name), *name)) return;
  }
  offered.push_back(OfferedRepository{name->string(), path});
}

std::expected<Subject, CoreError> orphans_subject(governance::Cache& cache, const std::string& project_id) {
  MQ_ASSIGN_OR_RETURN(const auto state, projects::machine::load(project_id));
  if (!state) return std::unexpected(CoreError::project_missing(project_id));
  if (!state->open) return std::unexpected(CoreError::project_not_open(project_id));
  Subject subject{.project_id = project_id, .base = state->root_path(), .repositories = {}};
  std::vector<Path> folders = {subject.base};
  // If the declaration cannot be read, the subject is still built, from the base folder alone.
  if (auto declared = projects::store::read(subject.base)) {
    for (const auto& external : declared->externals) {
      const Path path(external.path);
      // A relative external is resolved against the project base, not the process's working
      // directory.
      folders.push_back(path.is_absolute() ? path : subject.base / path);
    }
  }
  // The base comes first, so its names take precedence over those of the externals.
  for (const auto& folder : folders) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) continue;
    // Offered before the model is asked for, so the folder keeps its place even when its model
    // fails or is absent.
    offer(subject.repositories, folder);
    auto model = cache.model(folder);
    if (!model) {
      diagnostics::warned(fmt::format("[worktrees] the model of {} could not be read; its repositories are not named: {}",
                                      util::text::escaped_for_log(folder.string()),
                                      util::text::escaped_for_log(model.error().to_string())));
      continue;
    }
    // The read succeeded but there is no model for this folder, so there is nothing to add and
    // nothing to warn about.
    if (!*model) continue;
    offer(subject.repositories, Path((*model)->root));
    for (const auto& repository : (*model)->repositories) {
      if (!repository.path.empty()) offer(subject.repositories, Path(repository.path));
    }
  }
  return subject;
}

}  // namespace mq::worktrees::orphans
