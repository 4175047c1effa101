// The scan of a project's slot folders.
#include "worktrees/scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "util/core_error.h"
#include "util/utf8.h"

namespace mq::worktrees::orphans {
namespace {

namespace fs = std::filesystem;

// Entries of `folder` with their own type (links not followed); entries that fail are skipped.
template <class Visit>
std::error_code each_entry(const Path& folder, Visit&& visit) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // Returned before any visit, which lets the caller tell a folder that could not be opened from
  // an empty one.
  if (error) return error;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code status_error;
    // The type is that of the entry itself, so a link to a directory arrives as a link. The checks
    // in `scan` rely on this to keep out of linked folders.
    const auto status = it->symlink_status(status_error);
    if (status_error) continue;
    visit(it->path(), status.type());
  }
  return {};
}

}  // namespace

std::string displayed(const Path& path) { return util::utf8::decode_lossy(path.string()); }

Scan scan(const Subject& subject) {
  Scan out;
  const Path root = subject.worktrees_root();
  const auto ignore = [&](const Path& path, std::string why) {
    out.ignored.push_back(Ignored{displayed(path), std::move(why)});
  };
  const auto listed = each_entry(root, [&](const Path& folder, fs::file_type type) {
    if (type == fs::file_type::symlink) return ignore(folder, "a link, not a directory");
    if (type != fs::file_type::directory) return ignore(folder, "not a directory");
    const std::string name = displayed(folder.filename());
    // `offered_shape` judges a full slot path, so a placeholder name is appended: for
    // `.worktrees/app` it is asked about `.worktrees/app/x`. The answer is the subject's spelling
    // of the folder, which the candidates then carry.
    const auto repo_dir = subject.offered_shape(folder / "x");
    if (!repo_dir) return ignore(folder, fmt::format("'{}' is not a repository of this project", name));
    const auto inner = each_entry(folder, [&](const Path& slot, fs::file_type slot_type) {
      if (slot_type == fs::file_type::directory) return out.candidates.push_back(Candidate{*repo_dir, slot});
      if (slot_type == fs::file_type::symlink) return ignore(slot, "a link in the place of a slot: not entered (D-3)");
      ignore(slot, "not a directory");
    });
    if (inner) ignore(folder, "could not be read");
  });
  // A project that never had a `.worktrees` folder is a normal case and leaves no ignored entry;
  // other failures to open it do.
  if (listed && listed != std::errc::no_such_file_or_directory) {
    ignore(root, fmt::format("could not be read: {}", CoreError::from_io(listed).to_string()));
  }
  std::ranges::stable_sort(out.candidates, {}, [](const Candidate& c) { return c.path.string(); });
  std::ranges::stable_sort(out.ignored, {}, &Ignored::path);
  return out;
}

}  // namespace mq::worktrees::orphans
