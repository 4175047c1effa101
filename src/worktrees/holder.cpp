// The snapshot of live processes and the holders of one folder.
#include "worktrees/holder.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "git/path_key.h"
#include "pty/registry.h"
#include "pty/session_folder.h"
#include "pty/shell.h"
#include "runs/registry.h"
#include "threads/registry.h"

namespace mq::worktrees::orphans {
namespace {

// Indexed by the numeric value of `HolderKind`, so the texts must stand in the order of the enum:
// `session` is 0 and `run` is 3. A new kind needs its text here at the same position, because
// `to_string` does no bounds check.
constexpr std::array<std::string_view, 4> holder_names = {"session", "terminal", "console", "run"};

// Takes the pairs by value so that ids and folders can be moved out; their order is kept.
std::vector<LiveEntry> entries_of(std::vector<std::pair<std::string, std::filesystem::path>> pairs) {
  std::vector<LiveEntry> out;
  out.reserve(pairs.size());
  for (auto& [thread_id, folder] : pairs) out.push_back(LiveEntry{std::move(thread_id), std::move(folder)});
  return out;
}

void sort_entries(std::vector<LiveEntry>& entries) {
  // std::filesystem::path orders component by component.
  std::ranges::sort(entries, [](const LiveEntry& a, const LiveEntry& b) {
    return std::tie(a.thread_id, a.folder) < std::tie(b.thread_id, b.folder);
  });
}

}  // namespace

std::string_view to_string(HolderKind kind) { return holder_names[static_cast<std::size_t>(kind)]; }

LiveProcesses live_processes(threads::registry::ThreadRegistry& threads, pty::registry::SessionRegistry& sessions,
                             pty::shell::ShellRegistry& shells, runs::registry::RunRegistry& runs) {
  LiveProcesses live;
  // The registry only gives thread ids, so the folder has to be worked out from the thread's
  // record.
  for (auto& thread_id : sessions.thread_ids()) {
    auto thread = threads.get(thread_id);
    if (!thread) continue;
    auto folder = pty::session::session_cwd(*thread);
    if (!folder) continue;
    // The id may be moved only here, after the lookup that needs it.
    live.sessions.push_back(LiveEntry{std::move(thread_id), std::move(*folder)});
  }
  live.terminals = entries_of(shells.open_in());
  live.consoles = entries_of(shells.thread_consoles_in());
  if (auto states = runs.list()) {
    for (auto& state : *states) {
      // An ended run can still be listed, but it no longer holds its folder.
      if (state.exit.ended) continue;
      live.runs.push_back(LiveRun{std::move(state.thread_id), state.kind, std::filesystem::path(state.root)});
    }
  }
  // `holders_within` keeps the order of each list, so this sort decides the order in which holders
  // are reported.
  put_in_order(live);
  return live;
}

void put_in_order(LiveProcesses& live) {
  std::ranges::sort(live.sessions, {}, &LiveEntry::thread_id);
  sort_entries(live.terminals);
  sort_entries(live.consoles);
  // `unique` only drops neighbours that are equal, so it relies on the sort just above. Thread t1
  // listed twice in /s/x becomes one entry, while t1 in /s/x/b stays.
  const auto repeated = std::ranges::unique(live.consoles);
  live.consoles.erase(repeated.begin(), repeated.end());
  // The root is not compared: runs of one thread and kind keep the registry's order.
  std::ranges::stable_sort(live.runs, [](const LiveRun& a, const LiveRun& b) {
    if (a.thread_id != b.thread_id) return a.thread_id < b.thread_id;
    return commands::to_string(a.kind) < commands::to_string(b.kind);
  });
}

bool is_within(const std::filesystem::path& path, const std::filesystem::path& base) {
  const std::string inner = git::worktree::same_path_key(path);
  const std::string outer = git::worktree::same_path_key(base);
  if (inner == outer) return true;
  // The character after the prefix must be a slash: /a/bc starts with /a/b, but the next character
  // is 'c', so it is outside. This needs keys without a trailing slash.
  return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

std::vector<OrphanHolder> holders_within(const LiveProcesses& live, const std::filesystem::path& folder) {
  std::vector<OrphanHolder> out;
  const auto add = [&](const std::vector<LiveEntry>& entries, HolderKind kind) {
    // One entry gives one holder and the folder is not carried over, so a thread with consoles in
    // two folders below `folder` appears twice.
    for (const auto& entry : entries) {
      if (is_within(entry.folder, folder)) out.push_back(OrphanHolder{entry.thread_id, kind, std::nullopt});
    }
  };
  add(live.sessions, HolderKind::session);
  add(live.terminals, HolderKind::terminal);
  add(live.consoles, HolderKind::console);
  for (const auto& run : live.runs) {
    if (is_within(run.root, folder)) out.push_back(OrphanHolder{run.thread_id, HolderKind::run, run.kind});
  }
  return out;
}

}  // namespace mq::worktrees::orphans
