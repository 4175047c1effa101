// Running a test's step as a user whose file permissions bind.
#include "git/test_user.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mq::git::testing {

// Makes permission checks bind in a test even when it runs as root. bound_user says whether a
// switch of user is needed, give_all_to hands over the test's folders, and in_child forks,
// switches if asked, runs the step and carries its text back through files. The same optional ids
// go to both later calls: when empty, nothing changes owner and the child keeps its user.
BoundUser bound_user() {
  if (::geteuid() != 0) return BoundUser{.available = true, .as = std::nullopt};
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return BoundUser{};
  return BoundUser{.available = true, .as = UserIds{nobody->pw_uid, nobody->pw_gid}};
}

void give_to(const std::filesystem::path& path, UserIds user) {
  ASSERT_EQ(::lchown(path.c_str(), user.first, user.second), 0) << path;
  // symlink_status does not follow links, so a link to a folder stops here and its target is not
  // walked.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user.first, user.second), 0) << entry.path();
  }
}

void give_all_to(std::initializer_list<std::filesystem::path> paths, const std::optional<UserIds>& as) {
  if (!as) return;
  for (const auto& path : paths) give_to(path, *as);
}

ChildStep in_child(const std::optional<UserIds>& as, const std::filesystem::path& home,
                   const std::filesystem::path& notes, const std::function<std::string()>& step) {
  static int next = 0;
  const std::filesystem::path said_file = notes / ("said-" + std::to_string(next));
  const std::filesystem::path log_file = notes / ("log-" + std::to_string(next++));
  // Opened before the fork, so the child writes through inherited descriptors whatever user it
  // becomes.
  const int said_fd = ::open(said_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int log_fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(said_fd, 0);
  EXPECT_GE(log_fd, 0);
  // Text still buffered here would be copied into the child and printed twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(log_fd, STDERR_FILENO);
    if (as) {
      // Groups go first: after setuid the process no longer has the right to change them.
      if (::setgroups(0, nullptr) != 0 || ::setgid(as->second) != 0 || ::setuid(as->first) != 0) ::_exit(3);
      ::setenv("HOME", home.c_str(), 1);
    }
    const std::string text = step();
    (void)::write(said_fd, text.data(), text.size());
    // _exit skips the stdio flush that a normal exit does.
    std::fflush(nullptr);
    ::_exit(text.empty() ? 0 : 1);
  }
  ::close(said_fd);
  ::close(log_fd);
  ChildStep out;
  if (child < 0) return out;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  out.exited = WIFEXITED(status);
  out.code = out.exited ? WEXITSTATUS(status) : -1;
  out.said = read_file(said_file);
  out.logged = read_file(log_file);
  return out;
}

}  // namespace mq::git::testing
