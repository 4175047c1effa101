// Test fixtures for git integration: temporary repositories with a fixed git environment.
#include "git/test_repo.h"

#include "util/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace mq::git::testing {
namespace {

// Every git the tests start, directly or through the code under test, sees this environment.
class GitEnvironment : public ::testing::Environment {
 public:
  // Child processes inherit these variables, so the user's and the system's git settings cannot
  // change a result, and commits work without a configured identity. GIT_DIR and GIT_WORK_TREE are
  // cleared because git_ok, unlike worktree::git, does not remove them itself.
  void SetUp() override {
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_AUTHOR_NAME", "Test Author", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "author@example.invalid", 1);
    ::setenv("GIT_COMMITTER_NAME", "Test Committer", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "committer@example.invalid", 1);
    ::unsetenv("GIT_DIR");
    ::unsetenv("GIT_WORK_TREE");
  }
};

// The variable exists so that its initialiser registers the environment before the tests run.
// GoogleTest owns the object, which must not be deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new GitEnvironment);

}  // namespace

// Picks random names until one is new: create_directory returns false for a folder that already
// exists, and the next attempt draws another number.
TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("mq-git-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      // Canonical, so paths compare with what git reports.
      m_path = std::filesystem::canonical(candidate);
      return;
    }
  }
  // A fatal assertion would need to return a value-less result, which a constructor does not
  // allow. The failure is recorded and m_path stays empty.
  ADD_FAILURE() << "no temporary folder";
}

// The overload with an error code keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(m_path, error);
}

// Returns standard output untrimmed. Failures are recorded without stopping the test, so the
// caller goes on with whatever text came back.
std::string git_ok(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  util::process::Command command;
  command.program = "git";
  command.args = {"-C", folder.string()};
  command.args.insert(command.args.end(), args.begin(), args.end());
  auto output = util::process::run(command);
  if (!output) {
    ADD_FAILURE() << "git could not start";
    return {};
  }
  // The exit code is absent when a signal ended git; that also compares unequal to 0 and counts as
  // a failure.
  if (output->termination.exit_code != 0) {
    std::string line;
    for (const auto& arg : args) line += " " + arg;
    ADD_FAILURE() << "git" << line << " failed: " << output->err;
  }
  return output->out;
}

// The stream closes on return, so the content is on file before a following git command reads it.
void write_file(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looks at the top level only. The sort is needed because directory iteration has no defined
// order.
std::vector<std::string> record_entries(const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".vzk")) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Makes the origin from the repository, so the first commit must exist before the clone. The fetch
// creates origin/main, but no upstream is set for main.
void make_repo_with_bare_origin(const std::filesystem::path& repo) {
  std::filesystem::create_directories(repo);
  git_ok(repo, {"init", "-q", "-b", "main"});
  write_file(repo / "a.txt", "a");
  git_ok(repo, {"add", "-A"});
  git_ok(repo, {"commit", "-q", "-m", "first"});
  // Joined as text to get a sibling: "/x/repo" gives "/x/repo.git", where the / operator would
  // give a folder inside the repository.
  const std::filesystem::path origin = repo.string() + ".git";
  git_ok(repo.parent_path(), {"clone", "-q", "--bare", repo.string(), origin.string()});
  git_ok(repo, {"remote", "add", "origin", origin.string()});
  git_ok(repo, {"fetch", "-q", "origin"});
}

// Both paths are built from dir, so dir must be declared before them in the class.
RepoWithOrigin::RepoWithOrigin() : repo(dir.path() / "repo"), origin(dir.path() / "origin.git") {
  git_ok(dir.path(), {"init", "-q", "--bare", "-b", "main", origin.string()});
  git_ok(dir.path(), {"init", "-q", "-b", "main", repo.string()});
  commit_file("a.txt", "a\n", "first");
  git_ok(repo, {"remote", "add", "origin", origin.string()});
  // Needs the commit above, since an empty repository has no main to push. The -u flag sets the
  // upstream that ahead and behind counts are measured against.
  git_ok(repo, {"push", "-q", "-u", "origin", "main"});
}

// Returns the new commit's id without its line feed. Content equal to what is committed leaves
// nothing to commit, which git_ok records as a failure.
std::string RepoWithOrigin::commit_file(const std::string& name, const std::string& content,
                                        const std::string& message) {
  write_file(repo / name, content);
  git_ok(repo, {"add", "--", name});
  git_ok(repo, {"commit", "-q", "-m", message});
  std::string head = git_ok(repo, {"rev-parse", "HEAD"});
  while (!head.empty() && head.back() == '\n') head.pop_back();
  return head;
}

}  // namespace mq::git::testing
