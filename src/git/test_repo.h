// Test fixtures: temporary folders and small git repositories with a local bare origin, run with
// a fixed identity and without the user's git configuration.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mq::git::testing {

// A temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Runs git in `folder`; fails the test when git fails. Returns the standard output.
std::string git_ok(const std::filesystem::path& folder, const std::vector<std::string>& args);

void write_file(const std::filesystem::path& file, const std::string& content);
[[nodiscard]] std::string read_file(const std::filesystem::path& file);

// The names of the worktree's entries that belong to run records (the current one, retired and
// being deleted), in order.
[[nodiscard]] std::vector<std::string> record_entries(const std::filesystem::path& root);

// A repository at `repo` with one commit on main ("a.txt"), cloned bare to "<repo>.git" beside it
// and fetched from there as its origin (main does not track it).
void make_repo_with_bare_origin(const std::filesystem::path& repo);

// A repository "repo" with one commit on main ("a.txt"), pushed to a bare "origin.git" beside it
// with main tracking origin/main.
struct RepoWithOrigin {
  TempDir dir;
  std::filesystem::path repo;
  std::filesystem::path origin;
  RepoWithOrigin();
  // Adds, commits and returns the new commit's id.
  std::string commit_file(const std::string& name, const std::string& content,
                          const std::string& message = "change");
};

}  // namespace mq::git::testing
