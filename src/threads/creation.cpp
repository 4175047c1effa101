// Creating threads over new worktrees, copies of them, their names, and further roots.
#include "threads/creation.h"

#include <fmt/format.h>

#include "diagnostics/diagnostics.h"
#include "git/path_key.h"
#include "git/probes.h"
#include "git/write.h"
#include "threads/record_file.h"
#include "threads/slug.h"
#include "util/path.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::threads::registry {
namespace {

// Counted in bytes, as string_view::size gives them: an 'ñ' in UTF-8 uses up two.
constexpr std::size_t max_branch_bytes = 200;
// Bounds the search in copy_name. The first candidate carries no number, so the last one tried
// ends in "(copia 99)".
constexpr int max_copies = 99;

std::string shown(const Path& path) { return path.string(); }

// The overload with an error code returns false instead of throwing, so a path that cannot be
// examined counts as absent.
bool something_at(const Path& path) {
  std::error_code error;
  // A link counts when what it points to exists.
  return std::filesystem::exists(path, error);
}

// Only repository and role carry over. The worktree paths stay behind because a copy gets its own
// from worktree_path.
std::vector<model::RepoSelection> selections_of(const model::Thread& thread) {
  std::vector<model::RepoSelection> repos;
  for (const auto& root : thread.roots) repos.push_back({root.repo, root.role});
  return repos;
}

// A project folder that is the top of a git repository would show every worktree under it as a
// change of that repository; its local exclude hides them. A failure only warns.
void hide_worktree_slots(const Path& base) {
  // A base outside any repository fails here too, and then there is no status for the worktrees to
  // show up in, so nothing is logged.
  auto top = git::worktree::run_read(base, {"rev-parse", "--show-toplevel"}, "finding the top of the project");
  if (!top) return;
  // Git ends its answer with a newline and may spell the folder differently when links are
  // involved, so the text is trimmed and both sides are resolved before the comparison. A base
  // that is merely somewhere below the top is left alone.
  auto base_real = util::path::resolve(base);
  auto top_real = util::path::resolve(std::string(util::text::trim(*top)));
  if (!base_real || !top_real || !util::path::same_path(*base_real, *top_real)) return;
  // Only a definite yes ends the work here. When the question itself fails, the exclude is still
  // attempted. The leading slash in the pattern written below ties it to the top of the
  // repository.
  if (git::worktree::succeeds(base, {"check-ignore", "-q", "--", ".worktrees/"}) == true) return;
  if (auto excluded = git::write::exclude(base, "/.worktrees/", git::write::ExcludeScope::local); !excluded) {
    diagnostics::warned(fmt::format("[threads] the worktrees folder was not excluded in {}: {}",
                                    shown(base), excluded.error().to_string()));
  }
}

// The branch name must be exactly what git would make of it: nothing trimmed, split or refused.
bool branch_shape_is_usable(std::string_view branch) {
  if (branch.empty() || branch.size() > max_branch_bytes) return false;
  // A leading dash could be read as an option on a git command line.
  if (branch.front() == '-' || branch.front() == '/') return false;
  if (branch.back() == '.' || branch.back() == '/') return false;
  for (std::string_view pair : {"..", "//", "@{"}) {
    if (branch.find(pair) != std::string_view::npos) return false;
  }
  // The character check stands apart from the shape checks above: it accepts an empty name and
  // knows nothing of position or pairs.
  return is_usable_branch(branch);
}

}  // namespace

// conflict looks for a folder at the path built here and create_recording later makes the worktree
// at it, so both have to pass the same slug and base. With different ones the check would look at
// another folder than the one being made.
std::expected<Path, CoreError> worktree_path(const Path& repo, std::string_view slug,
                                             const std::optional<Path>& base) {
  const auto name = util::path::file_name(repo);
  if (!name) return std::unexpected(CoreError::git_error(fmt::format("{} has no directory name", shown(repo))));
  std::optional<Path> folder = base;
  // The parent is needed only without a base, so a repository that has a name but no parent is
  // refused only in that case.
  if (!folder) folder = util::path::parent(repo);
  if (!folder) return std::unexpected(CoreError::git_error(fmt::format("{} has no parent directory", shown(repo))));
  return *folder / ".worktrees" / *name / std::string(slug);
}

