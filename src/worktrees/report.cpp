// Listing a project's orphan worktrees and writing the report.
#include "worktrees/report.h"

#include <fmt/format.h>

#include <algorithm>

#include "developments/destroy.h"
#include "diagnostics/diagnostics.h"

namespace mq::worktrees::orphans {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Turns a project's scanned slots and its registered developments into one report, then into the
// JSON the window receives. `list` scans and hands the result to `list_candidates`, which
// classifies one slot at a time while sending progress, then looks through the registers for
// development roots whose worktree is missing. The registers and live processes are passed in and
// only read, so a report reflects what the caller gathered beforehand. The `to_json` overloads
// write a finished report; progress events have a payload of their own and do not depend on it.
bool belongs_here(const Registers& registers, const Path& base, const std::string& development_id) {
  return std::ranges::any_of(registers.states, [&](const projects::machine::MachineState& state) {
    const Path root = state.root_path();
    return is_within(root, base) && is_within(base, root) &&
           std::ranges::find(state.development_ids, development_id) != state.development_ids.end();
  });
}

std::vector<RecordWithoutTree> records_without_tree(const Subject& subject, const Registers& registers) {
  std::vector<RecordWithoutTree> out;
  const Path slots = subject.worktrees_root();
  for (const auto& development : registers.developments) {
    std::vector<std::string> discarded;
    // Computed once per development and copied into the record of each missing root, so two
    // missing roots of one development give two records with the same listing.
    const Listing listing = projects_listing(registers, discarded, RecordKind::development, development.id);
    const bool here = belongs_here(registers, subject.base, development.id);
    // A development without a root list is treated as having an empty one. The loop runs over the
    // temporary that `value_or` returns, which the range keeps alive.
    for (const auto& root : development.roots.value_or(std::vector<developments::model::DevelopmentRoot>{})) {
      std::error_code error;
      (void)fs::symlink_status(root.worktree, error);
      // `symlink_status` looks at the link itself, so a dangling link at the worktree path still
      // counts as present and is not reported.
      if (!error) continue;
      // Either tie to the project is enough. With base `/p`, a development this project does not
      // list is still reported for a missing `/p/.worktrees/app/x`, but not for a missing `/q/x`.
      if (!here && !is_within(root.worktree, slots)) continue;
      out.push_back(RecordWithoutTree{development.id, development.name, root.worktree, listing});
    }
  }
  std::ranges::stable_sort(out, [](const RecordWithoutTree& a, const RecordWithoutTree& b) {
    if (a.development_id != b.development_id) return a.development_id < b.development_id;
    return a.worktree < b.worktree;
  });
  return out;
}

// An absent value is written as null, so the key stays in the object and null remains distinct
// from an empty text.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json optional_bool(const std::optional<bool>& value) { return value ? json(*value) : json(nullptr); }

json holder_json(const OrphanHolder& holder) {
  json out = {{"kind", std::string(to_string(holder.kind))}, {"threadId", holder.thread_id}};
  // Unlike the optional fields of a slot, this key is left out entirely when there is no run kind.
  if (holder.run_kind) out["runKind"] = std::string(commands::to_string(*holder.run_kind));
  return out;
}

}  // namespace

OrphanWorktreesReport list_candidates(const Subject& subject, const Registers& registers, const LiveProcesses& live,
                                      Scan scanned, const ProgressSink& progress) {
  // Only `ignored` is moved out of the scan here; `candidates` must stay intact for the loop
  // below.
  OrphanWorktreesReport report{.project_id = subject.project_id,
                               .worktrees_root = displayed(subject.worktrees_root()),
                               .worktrees = {},
                               .records_without_tree = {},
                               .ignored = std::move(scanned.ignored)};
  const auto total = static_cast<std::uint64_t>(scanned.candidates.size());
  // `done` counts the candidates finished before the current one: three candidates report 0, 1 and
  // 2, never 3. The return of the report is what marks completion.
  for (std::uint64_t done = 0; done < total; ++done) {
    const auto& candidate = scanned.candidates[done];
    const std::string path = displayed(candidate.path);
    // The callback captures `path` and `done` by reference, so it is valid only during this
    // `classify` call and must not be stored.
    report.worktrees.push_back(classify(registers, live, candidate, [&](Phase phase) {
      progress(Progress{.path = path, .done = done, .total = total, .phase = phase});
    }));
  }
  report.records_without_tree = records_without_tree(subject, registers);
  // The scan ordered candidates by raw path bytes, while the report is ordered by displayed text.
  // The two can differ once invalid bytes are replaced, hence a second sort after classification.
  std::ranges::stable_sort(report.worktrees, {}, [](const OrphanWorktree& slot) { return displayed(slot.slot); });
  return report;
}

