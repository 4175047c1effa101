// Working-tree status: git's porcelain status parsed into staged and unstaged changes.
#include "git/status.h"

#include "git/runner.h"
#include "git/text.h"

#include <algorithm>
#include <charconv>

namespace mq::git::status {
namespace {

// Turns the text after "ahead " or "behind " into a number, all or nothing: "3" and "+3" give 3,
// while "x", "3x", an empty text or a value too large for 32 bits give 0. The plus sign is removed
// by hand because std::from_chars does not accept one.
std::uint32_t read_count(std::string_view text) {
  text = git::text::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// Takes the header without its "## ". For "main...origin/main [ahead 2, behind 3]" the head
// becomes "main...origin/main" and the tracking part "ahead 2, behind 3", which yields branch
// "main" and the counts 2 and 3.
void read_header(std::string_view header, RootStatus& status) {
  std::string_view head = header;
  std::string_view tracking;
  // Git allows neither a blank nor "[" in a branch name, so " [" can only open the tracking part.
  if (const auto bracket = header.find(" ["); bracket != std::string_view::npos) {
    head = header.substr(0, bracket);
    tracking = header.substr(bracket + 2);
    while (tracking.ends_with(']')) tracking.remove_suffix(1);
  }
  // Without an upstream there are no dots; find then gives npos and substr keeps the whole head,
  // so "topic/x" stays complete.
  const auto dots = head.find("...");
  status.branch = std::string(git::text::trim(head.substr(0, dots)));
  status.ahead = 0;
  status.behind = 0;
  if (tracking.empty()) return;
  // A piece that is neither count, such as "gone" for a deleted upstream, leaves both counts at
  // zero.
  for (std::string_view piece : git::text::split(tracking, ", ")) {
    if (piece.starts_with("ahead ")) status.ahead = read_count(piece.substr(6));
    if (piece.starts_with("behind ")) status.behind = read_count(piece.substr(7));
  }
}

// Maps one column of the two-letter code. A blank, "!" or an unlisted letter gives nothing, so
// that column adds no entry. Conflicts and untracked files need both columns and must be sorted
// out before this is asked.
std::optional<FileState> state_of(char c) {
  switch (c) {
    case 'A':
    case 'C':
      return FileState::added;
    case 'D':
      return FileState::deleted;
    case 'M':
    case 'T':
      return FileState::modified;
    case 'R':
      return FileState::renamed;
    default:
      return std::nullopt;
  }
}

// Both sides adding or both deleting is a conflict although no "U" appears.
bool is_conflict(char x, char y) {
  return x == 'U' || y == 'U' || (x == 'A' && y == 'A') || (x == 'D' && y == 'D');
}

// Compares bytes, not words of a language: "a.txt" comes before "a/x.txt" because "." is lower
// than "/".
void sort_by_path(std::vector<FileChange>& changes) {
  std::stable_sort(changes.begin(), changes.end(),
                   [](const FileChange& a, const FileChange& b) { return a.path < b.path; });
}

}  // namespace

std::string_view to_string(FileState state) {
  switch (state) {
    case FileState::modified:
      return "modified";
    case FileState::added:
      return "added";
    case FileState::deleted:
      return "deleted";
    case FileState::untracked:
      return "untracked";
    case FileState::renamed:
      return "renamed";
    case FileState::conflicted:
      return "conflicted";
  }
  // Reached only by a value outside the enumerators.
  return "modified";
}

RootStatus parse(const std::filesystem::path& root, std::string expected_branch,
                 std::string_view output) {
  RootStatus status;
  status.root = git::text::decode(root.string());
  status.expected_branch = std::move(expected_branch);
  // The length is given because a plain "\0" literal would convert to an empty separator. The
  // fields are views into output, which must stay alive through the loop.
  const std::vector<std::string_view> fields = git::text::split(output, std::string_view("\0", 1));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    // Drops empty fields and makes the reads of field[0] to field[2] below valid.
    if (field.size() < 3) continue;
    if (field.starts_with("## ")) {
      read_header(field.substr(3), status);
      continue;
    }
    const char x = field[0];
    const char y = field[1];
    // A rename or copy is followed by its source path as a field of its own.
    if (x == 'R' || y == 'R' || x == 'C' || y == 'C') ++i;
    // This check comes after the source path of a rename was stepped over. Otherwise a source file
    // named "M  x" would be read as an entry of its own.
    if (field.size() == 3 || field[2] != ' ') continue;
    const std::string path(field.substr(3));
    // Must precede the column lookup, or "AA" would show as one staged and one unstaged addition
    // instead of a single conflict.
    if (is_conflict(x, y)) {
      status.unstaged.push_back({path, FileState::conflicted});
      continue;
    }
    if (x == '?' && y == '?') {
      status.unstaged.push_back({path, FileState::untracked});
      continue;
    }
    // The columns are independent: "RM" gives a staged rename and an unstaged modification of the
    // same path.
    if (const auto staged = state_of(x)) status.staged.push_back({path, *staged});
    if (const auto unstaged = state_of(y)) status.unstaged.push_back({path, *unstaged});
  }
  sort_by_path(status.staged);
  sort_by_path(status.unstaged);
  return status;
}

std::expected<RootStatus, CoreError> status(const std::filesystem::path& root,
                                            std::string expected_branch) {
  // The -b flag supplies the header that the branch is read from, and -z the NUL separators parse
  // splits on. With --untracked-files=all, git names each file in a new folder instead of the
  // folder alone.
  MQ_ASSIGN_OR_RETURN(
      const std::string output,
      worktree::run_read(root,
                         {"status", "--porcelain=v1", "-b", "-z", "--untracked-files=all"},
                         "reading the status"));
  return parse(root, std::move(expected_branch), output);
}

nlohmann::ordered_json to_json(const RootStatus& status) {
  auto list = [](const std::vector<FileChange>& changes) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const FileChange& change : changes) {
      // A braced list of pairs that each start with a string becomes a JSON object.
      out.push_back({{"path", change.path}, {"state", to_string(change.state)}});
    }
    return out;
  };
  return {
      {"root", status.root},       {"branch", status.branch},
      {"expectedBranch", status.expected_branch},
      {"ahead", status.ahead},     {"behind", status.behind},
      {"staged", list(status.staged)}, {"unstaged", list(status.unstaged)},
  };
}

// The order of threads decides when several mount the same root. A thread without a recorded
// branch still ends the search, with its id as the answer.
std::string expected_branch(const std::vector<ThreadView>& threads, std::string_view root) {
  for (const ThreadView& thread : threads) {
    const bool owns = std::ranges::any_of(
        thread.worktrees, [&](const std::string& worktree) { return worktree == root; });
    if (owns) return thread.branch.value_or(thread.id);
  }
  return {};
}

nlohmann::ordered_json to_json(const BranchDrift& drift) {
  return {{"root", drift.root}, {"expected", drift.expected}, {"actual", drift.actual}};
}

// A detached head has the branch text "HEAD (no branch)", so it counts as drift whenever a branch
// is expected.
std::optional<BranchDrift> drift_of(const RootStatus& status) {
  if (status.expected_branch.empty() || status.expected_branch == status.branch) {
    return std::nullopt;
  }
  return BranchDrift{status.root, status.expected_branch, status.branch};
}

}  // namespace mq::git::status
