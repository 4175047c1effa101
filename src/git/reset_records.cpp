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
    warned(fmt::format("[reset] the run's record was left out: {}", util::fs::describe(kept->left_out)));
    return {};
  }
  std::string line = fmt::format("[reset] the run's record was preserved at {}", kept->path.string());
  if (!kept->left_out.empty()) line += "; left out: " + util::fs::describe(kept->left_out);
  warned(line);
  return {};
}

void sweep_interrupted_records(const std::string& shelf) {
  const auto home = paths::morvaquentis_home();
  if (home) util::fs::sweep_interrupted_copies(*home / "runs" / shelf);
}

}  // namespace mq::git::write
