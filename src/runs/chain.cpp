// A chain's worktree and branch: what an earlier chain left, creating, adopting and retiring.
#include "runs/chain.h"

#include <algorithm>
#include <array>

#include "diagnostics/diagnostics.h"
#include "git/path_key.h"
#include "git/probes.h"
#include "git/reset_records.h"
#include "git/write.h"
#include "paths/paths.h"
#include "runs/dossier.h"
#include "runs/profiles.h"
#include "util/result.h"
#include "util/fs.h"
#include "util/same_content.h"
#include "util/text.h"

namespace mq::runs::chain {
namespace {

using git::worktree::OwnedBranch;

void warn(const std::string& text) { diagnostics::warned("[chain] " + text); }

// A path, branch or message as a log line carries it.
std::string logged(std::string_view text) { return util::text::escaped_for_log(text); }

enum class Preserved { kept_or_none, not_kept };

// Copies the worktree's record folder into the application home. Not kept: there is a record
// folder and no complete copy of it could be made.
Preserved preserve_record(const Chain& chain) {
  const auto record = chain.worktree / ".vzk";
  std::error_code error;
  // Only a real folder is a record; a link named so is never followed out of the worktree.
  const bool is_record = std::filesystem::symlink_status(record, error).type() == std::filesystem::file_type::directory;
  auto home = paths::morvaquentis_home();
  if (!home) {
    warn("the run's record was not preserved: " + logged(home.error().to_string()));
    return is_record ? Preserved::not_kept : Preserved::kept_or_none;
  }
  if (!is_record) return Preserved::kept_or_none;
  const auto folder = *home / "runs" / chain.branch;
  // A retirement cut short while copying left a temporary that is no record; one cut short after
  // its copy was named left the record kept, which is recognised instead of kept twice.
  (void)util::fs::sweep_interrupted_copies(folder);
  const std::string stamp = git::write::record_stamp();
  auto kept = util::fs::keep_copy_once(record, folder, stamp);
  if (!kept) {
    warn("the run's record was not fully preserved at " + logged((folder / stamp).string()) + ": " +
         logged(kept.error().description()));
    return Preserved::not_kept;
  }
  // A copy that could not hold everything of the record is no copy: retiring the worktree would
  // delete what it missed.
  const bool whole = std::none_of(kept->left_out.begin(), kept->left_out.end(),
                                  [](const util::fs::LeftOut& entry) { return util::fs::loses_content(entry.kind); });
  if (kept->path.empty() || !whole) {
    warn("the run's record was not fully preserved at " + logged((folder / stamp).string()) +
         ": it could not be copied whole; left out: " + logged(util::fs::describe(kept->left_out)));
    return Preserved::not_kept;
  }
  if (kept->earlier) {
    warn("the run's record was preserved already at " + logged(kept->path.string()));
    return Preserved::kept_or_none;
  }
  std::string line = "the run's record was preserved at " + logged(kept->path.string());
  if (!kept->left_out.empty()) line += "; left out: " + logged(util::fs::describe(kept->left_out));
  warn(line);
  return Preserved::kept_or_none;
}

// Before the worktree goes, its kept record takes a name that says it is being deleted, in one
// rename: a removal cut short then leaves no part of it under ".vzk", where the next retirement
// would keep it as a record of its own. False when the record could not be moved; the worktree
// stays whole then.
bool record_set_aside(const Chain& chain) {
  const auto record = chain.worktree / ".vzk";
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(record, error))) return true;
  auto moved = git::write::set_for_deletion(record);
  if (moved) return true;
  warn("the worktree at " + logged(chain.worktree.string()) + " stays: its run's record could not be set aside (" +
       logged(moved.error().message()) + ")");
  return false;
}

}  // namespace

