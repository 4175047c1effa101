// Classifying one slot folder.
#include "worktrees/classify.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "developments/destroy.h"
#include "git/path_key.h"
#include "git/probes.h"
#include "runs/dossier.h"

namespace mq::worktrees::orphans {
namespace {

namespace fs = std::filesystem;

// to_string uses the enum value as the index, so these names have to stand in the order of the
// enumerators, and a new class needs its name at the matching place. The same holds for the phases
// below.
constexpr std::array<std::string_view, 8> class_names = {
    "live", "closedProject", "developmentWithoutThread", "laneInProgress", "laneFinished", "unowned", "unregistered",
    "empty"};
constexpr std::array<std::string_view, 3> phase_names = {"classifying", "measuring", "removing"};
constexpr std::string_view lane_prefix = "TASK-";

// A template because developments and threads keep their roots in different containers; each
// element only needs a worktree path.
template <class Roots>
bool names_slot(const Roots& roots, const Path& slot) {
  return std::ranges::any_of(roots, [&](const auto& root) { return git::worktree::same_path(root.worktree, slot); });
}

// thread_present and instructions are filled only for a development. A slot named by a thread
// leaves them at their defaults, and named_verdict does not look at thread_present in that case.
struct Naming {
  std::optional<NamedBy> named_by;
  bool thread_present = false;
  std::vector<std::string> instructions;
};

// Developments are searched before threads and the first record that names the slot ends the
// search, so a slot named by both belongs to the development. Each step adds to the evidence
// whether or not it finds anything, so the reader sees what was consulted and in which order.
Naming name_slot(const Registers& registers, const Path& slot, std::vector<std::string>& evidence) {
  Naming out;
  for (const auto& development : registers.developments) {
    if (!development.roots || !names_slot(*development.roots, slot)) continue;
    evidence.push_back(
        fmt::format("{}: names it in roots[]", (registers.developments_dir / (development.id + ".json")).string()));
    const auto threads = development.threads.value_or(std::vector<developments::model::DevelopmentThread>{});
    if (threads.empty()) evidence.emplace_back("the development declares no role-thread");
    for (const auto& thread : threads) {
      const bool present = registers.known_thread_ids.contains(thread.id);
      // One known thread is enough: of two declared threads with one record absent, the
      // development still counts as having a thread.
      out.thread_present = out.thread_present || present;
      evidence.push_back(fmt::format("{}: {}", (registers.threads_dir / (thread.id + ".json")).string(),
                                     present ? "present" : "absent"));
      if (thread.instructions) out.instructions.push_back(*thread.instructions);
    }
    auto listing = projects_listing(registers, evidence, RecordKind::development, development.id);
    out.named_by = NamedBy{RecordKind::development, development.id, development.name, std::move(listing)};
    return out;
  }
  evidence.push_back(fmt::format("no development in {} names it ({} read)", registers.developments_dir.string(),
                                 registers.developments.size()));
  for (const auto& thread : registers.threads) {
    if (!names_slot(thread.roots, slot)) continue;
    evidence.push_back(fmt::format("{}: names it in roots[] (a record from before ADR-028, with roots of its own)",
                                   (registers.threads_dir / (thread.id + ".json")).string()));
    auto listing = projects_listing(registers, evidence, RecordKind::thread, thread.id);
    out.named_by = NamedBy{RecordKind::thread, thread.id, thread.name, std::move(listing)};
    return out;
  }
  evidence.push_back(
      fmt::format("no thread in {} names it ({} read)", registers.threads_dir.string(), registers.threads.size()));
  return out;
}

// The two kinds differ when no project lists them. A development with a thread but no open project
// is closed_project, while a thread that belongs to no project at all is live. A development whose
// threads are all absent is judged before its projects are looked at.
OrphanClass named_verdict(const NamedBy& named_by, bool thread_present) {
  const auto& listing = named_by.listing;
  if (named_by.kind == RecordKind::development) {
    if (!thread_present) return OrphanClass::development_without_thread;
    return listing.project_open ? OrphanClass::live : OrphanClass::closed_project;
  }
  if (listing.project_open || listing.project_ids.empty()) return OrphanClass::live;
  return OrphanClass::closed_project;
}

bool is_lane(const Path& slot) {
  const std::string name = displayed(slot.filename());
  // The match is case-sensitive: "TASK-12" is a lane and "task-12" is not.
  return name.size() >= lane_prefix.size() && name.starts_with(lane_prefix);
}

// The checks run from the strongest sign of activity down: a live run, then the run record, then
// the state of the branch. held_by and merge must already be filled in on the slot. Where the
// branch cannot be judged the lane stays in progress, which keeps it from being removable.
OrphanClass lane_verdict(const OrphanWorktree& slot, const std::optional<Path>& record,
                         std::vector<std::string>& evidence) {
  evidence.push_back(fmt::format("the folder starts with {}: a lane of the chain (SPEC-CORE-031 §3.1bis)", lane_prefix));
  if (const auto* run = first_run(slot.held_by)) {
    evidence.push_back(fmt::format("RunRegistry: a live {} of thread {} runs in it",
                                   commands::to_string(run->run_kind.value_or(commands::RunKind::build)), run->thread_id));
    return OrphanClass::lane_in_progress;
  }
  evidence.emplace_back("RunRegistry: no live run in it");
  // With neither a run nor a record nothing shows work under way, so the branch is not consulted.
  if (!record) {
    evidence.push_back(fmt::format("{}: no run record", (slot.slot / ".vzk").string()));
    return OrphanClass::lane_finished;
  }
  evidence.push_back(fmt::format("{}: present", record->string()));
  if (!slot.merge) {
    evidence.emplace_back("branch: could not be checked (no branch, or no repository to ask)");
    return OrphanClass::lane_in_progress;
  }
  const auto& merge = *slot.merge;
  if (const auto* merged = std::get_if<git::worktree::Merged>(&merge.state)) {
    evidence.push_back(fmt::format("branch {}: contained in {}", merge.branch, merged->into));
    return OrphanClass::lane_finished;
  }
  if (std::holds_alternative<git::worktree::Gone>(merge.state)) {
    evidence.push_back(fmt::format("branch {}: gone from its repository", merge.branch));
    return OrphanClass::lane_finished;
  }
  // An unknown comparison and unintegrated commits lead to the same verdict; only the evidence
  // tells them apart.
  if (const auto* unknown = std::get_if<git::worktree::Unknown>(&merge.state)) {
    evidence.push_back(fmt::format("branch {}: could not be compared ({})", merge.branch, unknown->reason));
  } else {
    evidence.push_back(fmt::format("branch {}: {} commits not integrated", merge.branch,
                                   std::get<git::worktree::Unmerged>(merge.state).ahead));
  }
  return OrphanClass::lane_in_progress;
}

// Whether some changed path is more than a role-instruction document; none when git cannot tell.
std::optional<bool> dirty_beyond(const Path& slot, const std::vector<std::string>& instructions) {
  // With no instruction documents every changed path counts, and with no changed path the answer
  // is false. A failed git question stays apart from both as an empty optional.
  auto changed = git::worktree::dirty_paths(slot);
  if (!changed) return std::nullopt;
  return std::ranges::any_of(*changed, [&](const Path& path) {
    return std::ranges::none_of(instructions, [&](const std::string& doc) { return git::worktree::same_path(path, doc); });
  });
}

}  // namespace

std::string_view to_string(OrphanClass value) { return class_names[static_cast<std::size_t>(value)]; }
std::string_view to_string(Phase phase) { return phase_names[static_cast<std::size_t>(phase)]; }

// A branch that no longer exists in its repository counts as merged, in line with lane_verdict.
bool BranchMerge::merged() const {
  return std::holds_alternative<git::worktree::Merged>(state) || std::holds_alternative<git::worktree::Gone>(state);
}

const OrphanHolder* first_run(const std::vector<OrphanHolder>& holders) {
  const auto found = std::ranges::find(holders, HolderKind::run, &OrphanHolder::kind);
  // The pointer leads into the caller's vector, so it is valid only while that vector lives and is
  // not changed.
  return found == holders.end() ? nullptr : &*found;
}

// Walks the tree with its own stack instead of recursion, so depth does not use up the call stack.
// Whatever cannot be opened or examined sets incomplete and is skipped, which makes the totals a
// lower bound in that case.
Size measure(const Path& folder) {
  Size size;
  std::vector<std::string> stack = {folder.string()};
  while (!stack.empty()) {
    // The path is moved out before pop_back destroys the element that held it.
    const std::string current = std::move(stack.back());
    stack.pop_back();
    // O_NOFOLLOW: a folder swapped for a link after it was seen is not entered.
    const int fd = ::open(current.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
      // fdopendir takes over the descriptor only when it succeeds, and closedir then closes it.
      // After a failure it must be closed here.
      if (fd >= 0) ::close(fd);
      size.incomplete = true;
      continue;
    }
    while (true) {
      // readdir returns null both at the end and on an error, and only errno tells them apart, so
      // it has to be zero before each call.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) size.incomplete = true;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      struct stat status {};
      // Folders and links need no size. The rest are examined for theirs, including entries whose
      // type the file system reports as unknown.
      const bool needs_status = type != DT_DIR && type != DT_LNK;
      if (needs_status) {
        if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
          size.incomplete = true;
          continue;
        }
        // Whatever is neither a folder nor a link is counted as a file, so sockets and pipes are
        // included.
        type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
      }
      if (type == DT_DIR) {
        stack.push_back(current + "/" + std::string(name));
        continue;
      }
      ++size.files;
      // A link adds one to the files and nothing to the bytes: a 10-byte file with a link beside
      // it gives 2 files and 10 bytes.
      if (type != DT_LNK) size.bytes += static_cast<std::uint64_t>(status.st_size);
    }
    ::closedir(dir);
  }
  return size;
}