// Walks decoded characters rather than bytes, because the bytes of an ordinary letter can fall in
// the control range: 'É' is C3 89 in UTF-8, and 0x89 alone would look like a C1 control. An empty
// name passes, so a caller that needs a non-empty one must check for that itself, as
// branch_shape_is_usable does.
bool is_usable_branch(std::string_view name) {
  while (!name.empty()) {
    const util::utf8::Step step = util::utf8::decode_step(name);
    const char32_t c = step.scalar;
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
    if (std::u32string_view(U" ~^:?*[\\").find(c) != std::u32string_view::npos) return false;
    name.remove_prefix(step.length);
  }
  return true;
}

// Callers must go on with the returned string and not with their argument: "  feature/x " is
// accepted, but only as "feature/x".
std::expected<std::string, CoreError> usable_branch(std::string_view branch) {
  const std::string trimmed(util::text::trim(branch));
  if (!branch_shape_is_usable(trimmed)) {
    return std::unexpected(
        CoreError::invalid_thread_name(trimmed, "la tarea declara una rama que git no aceptaría"));
  }
  return trimmed;
}

std::expected<void, AddFailure> add_tree(const Path& repo, const Path& tree, const std::string& branch,
                                         const std::optional<std::string>& start) {
  // Asked before the add, since afterwards a branch left by the failed attempt could not be told
  // from one that was there all along.
  const git::worktree::Probe existed = git::worktree::branch_exists(repo, branch);
  auto added = git::worktree::add_from(repo, tree, branch, start);
  if (added) return {};
  AddFailure failure{std::move(added.error()), {}};
  // The branch is deleted only when it was definitely absent before and is definitely present now.
  // An answer that is neither yes nor no, on either side, leaves it alone and reports just the
  // error of the add.
  if (existed != false || git::worktree::branch_exists(repo, branch) != true) return std::unexpected(std::move(failure));
  // -D deletes the branch even if it is unmerged, and --end-of-options keeps git from reading the
  // name as an option.
  auto deleted = git::worktree::run_read(repo, {"branch", "-D", "--end-of-options", branch},
                                         fmt::format("deleting the branch '{}'", branch));
  // Whether the branch is still there decides, not the outcome of the delete command. An error
  // from that command is only added to the text in parentheses.
  if (git::worktree::branch_exists(repo, branch) == true) {
    failure.left.push_back(fmt::format("branch '{}' in {}{}", branch, git::worktree::shown(repo),
                                       deleted ? "" : " (" + deleted.error().to_string() + ")"));
  }
  return std::unexpected(std::move(failure));
}

// A leftover from one worktree does not stop the loop, so the remaining ones are still taken back.
// With nothing created and nothing left already, the error comes back unchanged, which lets
// callers use this even when the very first step fails.
CoreError rollback(const std::vector<Created>& created, CoreError error, std::vector<std::string> left_already) {
  std::vector<std::string> left = std::move(left_already);
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    for (const auto& leftover : git::worktree::undo_add(it->repo, it->worktree, it->branch)) {
      left.push_back(leftover.text);
    }
  }
  if (left.empty()) return error;
  return CoreError::rollback_incomplete(std::move(error), std::move(left));
}

// Undoes the path building of worktree_path: /w/.worktrees/app/fix goes up through
// /w/.worktrees/app and /w/.worktrees to /w. Only the first root is looked at, so a thread's later
// roots have no say in its base.
std::optional<Path> base_of(const model::Thread& thread) {
  if (thread.roots.empty()) return std::nullopt;
  std::optional<Path> folder = Path(thread.roots.front().worktree);
  for (int level = 0; level < 3 && folder; ++level) folder = util::path::parent(*folder);
  if (!folder || folder->empty()) return std::nullopt;
  return folder;
}

// The result has two layers. An error means the check could not be made, a text is the reason the
// name is taken, and an empty optional means it is free. The branch is compared with those of all
// listed threads, whatever their repositories, so two threads cannot share a branch name even over
// different repositories.
std::expected<std::optional<std::string>, CoreError> ThreadRegistry::conflict(
    std::string_view branch, std::string_view slug, const std::vector<model::RepoSelection>& repos,
    const std::optional<Path>& base) const {
  MQ_ASSIGN_OR_RETURN(const auto threads, list());
  for (const auto& thread : threads) {
    if (model::branch_of(thread) == branch) {
      return fmt::format("el hilo «{}» ya está sobre la rama '{}'", thread.name, branch);
    }
  }
  // Needed besides the branch check because folders are named by the slug, which differs from the
  // branch when the request brings its own. It also finds folders that belong to no listed thread.
  for (const auto& repo : repos) {
    MQ_ASSIGN_OR_RETURN(const Path path, worktree_path(repo.repo, slug, base));
    if (something_at(path)) return fmt::format("la carpeta {} ya existe", shown(path));
  }
  return std::nullopt;
}

