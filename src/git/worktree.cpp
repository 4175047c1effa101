// Worktree add and removal rules.
#include "git/worktree.h"

#include "git/refs.h"
#include "git/text.h"
#include "git/warn.h"
#include "git/write.h"
#include "util/text.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>
#include <thread>

namespace mq::git::worktree {
namespace {

// Uses symlink_status, so a link counts as present even when its target is gone. A missing entry
// and a failed lookup both give false, which remove_tree and tree_retired take as nothing to
// remove.
bool can_examine(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

// The last component of a path, trailing separators ignored.
std::filesystem::path last_component(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  // A trailing separator leaves an empty filename: "a/b/" steps back to "a/b" and yields "b". The
  // root is left alone and yields an empty name, which in_worktree_slot refuses.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal.filename();
}

// The tree as the kernel would reach it, without following a link in its last component (so a
// link is removed as a link, never its target). A path that climbs with ".." is resolved whole,
// so "slot/.." can never pass for a slot.
std::filesystem::path resolved(const std::filesystem::path& tree) {
  std::error_code error;
  bool climbs = false;
  // The parts are read before normalizing, because lexically_normal folds "slot/.." away and the
  // climb could no longer be seen.
  for (const auto& part : tree) climbs = climbs || part == "..";
  std::filesystem::path normal = tree.lexically_normal();
  if (climbs) {
    // Resolving on disk matters when the part before ".." is a link: the kernel climbs from the
    // link's target, while a lexical fold would climb from the link itself. weakly_canonical also
    // accepts a tail that does not exist.
    auto whole = std::filesystem::weakly_canonical(tree, error);
    return error ? normal : whole;
  }
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  std::filesystem::path parent = normal.parent_path();
  // A bare relative name such as "t1" has an empty parent, so the current directory stands in for
  // it.
  if (parent.empty()) parent = ".";
  auto canonical_parent = std::filesystem::weakly_canonical(parent, error);
  if (error) return normal;
  return canonical_parent / normal.filename();
}

// Errors that may pass by themselves, such as a folder that gained a file while it was being
// emptied. remove_tree tries again on these and gives up at once on others.
bool is_transient(const std::error_code& error) {
  return error == std::errc::directory_not_empty || error == std::errc::device_or_resource_busy ||
         error == std::errc::resource_unavailable_try_again || error == std::errc::interrupted;
}

std::string detail_of(const std::optional<std::string>& text) {
  return text ? " (" + *text + ")" : std::string();
}

// Only a tree that git lists brings an owner; a tree certified by its slot path alone, or refused,
// falls back to the given repository. Ask before removing, since the listing is requested from the
// tree itself.
std::filesystem::path owner_of(const std::filesystem::path& repository,
                               const std::filesystem::path& tree) {
  const Certificate certificate = certified_worktree(repository, tree);
  return certificate.owner.value_or(repository);
}

// Paths of -z porcelain status output, a rename's source before its destination.
std::vector<std::string> status_paths(std::string_view output) {
  std::vector<std::string> paths;
  // The explicit length of 1 is needed: built from the bare literal, the view would end at the NUL
  // and be empty.
  const std::vector<std::string_view> fields = text::split(output, std::string_view("\0", 1));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    // An entry is two status letters, a space and at least one path character, so 4 is the
    // minimum. This also drops the empty field after the last NUL.
    if (field.size() < 4) continue;
    const bool moved = field[0] == 'R' || field[0] == 'C' || field[1] == 'R' || field[1] == 'C';
    // With -z git writes the destination first and the source as a separate field. "R  b c.txt",
    // "a.txt" gives "a.txt" then "b c.txt"; the extra step keeps the source from being parsed as
    // an entry of its own.
    if (moved && i + 1 < fields.size()) {
      if (!fields[i + 1].empty()) paths.emplace_back(fields[i + 1]);
      ++i;
    }
    paths.emplace_back(field.substr(3));
  }
  return paths;
}

// The folder that holds the slots may be a checkout of another repository (a project's
// governance checkout holding the slots of the repositories it governs): its own exclude file
// has to hide the slots too, or that checkout shows them as untracked.
void exclude_in_holder(const std::filesystem::path& repository, const std::filesystem::path& tree) {
  if (!in_worktree_slot(repository, tree)) return;
  std::filesystem::path self = tree.lexically_normal();
  if (!self.has_filename()) self = self.parent_path();
  // Three steps up from "root/.worktrees/repo/t1" reach "root". The slot check above guarantees
  // those levels, and dropping a trailing separator keeps the count right.
  exclude_ours_at_top(self.parent_path().parent_path().parent_path());
}

}  // namespace

void exclude_ours_at_top(const std::filesystem::path& folder) {
  auto top = run_read(folder, {"rev-parse", "--show-toplevel"}, "locating the checkout that holds the slots");
  // Not a checkout, or one further up: a line anchored at its top would not name these slots.
  if (!top) return;
  std::error_code error;
  // Compares the folders on disk rather than their spelling, so a link or another form of the same
  // path still matches. A failed comparison gives false and ends quietly.
  if (!std::filesystem::equivalent(std::filesystem::path(std::string(text::trim(*top))), folder, error)) return;
  if (auto excluded = write::exclude_ours(folder); !excluded) {
    warned(fmt::format("[git] our own directories were not excluded in {}: {}",
                       util::text::escaped_for_log(shown(folder)),
                       util::text::escaped_for_log(display(excluded.error()))));
  }
}

std::expected<void, CoreError> add_from(const std::filesystem::path& repository,
                                        const std::filesystem::path& tree,
                                        const std::string& branch,
                                        const std::optional<std::string>& start) {
  // The name goes into the arguments ahead of end_of_options, which therefore does not cover it;
  // this check has to come first.
  MQ_TRY(refs::checked_branch(branch));
  Args args = {"worktree", "add", "-b", branch};
  // Starting from a remote branch such as origin/main could otherwise make git set it as the new
  // branch's upstream.
  if (start) args.emplace_back("--no-track");
  args.insert(args.end(), {std::string(refs::end_of_options), tree.string()});
  if (start) args.push_back(*start);
  MQ_TRY(run_read(repository, args,
                  fmt::format("creating a worktree for '{}' in {}", branch, shown(repository))));
  // The worktree exists by now, so a failure from here on is logged and the add still counts as
  // done.
  if (auto excluded = write::exclude_ours(tree); !excluded) {
    warned(fmt::format("[git] our own directories were not excluded in {}: {}", util::text::escaped_for_log(shown(tree)),
                       util::text::escaped_for_log(display(excluded.error()))));
  }
  exclude_in_holder(repository, tree);
  return {};
}

// Compares the last three names only: for repository "/w/repo", "/w/.worktrees/repo/t1" passes,
// while "/w/.worktrees/other/t1" and "/w/.worktrees/repo" do not. Links and climbs are not
// followed here, so certified_worktree passes a resolved path.
bool in_worktree_slot(const std::filesystem::path& repository, const std::filesystem::path& tree) {
  const std::filesystem::path normal = tree.lexically_normal();
  std::filesystem::path self = normal.has_filename() ? normal : normal.parent_path();
  if (!self.has_parent_path() || self == self.root_path()) return false;
  const std::filesystem::path slot = self.parent_path();
  const std::filesystem::path repository_name = last_component(repository);
  if (repository_name.empty() || !slot.has_parent_path() || slot == slot.root_path()) return false;
  const std::filesystem::path slots = slot.parent_path();
  return same_path(slots.filename(), std::filesystem::path(worktree_slot)) &&
         same_path(slot.filename(), repository_name) && !self.filename().empty() &&
         self.filename() != "." && self.filename() != "..";
}

// Git is asked from inside the tree, so the answer names whichever repository owns it, not the one
// a caller had in mind. When the listing fails the result is unknown, kept apart from not_listed
// for the refusal text.
Provenance provenance(const std::filesystem::path& tree) {
  const auto listed = worktrees_listed_from(tree);
  if (!listed) return {.kind = Provenance::Kind::unknown, .owner = {}};
  const std::filesystem::path real = resolved(tree);
  // Entry 0 is the main worktree. Skipping it means a repository's own checkout is never reported
  // as owned, and so never certified through the listing.
  for (std::size_t i = 1; i < listed->size(); ++i) {
    const auto& entry = (*listed)[i];
    if (same_path(entry, tree) || same_path(entry, real)) {
      return {.kind = Provenance::Kind::owned, .owner = listed->front()};
    }
  }
  return {.kind = Provenance::Kind::not_listed, .owner = {}};
}

Certificate certified_worktree(const std::filesystem::path& repository,
                               const std::filesystem::path& tree) {
  // Git's answer is tried first because it also names the owner. The path rule then covers folders
  // git cannot vouch for, such as a slot left half made.
  const Provenance origin = provenance(tree);
  if (origin.kind == Provenance::Kind::owned) {
    return {.certified = true, .owner = origin.owner, .refusal = {}};
  }
  // With the path resolved, "slots/t1/.." becomes the slots folder itself, which lacks the three
  // levels and is refused.
  if (in_worktree_slot(repository, resolved(tree))) {
    return {.certified = true, .owner = std::nullopt, .refusal = {}};
  }
  const std::string_view reason =
      origin.kind == Provenance::Kind::not_listed
          ? "git no lo registra como worktree suyo y su ruta no es la de un hueco de worktrees"
          : "no se pudo preguntar a git de quién es y su ruta no es la de un hueco de worktrees";
  return {.certified = false, .owner = std::nullopt,
          .refusal = fmt::format("no se retira porque {} (D-2)", reason)};
}

std::optional<std::string> remove_tree(const std::filesystem::path& repository,
                                       const std::filesystem::path& tree) {
  if (!can_examine(tree)) return std::nullopt;
  const Certificate certificate = certified_worktree(repository, tree);
  if (!certificate.certified) return certificate.refusal;
  // The certified path is the resolved one: that is what gets removed.
  const std::filesystem::path target = resolved(tree);
  std::error_code error;
  // Up to four attempts with 20 ms between them, so at most 60 ms is spent sleeping. Finding the
  // tree already gone counts as success.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    error.clear();
    std::filesystem::remove_all(target, error);
    if (!error || error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (!is_transient(error)) break;
  }
  return fmt::format("no se pudo retirar el árbol: {}", error.message());
}

// The result is judged by looking at the disk and at git afterwards; the text from remove_tree
// only adds detail. The caller passes the owner because it must be found while the tree still
// exists.
std::vector<Leftover> tree_retired(const std::filesystem::path& repository,
                                   const std::filesystem::path& tree,
                                   const std::filesystem::path& owner) {
  const std::optional<std::string> removal = remove_tree(repository, tree);
  (void)prune(owner);  // a failed prune leaves only git's record, which is checked below
  if (!can_examine(tree)) {
    // Only a definite yes is reported; when git cannot answer, no leftover is claimed.
    if (is_registered(owner, tree) == true) {
      return {{Leftover::Kind::in_git,
               fmt::format("{} (ya no está en disco, pero git sigue registrándolo)", shown(tree))}};
    }
    return {};
  }
  return {{Leftover::Kind::on_disk, shown(tree) + detail_of(removal)}};
}

std::vector<Leftover> retire_tree(const std::filesystem::path& repository,
                                  const std::filesystem::path& tree) {
  // owner_of is evaluated as an argument, so it runs before the removal starts.
  return tree_retired(repository, tree, owner_of(repository, tree));
}

std::vector<Leftover> undo_add(const std::filesystem::path& repository,
                               const std::filesystem::path& tree, const OwnedBranch& branch) {
  const std::filesystem::path owner = owner_of(repository, tree);
  // The tree goes before the branch because git refuses to delete a branch that a worktree has
  // checked out.
  std::vector<Leftover> leftovers = tree_retired(repository, tree, owner);
  // A name that is no branch name is never handed to git, where it could read as an option.
  std::expected<std::string, CoreError> deleted = refs::checked_branch(branch.name());
  if (deleted) {
    deleted = run_read(owner, {"branch", "-D", std::string(refs::end_of_options), branch.name()},
                       fmt::format("deleting the branch '{}'", branch.name()));
  }
  // Checks the outcome instead of trusting the delete: a branch that was already absent makes git
  // fail but leaves nothing behind, so undoing twice is harmless.
  if (branch_exists(owner, branch.name()) == true) {
    const std::optional<std::string> detail =
        deleted ? std::nullopt : std::optional<std::string>(display(deleted.error()));
    leftovers.push_back({Leftover::Kind::in_git,
                         fmt::format("branch '{}' in {}{}", branch.name(), shown(owner),
                                     detail_of(detail))});
  }
  return leftovers;
}

// Asks from the repository, so it still works once the tree is gone. Unlike provenance it also
// matches the main worktree, and it gives no value when git cannot list.
Probe is_registered(const std::filesystem::path& repository, const std::filesystem::path& tree) {
  const auto listed = worktrees_listed_from(repository);
  if (!listed) return std::nullopt;
  const std::filesystem::path real = resolved(tree);
  for (const auto& entry : *listed) {
    if (same_path(entry, tree) || same_path(entry, real)) return true;
  }
  return false;
}

MergeState merge_state(const std::filesystem::path& repository, const std::string& branch,
                       const std::vector<std::string>& preferred_bases) {
  if (!is_repo(repository)) {
    return Unknown{fmt::format("{} ya no responde como repositorio de git", shown(repository))};
  }
  // Only a definite no means gone; an unanswered probe goes on to the comparisons.
  if (branch_exists(repository, branch) == false) return Gone{};
  // Order decides the answer, since the first base containing the branch is returned. Preferred
  // bases come first, then each usual name, local before origin.
  std::vector<std::string> candidates = preferred_bases;
  for (const std::string name : {"main", "master", "develop"}) {
    candidates.push_back(name);
    candidates.push_back("origin/" + name);
  }
  std::vector<std::string> found;
  std::optional<std::uint64_t> fewest;
  for (const std::string& candidate : candidates) {
    if (succeeds(repository, {"rev-parse", "--verify", "--quiet", candidate + "^{commit}"}) != true) {
      continue;
    }
    found.push_back(candidate);
    const Probe merged = succeeds(repository, {"merge-base", "--is-ancestor", std::string(refs::end_of_options), branch, candidate});
    if (merged == true) return Merged{candidate};
    // No answer from git ends the search, so a merge is neither claimed nor denied on partial
    // evidence.
    if (!merged) {
      return Unknown{fmt::format("git could not compare '{}' with '{}'", branch, candidate)};
    }
    // Counts commits reachable from the branch but not from the base: two commits on top of main
    // give 2.
    const auto counted =
        run_read(repository, {"rev-list", "--count", std::string(refs::end_of_options), candidate + ".." + branch},
                 "counting unmerged commits");
    if (!counted) continue;
    const std::string_view number = text::trim(*counted);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be a number. A base whose count fails stays in the found list but does
    // not affect the minimum.
    if (error != std::errc() || end != number.data() + number.size() || number.empty()) continue;
    if (!fewest || value < *fewest) fewest = value;
  }
  if (found.empty()) {
    return Unknown{fmt::format("no integration branch found in {} (looked for main, master, develop)",
                               shown(repository))};
  }
  // The count belongs to the nearest base, while the list names every base found: 2 beyond one and
  // 5 beyond another reports 2.
  if (fewest) return Unmerged{found, *fewest};
  return Unknown{fmt::format("could not count what '{}' has beyond {}", branch, text::join(found, ", "))};
}

std::expected<std::vector<std::filesystem::path>, CoreError> dirty_paths(
    const std::filesystem::path& folder) {
  MQ_ASSIGN_OR_RETURN(const std::string out,
                      run_read(folder, {"status", "--porcelain", "-z"},
                               fmt::format("checking for changes in {}", shown(folder))));
  std::vector<std::filesystem::path> paths;
  // Git gives these paths from the top of the checkout, so the folder must be that top for the
  // joined paths to be real.
  for (const std::string& path : status_paths(out)) paths.push_back(folder / path);
  return paths;
}

std::expected<std::vector<std::string>, CoreError> changed_entries(
    const std::filesystem::path& folder) {
  MQ_ASSIGN_OR_RETURN(const std::string out,
                      run_read(folder, {"status", "--porcelain", "-z", "--untracked-files=all"},
                               fmt::format("listing the changes in {}", shown(folder))));
  std::vector<std::string> entries = status_paths(out);
  for (std::string& entry : entries) {
    for (char& c : entry) {
      // Entries use forward slashes whatever separator they arrived with, so callers can compare
      // them as plain text.
      if (c == '\\') c = '/';
    }
  }
  return entries;
}

}  // namespace mq::git::worktree