// Gathers the facts first and judges after: who names the slot, what git says of it, its branch
// and changes, then who holds it. The verdict reads those fields, so they must be set before it.
// Size and the removal flags come last.
OrphanWorktree classify(const Registers& registers, const LiveProcesses& live, const Candidate& candidate,
                        const PhaseSink& phase) {
  phase(Phase::classifying);
  OrphanWorktree out;
  out.slot = candidate.path;
  out.repo_dir = candidate.repo_dir;
  const Path& slot = candidate.path;
  const std::string slot_text = displayed(slot);
  Naming naming = name_slot(registers, slot, out.evidence);
  // Only named_by is moved out; the instructions and thread_present left in naming are still
  // needed below.
  out.named_by = std::move(naming.named_by);
  out.evidence.insert(out.evidence.end(), registers.unreadable.begin(), registers.unreadable.end());

  // Only an owned answer marks the slot as registered and yields a repository. When git cannot be
  // asked, just the evidence line is added, so the slot is not treated as registered further down.
  const auto origin = git::worktree::provenance(slot);
  switch (origin.kind) {
    case git::worktree::Provenance::Kind::owned:
      out.registered = true;
      out.repository = origin.owner;
      out.evidence.push_back(fmt::format("git worktree list --porcelain from {}: registered by {}", slot_text,
                                         displayed(origin.owner)));
      break;
    case git::worktree::Provenance::Kind::not_listed:
      out.registered = false;
      out.evidence.push_back(fmt::format("git worktree list --porcelain from {}: not registered", slot_text));
      break;
    case git::worktree::Provenance::Kind::unknown:
      out.evidence.push_back(fmt::format("git worktree list --porcelain from {}: could not be asked", slot_text));
      break;
  }
  std::error_code error;
  // A linked worktree has a .git file, whereas an ordinary clone has a .git folder, which does not
  // count here.
  out.has_git_file = fs::is_regular_file(slot / ".git", error);
  if (out.has_git_file) out.evidence.push_back(fmt::format("{}: present", displayed(slot / ".git")));
  const auto record = runs::vzk_record(slot);
  out.holds_record = record.has_value();
  const bool empty = git::worktree::is_empty_dir(slot);

  // git is asked for a branch and changes only where one of these signs ties the slot to a
  // repository. An empty folder gets false without asking. A folder with content and neither sign
  // leaves dirty unset, and that alone keeps it out of the preselection at the end.
  if (out.registered == true || out.has_git_file) {
    if (auto branch = git::worktree::current_branch(slot)) out.branch = std::move(*branch);
    out.dirty = empty ? std::optional<bool>(false) : dirty_beyond(slot, naming.instructions);
  } else if (empty) {
    out.dirty = false;
  }
  // Comparing a branch needs both its name and the owning repository, so a slot with only a .git
  // file gets no merge state.
  if (out.repository && out.branch) {
    out.merge = BranchMerge{displayed(*out.repository), *out.branch,
                            developments::destroy::branch_merge_state(*out.repository, *out.branch)};
  }
  // Must come before the verdict: lane_verdict looks here for a live run, and so does the
  // removable flag.
  out.held_by = holders_within(live, slot);

  // The first rule that fits decides. A folder "TASK-7" named by a record is judged by that record
  // and not as a lane, and a registered folder without a name or lane prefix is unowned even when
  // it is empty.
  if (out.named_by) {
    out.verdict = named_verdict(*out.named_by, naming.thread_present);
  } else if (is_lane(slot)) {
    // The evidence passed here is a member of the slot passed beside it. That works because
    // lane_verdict reads only other fields of the slot.
    out.verdict = lane_verdict(out, record, out.evidence);
  } else if (out.registered == true) {
    out.verdict = OrphanClass::unowned;
  } else if (empty) {
    out.evidence.emplace_back("no entries");
    out.verdict = OrphanClass::empty;
  } else {
    out.verdict = OrphanClass::unregistered;
  }

  // An empty slot skips both the walk and the measuring phase, so a caller cannot count on seeing
  // that phase.
  if (!empty) {
    phase(Phase::measuring);
    out.size = measure(slot);
  }
  // A live run blocks removal whatever the verdict: a slot of a closed project with a run inside
  // it is not removable.
  out.removable = out.verdict != OrphanClass::live && out.verdict != OrphanClass::lane_in_progress &&
                  first_run(out.held_by) == nullptr;
  // A slot is offered for removal by default only when nothing could be protecting it: not when
  // its changes could not be told, and not while some record or project state is unreadable.
  out.preselected = (out.verdict == OrphanClass::unregistered || out.verdict == OrphanClass::empty) &&
                    out.dirty.has_value() && registers.unreadable.empty();
  return out;
}

}  // namespace mq::worktrees::orphans
