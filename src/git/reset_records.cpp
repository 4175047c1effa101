// Keeping the run records a worktree reset takes away in the application home.
#include "git/reset_records.h"

#include "git/errors.h"
#include "git/probes.h"
#include "git/text.h"
#include "git/warn.h"
#include "git/write.h"
#include "paths/paths.h"
#include "util/copy_tree.h"
#include "util/fs.h"
#include "util/same_content.h"
#include "util/text.h"
#include "util/time.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace mq::git::write {
namespace {

// The sub-second part of the clock in nanoseconds, 0 before 1970: with the process id and a
// counter it names a record being deleted uniquely.
long long subsecond_nanos() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() % 1'000'000'000;
}

std::atomic<std::uint64_t> deletion_counter{0};

std::vector<std::filesystem::path> entries_beginning(const std::filesystem::path& root, std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  std::filesystem::directory_iterator entries(root, error);
  if (error) return found;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (text::decode(it->path().filename().string()).starts_with(prefix)) found.push_back(it->path());
  }
  return found;
}

std::string shown_list(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> shown;
  for (const auto& path : paths) shown.push_back(worktree::shown(path));
  return text::join(shown, ", ");
}

// "5 seconds", "1 second", "0.2 seconds".
std::string waited(std::chrono::milliseconds patience) {
  if (patience == std::chrono::seconds(1)) return "1 second";
  return fmt::format("{:g} seconds", static_cast<double>(patience.count()) / 1000.0);
}

// What keeps a copy from being written into `folder` of the application home, and what the user
// can do about it, when a further reset would meet the same: a full disk, a used-up quota, a
// read-only file system, a folder the user may not write, a file where a folder must be. None for
// a failure a further reset may well get past.
std::optional<std::string> home_obstacle(const std::filesystem::path& folder, int error_number) {
  const std::string where = worktree::shown(folder);
  switch (error_number) {
    case ENOSPC:
      return fmt::format("the disk that holds {} has no room left (no free space or no free inodes); free some there",
                         where);
    case EDQUOT:
      return fmt::format("this user's disk quota on the disk that holds {} is used up; free some there", where);
    case EROFS:
      return fmt::format("{} lies on a file system mounted read-only; make it writable", where);
    case EACCES:
    case EPERM: {
      // The refusal is the home's only when the folder (or the nearest one there, when it is
      // missing) may not be written; a refusal on the record's side is no obstacle of the home.
      std::filesystem::path probe = folder;
      std::error_code error;
      while (!std::filesystem::exists(std::filesystem::symlink_status(probe, error)) && probe.has_parent_path() &&
             probe.parent_path() != probe) {
        probe = probe.parent_path();
      }
      if (::access(probe.c_str(), W_OK | X_OK) == 0) return std::nullopt;
      return fmt::format("this user may not write in {}; give the user write permission there",
                         worktree::shown(probe));
    }
    case ENOTDIR:
    case EEXIST: {
      // The first entry on the way down that is there and is no folder.
      std::filesystem::path probe;
      for (const auto& part : folder) {
        probe /= part;
        std::error_code error;
        const auto status = std::filesystem::symlink_status(probe, error);
        if (error || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
        if (status.type() != std::filesystem::file_type::directory) {
          return fmt::format("{} is a file where the records need a folder; move it away", worktree::shown(probe));
        }
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Why a copy that would miss content could not be kept, and what the user can do.
std::string content_obstacle(const std::vector<util::fs::LeftOut>& left_out) {
  std::vector<std::filesystem::path> unreadable;
  std::vector<std::filesystem::path> too_deep;
  for (const auto& entry : left_out) {
    if (entry.kind == util::fs::LeftOutKind::unreadable) unreadable.push_back(entry.path);
    if (entry.kind == util::fs::LeftOutKind::nested_too_deep) too_deep.push_back(entry.path);
  }
  std::vector<std::string> parts;
  if (!unreadable.empty()) {
    parts.push_back(fmt::format(
        "{} cannot be read by this user (another user owns it, or its permissions cannot be changed); let this user "
        "read it, or remove it as its owner (for example with sudo rm -r)",
        shown_list(unreadable)));
  }
  if (!too_deep.empty()) {
    parts.push_back(fmt::format("{} lies more than {} folders deep; move it higher up, or remove it",
                                shown_list(too_deep), util::fs::copy_depth_limit));
  }
  return text::join(parts, "; ");
}

// The first folder under (or at) `record` that another user owns: what keeps this user from
// emptying the record.
std::optional<std::filesystem::path> foreign_folder(const std::filesystem::path& record) {
  std::error_code error;
  const auto own = ::geteuid();
  auto owned_by_another = [&](const std::filesystem::path& path) {
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid != own;
  };
  if (owned_by_another(record)) return record;
  std::filesystem::recursive_directory_iterator entries(
      record, std::filesystem::directory_options::skip_permission_denied, error);
  if (error) return std::nullopt;
  for (auto it = entries; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (owned_by_another(it->path())) return it->path();
  }
  return std::nullopt;
}

// The worktree's own git folder (a linked worktree has one of its own in the repository's).
std::expected<std::filesystem::path, CoreError> git_folder_of(const std::filesystem::path& root) {
  MQ_ASSIGN_OR_RETURN(const std::string out, worktree::run_read(root, {"rev-parse", "--absolute-git-dir"},
                                                                "finding the worktree's git folder"));
  return std::filesystem::path(std::string(text::trim(out)));
}

// The first reset step's failure to keep a record comes before anything of the worktree changed.
constexpr std::string_view untouched =
    "nothing was touched (the worktree's files, its index and its run records are as they were)";

}  // namespace

std::chrono::milliseconds& reset_lock_patience() {
  static std::chrono::milliseconds patience{5000};
  return patience;
}

std::expected<util::UniqueFd, CoreError> lock_reset(const std::filesystem::path& root) {
  MQ_ASSIGN_OR_RETURN(const std::filesystem::path git_folder, git_folder_of(root));
  // Beside git's own files of this worktree (a linked worktree has a folder of its own there), so
  // every process that resets this worktree meets the same file, and the lock goes with the
  // process that held it, however it ended.
  const std::filesystem::path file = git_folder / "vzk-reset.lock";
  auto held = util::open_fd(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (!held) {
    return std::unexpected(CoreError::worktree_reset_incomplete(fmt::format(
        "the reset's lock {} could not be opened: {}", worktree::shown(file), held.error().description())));
  }
  // The caller holds the root's turn, and with it every git write of the root: a peer that hangs
  // is waited for a bounded time, never without end.
  const auto patience = reset_lock_patience();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(held->get(), LOCK_EX | LOCK_NB) == 0) return std::move(*held);
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      return std::unexpected(CoreError::worktree_reset_incomplete(
          fmt::format("the reset's lock {} could not be taken: {}", worktree::shown(file),
                      util::IoError::last_os_error().description())));
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return std::unexpected(CoreError::worktree_reset_busy(
          worktree::shown(file),
          fmt::format("another reset of this worktree is still running after {} of waiting", waited(patience))));
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20),
                                                                              deadline - now));
  }
}

