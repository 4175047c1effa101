// Removing a project's orphan worktrees on the delete worker.
#include "worktrees/removal.h"

#include <fmt/format.h>

#include <algorithm>

#include "diagnostics/diagnostics.h"
#include "git/path_key.h"
#include "pty/registry.h"
#include "pty/shell.h"
#include "runs/registry.h"
#include "threads/registry.h"
#include "util/path.h"
#include "worktrees/report.h"
#include "worktrees/stop_holder.h"

namespace mq::worktrees::orphans {
namespace {

namespace fs = std::filesystem;

// The confirmations in force for one path; the defaults mean that nothing was confirmed.
struct Confirmed {
  bool dirty = false;
  bool unmerged = false;
  bool stop_sessions = false;
};

// Combines the request's flags with the entry for this path. An entry can only narrow what the
// request confirms: with `confirm_dirty` set on the request and not on the entry, the result is
// not confirmed.
Confirmed confirmed_for(const OrphansJob& job, const std::string& path) {
  Confirmed out{job.confirm_dirty, job.confirm_unmerged, job.confirm_stop_sessions};
  // Without a list of entries the request's flags hold for each path alike.
  if (!job.confirmations) return out;
  const auto entry = std::ranges::find_if(*job.confirmations, [&](const PathConfirmation& confirmation) {
    return git::worktree::same_path(confirmation.path, path);
  });
  // A list was given but does not mention this path, so nothing is confirmed for it, whatever the
  // request's flags say.
  if (entry == job.confirmations->end()) return {};
  return {out.dirty && entry->confirm_dirty, out.unmerged && entry->confirm_unmerged,
          out.stop_sessions && entry->confirm_stop_sessions};
}

// The slot as it stands on disk: a directory itself (not a link) whose resolved parent is the
// resolved repository folder under `.worktrees`, so no spelling of the path reaches elsewhere.
bool slot_on_disk(const Subject& subject, const std::string& repo_dir, const Path& path) {
  std::error_code error;
  // `symlink_status` looks at the link and not at its target, so a link to a directory fails here.
  if (!fs::is_directory(fs::symlink_status(path, error)) || error) return false;
  const auto parent = util::path::resolve(path.parent_path());
  const auto folder = util::path::resolve(subject.worktrees_root() / repo_dir);
  // If either side cannot be resolved, the answer is no.
  return parent && folder && *parent == *folder;
}

std::string unmerged_detail(const BranchMerge& merge) {
  if (const auto* unknown = std::get_if<git::worktree::Unknown>(&merge.state)) {
    return fmt::format("could not be checked: {}", unknown->reason);
  }
  const auto* unmerged = std::get_if<git::worktree::Unmerged>(&merge.state);
  // The count is shown only for the unmerged state; another state would read as 0 commits.
  return fmt::format("{} commits not integrated", unmerged != nullptr ? unmerged->ahead : 0);
}

// Why this path may not be removed, or nothing.
std::optional<std::string> refusal_of(const OrphanWorktree& slot, const std::string& path, const Confirmed& confirmed) {
  // Comes first because no confirmation can override these two verdicts.
  if (slot.verdict == OrphanClass::live || slot.verdict == OrphanClass::lane_in_progress) {
    return fmt::format("{}: it is {} and cannot be removed", path, to_string(slot.verdict));
  }
  // Must stay ahead of the check on `confirmed.stop_sessions`, so that this flag never lets a run
  // through.
  if (const auto* run = first_run(slot.held_by)) {
    return fmt::format("{}: a live {} of thread {} runs in it; stopping a run is the user's gesture, not this one's",
                       path, commands::to_string(run->run_kind.value_or(commands::RunKind::build)), run->thread_id);
  }
  // `dirty` has three states: true, false and not known. An empty optional does not equal true, so
  // the unknown case falls through to the next check.
  if (!confirmed.dirty && slot.dirty == true) {
    return fmt::format("{}: it has uncommitted changes and confirmDirty was not given", path);
  }
  // `!slot.dirty` asks whether the value is absent, not whether it is false; a slot known to have
  // no changes passes.
  if (!confirmed.dirty && !slot.dirty) {
    return fmt::format("{}: whether it has uncommitted changes could not be told and confirmDirty was not given", path);
  }
  // A slot without merge information is not held back here.
  if (!confirmed.unmerged && slot.merge && !slot.merge->merged()) {
    return fmt::format("{}: its branch has work main does not have ({}) and confirmUnmerged was not given", path,
                       unmerged_detail(*slot.merge));
  }
  if (!confirmed.stop_sessions && !slot.held_by.empty()) {
    const auto& holder = slot.held_by.front();  // runs were refused above
    return fmt::format("{}: the {} of thread {} works in it and confirmStopSessions was not given", path,
                       to_string(holder.kind), holder.thread_id);
  }
  return std::nullopt;
}

// What pass 1 hands to pass 2: the path as the caller wrote it, used in progress and results, and
// the classification it was accepted on.
struct Kept {
  std::string path;
  OrphanWorktree slot;
};

}  // namespace

RemovalOutcome remove(const OrphansJob& job, const Registers& registers, const LiveProcesses& live,
                      pty::registry::SessionRegistry& sessions, pty::shell::ShellRegistry& shells,
                      const ProgressSink& progress) {
  const Subject& subject = job.subject;
  std::vector<Kept> kept;
  // Pass 1 stops nothing and removes nothing, so a refusal at the third path leaves the first two
  // as they were.
  for (const auto& path : job.paths) {
    const auto refuse = [](std::string text) { return RemovalOutcome{{}, {}, std::move(text)}; };
    // Checks the caller's text before it is normalized, so a spelling with `..` is refused and not
    // folded into a valid slot.
    const auto repo_dir = subject.offered_shape(path);
    if (!repo_dir) return refuse(fmt::format("{}: it is not a worktree slot of this project", path));
    // Without a trailing separator, so that its parent is the repository folder.
    const Path folder = util::path::normalize(path);
    // A link whose target is gone still counts as present here, since links are not followed;
    // `slot_on_disk` then turns it away.
    std::error_code error;
    (void)fs::symlink_status(folder, error);
    if (error) return refuse(fmt::format("{}: it is no longer on disk (someone got there first)", path));
    if (!slot_on_disk(subject, *repo_dir, folder)) {
      return refuse(fmt::format("{}: it is not a worktree slot of this project", path));
    }
    // Classifies again at removal time against the registers and the snapshot passed in. The phase
    // callback is empty because this pass reports no progress.
    auto slot = classify(registers, live, Candidate{*repo_dir, folder}, [](Phase) {});
    if (auto why = refusal_of(slot, path, confirmed_for(job, path))) return refuse(std::move(*why));
    kept.push_back(Kept{path, std::move(slot)});
  }

  RemovalOutcome outcome;
  const auto total = static_cast<std::uint64_t>(kept.size());
  // `done` is the number of slots already dealt with, including those left behind, and is reported
  // before the work starts: three slots give 0, 1 and 2 of 3.
  for (std::uint64_t done = 0; done < total; ++done) {
    const auto& [path, slot] = kept[done];
    progress(Progress{.path = path, .done = done, .total = total, .phase = Phase::removing});
    std::optional<std::string> not_stopped;
    for (const auto& holder : slot.held_by) {
      // Slots with a run were refused in pass 1; this guard keeps a run from being stopped here in
      // any case.
      if (holder.kind == HolderKind::run) continue;
      not_stopped = stop_holder(sessions, shells, holder);
      // The first holder that cannot be stopped ends the attempt for this slot. Holders stopped
      // before it stay stopped.
      if (not_stopped) break;
    }
    // The tree is not retired while something may still work in it; the remaining slots are still
    // tried.
    if (not_stopped) {
      outcome.left_behind.push_back(fmt::format("{} ({})", path, *not_stopped));
      continue;
    }
    // The repository found by the classification goes first; otherwise the offered repository with
    // the name of the slot's folder is used.
    std::optional<Path> repository = slot.repository;
    if (!repository) {
      if (const auto* named = subject.repository_named(slot.repo_dir)) repository = named->path;
    }
    if (!repository) {
      outcome.left_behind.push_back(
          fmt::format("{} (no repository of this project is called '{}')", path, slot.repo_dir));
      continue;
    }
    const auto leftovers = git::worktree::retire_tree(*repository, slot.slot);
    // One slot can add several lines here, so the length of `left_behind` is not a count of slots.
    for (const auto& leftover : leftovers) outcome.left_behind.push_back(leftover.into_text());
    // A path counts as removed only when nothing of it was left over, so it does not appear in
    // both lists.
    if (leftovers.empty()) outcome.removed.push_back(path);
  }
  return outcome;
}

// `refusal` is present in each payload and is null when the request was not refused. `ok` is false
// as soon as one line was left behind, even if other slots were removed.
nlohmann::ordered_json finished_payload(const std::string& project_id, const RemovalOutcome& outcome) {
  return {{"projectId", project_id},
          {"ok", outcome.ok()},
          {"removed", outcome.removed},
          {"leftBehind", outcome.left_behind},
          {"refusal", outcome.refusal ? nlohmann::ordered_json(*outcome.refusal) : nlohmann::ordered_json(nullptr)}};
}

void serve_orphans_removal(lib::App& app, const OrphansJob& job) {
  const std::string& project_id = job.subject.project_id;
  // Taken before the records are read, so the reservation covers the checks as well as the
  // removal.
  Reserved reserved(app.get<Removing>(), project_id);
  RemovalOutcome outcome;
  if (auto registers = read_registers(); !registers) {
    // Reported as a refusal with both lists empty, so the finished event is still sent with `ok`
    // false.
    outcome.refusal = fmt::format("the records could not be read: {}", registers.error().to_string());
  } else {
    // One snapshot serves all paths of the job. It is taken after the records, and only when they
    // could be read.
    const auto live = live_processes(app.get<threads::registry::ThreadRegistry>(),
                                     app.get<pty::registry::SessionRegistry>(), app.get<pty::shell::ShellRegistry>(),
                                     app.get<runs::registry::RunRegistry>());
    outcome = remove(job, *registers, live, app.get<pty::registry::SessionRegistry>(),
                     app.get<pty::shell::ShellRegistry>(),
                     [&](const Progress& step) { emit_orphans_progress(app, project_id, step); });
  }
  // A value means that the event failed. The removal is already done by then, so this is only
  // logged and the reservation is still released.
  if (auto failed = app.emit("worktrees_orphans_finished", finished_payload(project_id, outcome))) {
    diagnostics::warned(fmt::format("[ipc] worktrees_orphans_finished could not be emitted: {}", *failed));
  }
  reserved.release();
}

}  // namespace mq::worktrees::orphans
