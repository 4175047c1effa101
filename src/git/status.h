// Working-tree status of one root: its branch, ahead/behind counts and staged/unstaged changes.
#pragma once

#include "git/errors.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::git::status {

enum class FileState { modified, added, deleted, untracked, renamed, conflicted };

[[nodiscard]] std::string_view to_string(FileState state);

struct FileChange {
  std::string path;  // relative to the repository's top folder; for a rename, the new path
  FileState state = FileState::modified;

  friend bool operator==(const FileChange&, const FileChange&) = default;
};

struct RootStatus {
  std::string root;
  std::string branch;
  std::string expected_branch;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::vector<FileChange> staged;    // sorted by path
  std::vector<FileChange> unstaged;  // sorted by path
};

[[nodiscard]] nlohmann::ordered_json to_json(const RootStatus& status);

// Parses `git status --porcelain=v1 -b -z` output. Never fails: what it does not recognise is
// skipped. Paths come back exactly as they are on disk (NUL-separated output quotes nothing).
[[nodiscard]] RootStatus parse(const std::filesystem::path& root, std::string expected_branch,
                               std::string_view output);

// Runs git in the root and parses its answer. Step "reading the status". Blocks until git ends.
[[nodiscard]] std::expected<RootStatus, CoreError> status(const std::filesystem::path& root,
                                                          std::string expected_branch);

// What git_status needs of a thread record: its id, the branch it records and its worktrees.
struct ThreadView {
  std::string id;
  std::optional<std::string> branch;
  std::vector<std::string> worktrees;
};

// The branch expected of a root: that of the first thread mounting exactly this root text (its
// recorded branch, else its id); empty when no thread mounts it.
[[nodiscard]] std::string expected_branch(const std::vector<ThreadView>& threads,
                                          std::string_view root);

struct BranchDrift {
  std::string root;
  std::string expected;
  std::string actual;
};

[[nodiscard]] nlohmann::ordered_json to_json(const BranchDrift& drift);

// The drift a status shows: present when an expected branch is known and git reports another.
[[nodiscard]] std::optional<BranchDrift> drift_of(const RootStatus& status);

}  // namespace mq::git::status
