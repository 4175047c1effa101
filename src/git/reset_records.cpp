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
#include "util/text.h"
#include "util/time.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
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

}  // namespace

std::expected<util::UniqueFd, CoreError> lock_reset(const std::filesystem::path& root) {
  MQ_ASSIGN_OR_RETURN(const std::string out, worktree::run_read(root, {"rev-parse", "--absolute-git-dir"},
                                                                "finding the worktree's git folder"));
  // Beside git's own files of this worktree (a linked worktree has a folder of its own there), so
  // every process that resets this worktree meets the same file, and the lock goes with the
  // process that held it, however it ended.
  const std::filesystem::path file = std::filesystem::path(std::string(text::trim(out))) / "vzk-reset.lock";
  auto held = util::open_fd(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (!held) {
    return std::unexpected(CoreError::worktree_reset_incomplete(fmt::format(
        "the reset's lock {} could not be opened: {}", worktree::shown(file), held.error().description())));
  }
  int locked;
  do {
    locked = ::flock(held->get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    return std::unexpected(CoreError::worktree_reset_incomplete(fmt::format(
        "the reset's lock {} could not be taken: {}", worktree::shown(file), util::IoError::last_os_error().description())));
  }
  return std::move(*held);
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

std::expected<void, std::string> delete_record(const std::filesystem::path& record) {
  if (auto removed = util::fs::remove_tree(record); !removed) return std::unexpected(removed.error().description());
  return {};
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

std::expected<void, std::string> keep_record(const std::filesystem::path& record, const std::string& shelf) {
  const auto home = paths::morvaquentis_home();
  if (!home) {
    return std::unexpected(
        fmt::format("the run record at {} could not be kept: {}", worktree::shown(record), display(home.error())));
  }
  const std::filesystem::path folder = *home / "runs" / shelf;
  const std::string stamp = record_stamp();
  auto kept = util::fs::keep_copy(record, folder, stamp);
  if (!kept) {
    return std::unexpected(fmt::format("the run record at {} could not be kept at {}: {}", worktree::shown(record),
                                       worktree::shown(folder / stamp), kept.error().description()));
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