std::vector<std::filesystem::path> leftover_records(const std::filesystem::path& root) {
  return entries_beginning(root, retired_record_prefix);
}

std::vector<std::filesystem::path> records_being_deleted(const std::filesystem::path& root) {
  return entries_beginning(root, deleted_record_prefix);
}

std::expected<std::filesystem::path, std::error_code> set_for_deletion(const std::filesystem::path& record) {
  const std::filesystem::path target =
      record.parent_path() / fmt::format("{}{}-{}-{}", deleted_record_prefix, ::getpid(), subsecond_nanos(),
                                         deletion_counter.fetch_add(1, std::memory_order_relaxed));
  std::error_code error;
  std::filesystem::rename(record, target, error);
  if (error) return std::unexpected(error);
  return target;
}

std::expected<void, CoreError> delete_record(const std::filesystem::path& record) {
  auto removed = util::fs::remove_tree(record);
  if (removed) return {};
  const int cause = removed.error().os_error;
  if (cause == EACCES || cause == EPERM) {
    if (const auto foreign = foreign_folder(record)) {
      return std::unexpected(CoreError::worktree_reset_blocked(fmt::format(
          "{} is kept in the application home but could not be removed: {} belongs to another user, who alone may "
          "empty it; remove it as its owner (for example with sudo rm -r)",
          worktree::shown(record), worktree::shown(*foreign))));
    }
  }
  if (cause == EROFS) {
    return std::unexpected(CoreError::worktree_reset_blocked(fmt::format(
        "{} is kept in the application home but could not be removed: it lies on a file system mounted read-only; "
        "make it writable",
        worktree::shown(record))));
  }
  return std::unexpected(CoreError::worktree_reset_incomplete(removed.error().description()));
}

std::string record_shelf(const std::filesystem::path& root) {
  const auto branch = worktree::current_branch(root);
  if (branch && *branch != "HEAD" && !branch->empty()) return *branch;
  std::filesystem::path folder = root.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.filename().string();
}

std::string record_stamp() {
  std::string stamp = util::time::now_iso8601();
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  return stamp;
}

