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
#include "util/time.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace mq::git::write {
namespace {

// A record is usually a folder; a ".vzk" that is a plain file or a link is kept as it is.
std::expected<void, util::IoError> copy_whole(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  if (std::filesystem::is_directory(from, error)) return util::fs::copy_tree(from, to);
  if (auto made = util::fs::create_folders(to.parent_path()); !made) return std::unexpected(made.error());
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(from, error))) {
    std::filesystem::copy_symlink(from, to, error);
  } else {
    std::filesystem::copy_file(from, to, error);
  }
  if (error) return std::unexpected(util::IoError::from_os(error.value()));
  return {};
}

// Two records of one shelf kept within the same second must not be copied into one folder.
std::filesystem::path free_name(const std::filesystem::path& shelf, const std::string& stamp) {
  std::filesystem::path candidate = shelf / stamp;
  std::error_code error;
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, error)); ++n) {
    candidate = shelf / fmt::format("{}-{}", stamp, n);
  }
  return candidate;
}

}  // namespace

std::vector<std::filesystem::path> leftover_records(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  std::filesystem::directory_iterator entries(root, error);
  if (error) return found;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (text::decode(it->path().filename().string()).starts_with(retired_record_prefix)) found.push_back(it->path());
  }
  return found;
}

std::string record_shelf(const std::filesystem::path& root) {
  const auto branch = worktree::current_branch(root);
  if (branch && *branch != "HEAD" && !branch->empty()) return *branch;
  std::filesystem::path folder = root.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.filename().string();
}

std::expected<std::filesystem::path, std::string> keep_record(const std::filesystem::path& record,
                                                              const std::string& shelf) {
  const auto home = paths::morvaquentis_home();
  if (!home) {
    return std::unexpected(
        fmt::format("the run record at {} could not be kept: {}", worktree::shown(record), display(home.error())));
  }
  std::string stamp = util::time::now_iso8601();
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  const std::filesystem::path destination = free_name(*home / "runs" / shelf, stamp);
  if (auto copied = copy_whole(record, destination); !copied) {
    return std::unexpected(fmt::format("the run record at {} could not be kept at {}: {}", worktree::shown(record),
                                       worktree::shown(destination), copied.error().description()));
  }
  warned(fmt::format("[reset] the run's record was preserved at {}", destination.string()));
  return destination;
}

}  // namespace mq::git::write