// Refusals that need no worktree come first, so they have nothing to undo. After that each
// repository gets its worktree in request order, and the record is written only once all of them
// stand. A failure in the loop or in that write goes through rollback, which takes back what
// `created` holds.
std::expected<Recorded, CoreError> ThreadRegistry::create_recording(const Path& dir,
                                                                    const CreateRequest& request) {
  if (request.repos.empty()) {
    return std::unexpected(
        CoreError::invalid_thread_name(request.name, "a thread needs at least one repository to mount"));
  }
  MQ_ASSIGN_OR_RETURN(const std::string slug, slug::slugify(request.name));
  std::string branch = slug;
  // A requested branch replaces only the branch name. The folder keeps the slug, so "feature/x"
  // does not produce a nested folder.
  if (request.branch) {
    MQ_ASSIGN_OR_RETURN(branch, usable_branch(*request.branch));
  }
  MQ_ASSIGN_OR_RETURN(const auto reason, conflict(branch, slug, request.repos, request.base));
  if (reason) return std::unexpected(CoreError::thread_name_taken(request.name, *reason));
  MQ_ASSIGN_OR_RETURN(std::string id, fresh_id(dir));

  std::vector<Created> created;
  for (const auto& repo : request.repos) {
    if (!git::worktree::is_repo(repo.repo)) {
      return std::unexpected(rollback(
          created, CoreError::git_error(fmt::format("{} is not a git repository", repo.repo))));
    }
    auto path = worktree_path(repo.repo, slug, request.base);
    if (!path) return std::unexpected(rollback(created, std::move(path.error())));
    // The failing repository is not in `created`, so rollback would not know of it. What its own
    // attempt left is handed over separately.
    if (auto added = add_tree(repo.repo, *path, branch); !added) {
      return std::unexpected(rollback(created, std::move(added.error().error), std::move(added.error().left)));
    }
    // Added only after the worktree was made, so rollback never undoes one that was not. The
    // just_created mark goes with the branch to undo_add.
    created.push_back({repo.repo, path->string(), git::worktree::OwnedBranch::just_created(branch), repo.role});
  }
  // Placed after the loop, so a creation that fails in one of the repositories leaves the
  // project's exclude list as it was.
  if (request.base) hide_worktree_slots(*request.base);

  model::Thread thread{.id = std::move(id),
                       .name = request.name,
                       .description = request.description,
                       .roots = {},
                       .agent_profile_id = request.agent_profile_id,
                       .role = request.role,
                       .branch = branch,
                       .spec_level = request.spec_level,
                       .created_at = model::now_iso8601()};
  // The roots keep the order of the request. That matters later, because base_of and add_root
  // derive folder and slug from the first one.
  for (const auto& made : created) thread.roots.push_back({made.repo, made.worktree, made.role});
  if (auto written = mq::catalog::write(dir, thread.id, thread); !written) {
    return std::unexpected(rollback(created, std::move(written.error())));
  }
  MQ_TRY(append(thread));
  return Recorded{std::move(thread), std::move(created)};
}

// The request is taken by value so that its role can be cleared without touching the caller's. A
// thread made this way carries no role, while duplicate calls create_recording directly to keep
// the one of its source.
std::expected<model::Thread, CoreError> ThreadRegistry::create(const Path& dir, CreateRequest request) {
  request.role.reset();
  MQ_ASSIGN_OR_RETURN(Recorded recorded, create_recording(dir, request));
  return std::move(recorded.thread);
}

// No branch is passed, so the copy's branch comes from the slug of its new name. Passing the
// source's branch would make conflict refuse the copy, as the source already holds it. The
// source's base is reused, which places the copy's worktrees beside the originals. add_tree gets
// no start, so the copy does not begin from the source's branch.
std::expected<model::Thread, CoreError> ThreadRegistry::duplicate(const Path& dir, std::string_view id,
                                                                  std::string_view name) {
  MQ_ASSIGN_OR_RETURN(const model::Thread source, get(id));
  MQ_ASSIGN_OR_RETURN(Recorded recorded,
                      create_recording(dir, {.name = std::string(name),
                                             .description = source.description,
                                             .agent_profile_id = source.agent_profile_id,
                                             .repos = selections_of(source),
                                             .branch = std::nullopt,
                                             .spec_level = source.spec_level,
                                             .role = source.role,
                                             .base = base_of(source)}));
  return std::move(recorded.thread);
}

