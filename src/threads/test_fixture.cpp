// The thread tests' fixture.
#include "threads/test_fixture.h"

#include <stdlib.h>

namespace mq::threads::testing {

// Points QUILLARET_HOME at a temporary folder for the length of a test and builds small git
// repositories under a second one.
void ThreadsFixture::SetUp() {
  const char* old = ::getenv("QUILLARET_HOME");
  m_old_home = old ? old : "";
  ::setenv("QUILLARET_HOME", m_home.path().c_str(), 1);
}

void ThreadsFixture::TearDown() { ::setenv("QUILLARET_HOME", m_old_home.c_str(), 1); }

std::filesystem::path ThreadsFixture::repo(const std::string& name) {
  const auto path = m_root.path() / name;
  std::filesystem::create_directories(path);
  // Naming the branch keeps the result independent of the default branch in the machine's git
  // configuration.
  git::testing::git_ok(path, {"init", "-q", "-b", "main"});
  git::testing::write_file(path / "a.txt", "a\n");
  git::testing::git_ok(path, {"add", "a.txt"});
  git::testing::git_ok(path, {"commit", "-q", "-m", "first"});
  return path;
}

}  // namespace mq::threads::testing