std::expected<void, CoreError> keep_record(const std::filesystem::path& record, const std::string& shelf) {
  const auto home = paths::morvaquentis_home();
  if (!home) {
    return std::unexpected(CoreError::worktree_reset_blocked(
        fmt::format("the run record at {} could not be kept, and {}: {}", worktree::shown(record), untouched,
                    display(home.error()))));
  }
  const std::filesystem::path folder = *home / "runs" / shelf;
  const std::string stamp = record_stamp();
  auto kept = util::fs::keep_copy_once(record, folder, stamp);
  if (!kept) {
    if (auto obstacle = home_obstacle(folder, kept.error().os_error)) {
      return std::unexpected(CoreError::worktree_reset_blocked(
          fmt::format("the run record at {} could not be kept at {}, and {}: {}", worktree::shown(record),
                      worktree::shown(folder / stamp), untouched, *obstacle)));
    }
    return std::unexpected(CoreError::worktree_reset_incomplete(
        fmt::format("the run record at {} could not be kept at {}, and {}: {}", worktree::shown(record),
                    worktree::shown(folder / stamp), untouched, kept.error().description())));
  }
  const bool whole = std::none_of(kept->left_out.begin(), kept->left_out.end(),
                                  [](const util::fs::LeftOut& entry) { return util::fs::loses_content(entry.kind); });
  if (!whole) {
    return std::unexpected(CoreError::worktree_reset_blocked(
        fmt::format("the run record at {} could not be kept whole, and {}: {}", worktree::shown(record),
                    untouched, content_obstacle(kept->left_out))));
  }
  if (kept->earlier) {
    // A reset cut short after this copy (by a failure or a kill) is being finished.
    warned("[reset] the run's record was kept already at " + util::text::escaped_for_log(kept->path.string()));
    return {};
  }
  if (kept->path.empty()) {
    warned(fmt::format("[reset] the run's record was left out: {}",
                       util::text::escaped_for_log(util::fs::describe(kept->left_out))));
    return {};
  }
  std::string line =
      fmt::format("[reset] the run's record was preserved at {}", util::text::escaped_for_log(kept->path.string()));
  if (!kept->left_out.empty()) line += "; left out: " + util::text::escaped_for_log(util::fs::describe(kept->left_out));
  warned(line);
  return {};
}

void sweep_interrupted_records(const std::string& shelf) {
  const auto home = paths::morvaquentis_home();
  if (home) util::fs::sweep_interrupted_copies(*home / "runs" / shelf);
}

}  // namespace mq::git::write

namespace mq::git::write {

std::expected<KeptRecords, CoreError> keep_records(const std::filesystem::path& root) {
  // Records leave the worktree (a leftover is a change git shows), but the user's runs must not
  // be lost: every one is copied into the application home before anything of the worktree
  // changes, so a copy that fails leaves the worktree as it was. A copy an earlier reset was
  // making when it was cut short is no record (its source is still here), and one it completed
  // is recognised and not made twice.
  const std::string shelf = record_shelf(root);
  sweep_interrupted_records(shelf);
  KeptRecords kept{.leftovers = leftover_records(root)};
  const std::filesystem::path current = root / ".vzk";
  std::error_code error;
  kept.current = std::filesystem::exists(std::filesystem::symlink_status(current, error));
  for (const auto& record : kept.leftovers) MQ_TRY(keep_record(record, shelf));
  if (kept.current) MQ_TRY(keep_record(current, shelf));
  return kept;
}

std::expected<void, CoreError> remove_kept_records(const std::filesystem::path& root, const KeptRecords& kept) {
  // What an earlier reset was deleting when it was cut short was kept before it went: only its
  // deletion is left to finish.
  for (const auto& record : records_being_deleted(root)) MQ_TRY(delete_record(record));
  // A kept record leaves under a name that says it is being deleted, taken in one rename before
  // anything of it goes: a deletion cut short is finished by the next reset, never kept again as a
  // second, partial record. The current record goes first, so that when it cannot be moved
  // nothing has been removed.
  std::vector<std::filesystem::path> deleting;
  if (kept.current) {
    const std::filesystem::path current = root / ".vzk";
    auto moved = set_for_deletion(current);
    if (!moved) {
      return std::unexpected(CoreError::worktree_reset_locked(worktree::shown(current), moved.error().message()));
    }
    deleting.push_back(std::move(*moved));
  }
  for (const auto& record : kept.leftovers) {
    auto moved = set_for_deletion(record);
    if (!moved) {
      return std::unexpected(CoreError::worktree_reset_incomplete(
          fmt::format("{}: {}", worktree::shown(record), moved.error().message())));
    }
    deleting.push_back(std::move(*moved));
  }
  for (const auto& record : deleting) MQ_TRY(delete_record(record));
  return {};
}

CoreError tree_not_restored(const std::filesystem::path& root, const CoreError& error) {
  // Git holds its index lock only while it writes; one that is still there is, once no git runs,
  // a leftover of a git that ended early, and every further reset would meet it.
  if (auto git_folder = git_folder_of(root)) {
    const std::filesystem::path lock = *git_folder / "index.lock";
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(lock, ignored))) {
      return CoreError::worktree_reset_blocked(fmt::format(
          "git could not write the index of {}, because {} is there: git keeps that file while it writes the index, "
          "and one left behind by a git that ended early stops every reset. When no git runs in this worktree, "
          "remove that file",
          worktree::shown(root), worktree::shown(lock)));
    }
  }
  return CoreError::worktree_reset_incomplete(display(error));
}

}  // namespace mq::git::write