std::optional<Mode> mode_for(const threads::model::Thread& thread,
                             const std::vector<developments::model::Development>& developments,
                             const std::filesystem::path& repository) {
  if (!thread.development_id) return std::nullopt;
  for (const auto& development : developments) {
    if (development.id != *thread.development_id) continue;
    for (const auto& root : development.roots.value_or(std::vector<developments::model::DevelopmentRoot>{})) {
      if (root.role == threads::model::Role::governed && git::worktree::same_path(root.repo, repository)) {
        return Mode{.worktree = root.worktree, .branch = root.branch};
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::expected<Resumption, CoreError> resumption(const std::filesystem::path& repository,
                                                const std::filesystem::path& worktree, const std::string& branch,
                                                const std::optional<Mode>& mode) {
  std::error_code error;
  const bool folder = std::filesystem::is_directory(worktree, error);
  const git::worktree::Probe branch_there = git::worktree::branch_exists(repository, branch);
  if (folder) {
    if (branch_there == false) return std::unexpected(CoreError::chain_tree_without_branch(worktree.string(), branch));
    if (git::worktree::is_registered(repository, worktree) == false) {
      return std::unexpected(CoreError::chain_worktree_unavailable(
          worktree.string(), "the path is there but git does not know it as a worktree of this repository"));
    }
    return vzk_record(worktree) ? Resumption::resume : Resumption::restart;
  }
  if (branch_there == false) return Resumption::fresh;
  if (mode) {
    const auto merged = git::worktree::succeeds(repository, {"merge-base", "--is-ancestor", branch, mode->branch});
    if (merged == false) return std::unexpected(CoreError::chain_branch_awaits_merge(branch, mode->branch));
  }
  return std::unexpected(CoreError::chain_branch_without_tree(branch));
}

Judgement judged(Resumption resumption, const std::filesystem::path& worktree, const std::filesystem::path& runner) {
  if (resumption != Resumption::resume) return Judgement{.resumption = resumption};
  const auto record = vzk_record(worktree);
  if (!record) return Judgement{.resumption = Resumption::resume};
  const auto verdict = verdict::of(runner, *record);
  if (const auto* decided = std::get_if<verdict::Decided>(&verdict)) {
    return Judgement{.previous = PreviousRun{.outcome = decided->outcome, .iterations = decided->iterations},
                     .resumption = Resumption::new_run};
  }
  return Judgement{.resumption = Resumption::resume,
                   .recorded_profile = std::get<verdict::Undecided>(verdict).recorded_profile};
}

std::expected<Chain, CoreError> Chain::start(const std::filesystem::path& repository,
                                             const std::filesystem::path& worktree, const std::string& branch,
                                             const std::filesystem::path& governance, std::optional<Mode> mode) {
  const auto base = mode ? std::optional<std::string>(mode->branch) : std::nullopt;
  if (auto added = git::worktree::add_from(repository, worktree, branch, base); !added) {
    return std::unexpected(CoreError::chain_worktree_unavailable(worktree.string(), added.error().to_string()));
  }
  if (!mode) {
    if (auto published = publish_if_unpublished(worktree, branch); !published) {
      for (const auto& leftover : git::worktree::undo_add(repository, worktree, OwnedBranch::just_created(branch))) {
        warn("undoing an unpublishable step 1 left " + logged(leftover.text));
      }
      return std::unexpected(std::move(published).error());
    }
  }
  return Chain{.repo = repository, .worktree = worktree, .branch = branch, .governance = governance, .mode = std::move(mode)};
}

std::expected<Chain, CoreError> Chain::adopt(const std::filesystem::path& repository,
                                             const std::filesystem::path& worktree, const std::string& branch,
                                             const std::filesystem::path& governance, std::optional<Mode> mode) {
  if (!mode) MQ_TRY(publish_if_unpublished(worktree, branch));
  return Chain{.repo = repository, .worktree = worktree, .branch = branch, .governance = governance, .mode = std::move(mode)};
}

std::vector<git::worktree::Leftover> Chain::retire(const Chain& chain) {
  if (preserve_record(chain) == Preserved::not_kept) {
    // Removing the worktree now would lose the only copy of the run's record.
    warn("the worktree at " + logged(chain.worktree.string()) +
         " stays with its run's record, since the record could not be kept in the application home; nothing of "
         "the run was removed");
    return {};
  }
  if (vzk_record(chain.worktree)) {
    warn("the worktree at " + logged(chain.worktree.string()) +
         " holds a run's record; it stays so the chain can be resumed, and only a resume that finishes or a reset "
         "retires it");
    return {};
  }
  if (!record_set_aside(chain)) return {};
  std::vector<std::string> targets;
  if (chain.mode) targets.push_back(chain.mode->branch);
  const auto state = git::worktree::merge_state(chain.repo, chain.branch, targets);
  if (std::holds_alternative<git::worktree::Merged>(state) || std::holds_alternative<git::worktree::Gone>(state)) {
    return git::worktree::undo_add(chain.repo, chain.worktree, OwnedBranch::verified_for_delete(chain.branch));
  }
  warn("branch '" + logged(chain.branch) + "' holds commits no integration branch contains; it stays, and only the worktree is retired");
  return git::worktree::retire_tree(chain.repo, chain.worktree);
}

}  // namespace mq::runs::chain

namespace mq::runs {
namespace {

constexpr std::array<std::string_view, 3> integration_branches{"main", "master", "develop"};

std::expected<void, CoreError> publish_own_branch(const std::filesystem::path& worktree, const std::string& branch) {
  if (branch.compare("HEAD") == 0) return std::unexpected(CoreError::vzk_branch_detached(worktree.string()));
  if (std::find(integration_branches.begin(), integration_branches.end(), std::string_view(branch)) !=
      integration_branches.end()) {
    return std::unexpected(CoreError::vzk_branch_integration(branch));
  }
  return publish_if_unpublished(worktree, branch);
}

}  // namespace

std::expected<void, CoreError> publish_if_unpublished(const std::filesystem::path& worktree, const std::string& branch) {
  // A remote named for the branch is not the branch on it (a remote without a merge key, an upstream
  // of another name): only the target git pushes it to, holding it, counts.
  if (git::write::held_by_push_target(worktree, branch)) return {};
  if (auto published = git::write::publish(worktree, branch); !published) {
    return std::unexpected(CoreError::vzk_branch_unpublished(branch, published.error().to_string()));
  }
  return {};
}

std::expected<void, CoreError> ensure_branch_published(const std::filesystem::path& worktree) {
  auto current = git::worktree::current_branch(worktree);
  if (!current) return std::unexpected(std::move(current).error());
  return publish_own_branch(worktree, *current);
}

}  // namespace mq::runs