// Only proposes a name and reserves nothing, so duplicate runs the same conflict check again when
// the name is used.
std::expected<std::string, CoreError> ThreadRegistry::copy_name(std::string_view id) const {
  MQ_ASSIGN_OR_RETURN(const model::Thread source, get(id));
  const auto repos = selections_of(source);
  const auto base = base_of(source);
  for (int n = 1; n <= max_copies; ++n) {
    const std::string candidate =
        n == 1 ? fmt::format("{} (copia)", source.name) : fmt::format("{} (copia {})", source.name, n);
    MQ_ASSIGN_OR_RETURN(const std::string slug, slug::slugify(candidate));
    // The slug stands for both branch and folder because duplicate will request no branch. If a
    // thread already holds 'login-copia', "Login (copia)" is passed over and "Login (copia 2)" is
    // tried with 'login-copia-2'.
    MQ_ASSIGN_OR_RETURN(const auto reason, conflict(slug, slug, repos, base));
    if (!reason) return candidate;
  }
  return std::unexpected(
      CoreError::thread_name_taken(source.name, fmt::format("ya hay {} copias suyas", max_copies)));
}

// The git work happens first, without the record files' lock. The lock is then held just to reread
// the record, add the root and write it. From the moment the worktree exists, a failure to reread
// or write takes it back.
std::expected<model::Thread, CoreError> ThreadRegistry::add_root(const Path& dir, std::string_view id,
                                                                 const std::string& repo, model::Role role) {
  MQ_ASSIGN_OR_RETURN(const model::Thread listed, get(id));
  for (const auto& root : listed.roots) {
    // Compared as paths and not as strings, so a trailing slash does not let the same repository
    // in twice.
    if (util::path::same_path(root.repo, repo)) {
      return std::unexpected(CoreError::root_already_mounted(std::string(id), repo));
    }
  }
  if (!git::worktree::is_repo(repo)) {
    return std::unexpected(CoreError::git_error(fmt::format("{} is not a git repository", repo)));
  }
  // The new worktree goes on the thread's own branch, so the branch name is the same across its
  // roots. Its folder name comes from the first worktree and not from the thread's name, which
  // keeps the folders alike even when the name no longer matches them.
  const std::string branch = model::branch_of(listed);
  // Without a first root there is no slug or base to place the worktree by.
  const auto slug = listed.roots.empty() ? std::nullopt
                                         : util::path::file_name(listed.roots.front().worktree);
  if (!slug || !util::utf8::is_valid(slug->native())) {
    return std::unexpected(CoreError::thread_not_found(std::string(id)));
  }
  const auto base = base_of(listed);
  MQ_ASSIGN_OR_RETURN(const Path path, worktree_path(repo, slug->native(), base));
  if (auto added = add_tree(repo, path, branch); !added) {
    // Nothing was created before this step, so the list is empty and only leftovers of the failed
    // attempt can turn the error into rollbackIncomplete.
    return std::unexpected(rollback({}, std::move(added.error().error), std::move(added.error().left)));
  }
  if (base) hide_worktree_slots(*base);
  const std::vector<Created> created = {
      {repo, path.string(), git::worktree::OwnedBranch::just_created(branch), role}};

  model::Thread changed;
  {
    // The block ends the hold before publish is called.
    auto files = hold_record_files();
    // `listed` was fetched before the git work and may be out of date. Building on the file's
    // present content keeps changes written in the meantime, and `listed` serves only when the
    // reread yields no record.
    auto current = files.reread(dir, id);
    if (!current) {
      // Released by hand because rollback runs git, and other record writes should not wait for
      // that.
      files.unlock();
      return std::unexpected(rollback(created, std::move(current.error())));
    }
    changed = current->value_or(listed);
    changed.roots.push_back({repo, path.string(), role});
    // A record without a stored branch gets the one its new worktree was just made on.
    if (!changed.branch) changed.branch = branch;
    if (auto written = mq::catalog::write(dir, id, changed); !written) {
      files.unlock();
      return std::unexpected(rollback(created, std::move(written.error())));
    }
  }
  MQ_TRY(publish(changed));
  return changed;
}

}  // namespace mq::threads::registry