OrphanWorktreesReport list(const Subject& subject, const Registers& registers, const LiveProcesses& live,
                           const ProgressSink& progress) {
  return list_candidates(subject, registers, live, scan(subject), progress);
}

json to_json(const OrphanWorktree& slot) {
  // Stays null when no record names the slot, so readers can test the key without checking that it
  // exists.
  json named_by = nullptr;
  if (slot.named_by) {
    named_by = {{"kind", slot.named_by->kind == RecordKind::development ? "development" : "thread"},
                {"id", slot.named_by->id},
                {"name", slot.named_by->name},
                {"projectIds", slot.named_by->listing.project_ids},
                {"projectOpen", slot.named_by->listing.project_open}};
  }
  json merge = nullptr;
  if (slot.merge) merge = developments::destroy::root_merge(slot.merge->repo, slot.merge->branch, slot.merge->state);
  json held_by = json::array();
  for (const auto& holder : slot.held_by) held_by.push_back(holder_json(holder));
  return {{"path", displayed(slot.slot)},
          {"repoDir", slot.repo_dir},
          {"repository", slot.repository ? json(displayed(*slot.repository)) : json(nullptr)},
          {"class", std::string(to_string(slot.verdict))},
          {"namedBy", std::move(named_by)},
          {"registered", optional_bool(slot.registered)},
          {"hasGitFile", slot.has_git_file},
          {"holdsRecord", slot.holds_record},
          {"branch", optional_text(slot.branch)},
          {"files", slot.size.files},
          {"bytes", slot.size.bytes},
          {"sizeIncomplete", slot.size.incomplete},
          {"dirty", optional_bool(slot.dirty)},
          {"merge", std::move(merge)},
          {"heldBy", std::move(held_by)},
          {"removable", slot.removable},
          {"preselected", slot.preselected},
          {"evidence", slot.evidence}};
}

json to_json(const OrphanWorktreesReport& report) {
  // Starting from `json::array()` makes an empty list come out as `[]`; a default-constructed
  // value would be null.
  json worktrees = json::array();
  for (const auto& slot : report.worktrees) worktrees.push_back(to_json(slot));
  json records = json::array();
  for (const auto& record : report.records_without_tree) {
    records.push_back({{"developmentId", record.development_id},
                       {"name", record.name},
                       {"worktree", record.worktree},
                       {"projectIds", record.listing.project_ids},
                       {"projectOpen", record.listing.project_open}});
  }
  json ignored = json::array();
  for (const auto& entry : report.ignored) ignored.push_back({{"path", entry.path}, {"why", entry.why}});
  return {{"projectId", report.project_id},
          {"worktreesRoot", report.worktrees_root},
          {"worktrees", std::move(worktrees)},
          {"recordsWithoutTree", std::move(records)},
          {"ignored", std::move(ignored)}};
}

json progress_payload(const std::string& project_id, const Progress& progress) {
  return {{"projectId", project_id},
          {"phase", std::string(to_string(progress.phase))},
          {"done", progress.done},
          {"total", progress.total},
          {"path", progress.path}};
}

void emit_orphans_progress(const lib::App& app, const std::string& project_id, const Progress& progress) {
  // `emit` hands back a text only on failure. The caller is not told, so listing or removal
  // carries on without that event.
  if (auto failed = app.emit("worktrees_orphans_progress", progress_payload(project_id, progress))) {
    diagnostics::warned(fmt::format("[ipc] worktrees_orphans_progress could not be emitted: {}", *failed));
  }
}

}  // namespace mq::worktrees::orphans
