// Test fixture: running a step as a user whose file permissions bind (root's do not), in a child
// process, and giving a test's folders to that user.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

namespace mq::git::testing {

using UserIds = std::pair<uid_t, gid_t>;

// Whom a step runs as so that permissions bind: nothing when the test is not root (it runs as
// itself), the user nobody when it is. Absent: root without a user nobody; the test skips then.
struct BoundUser {
  bool available = false;
  std::optional<UserIds> as;  // set when the step must become another user
};
[[nodiscard]] BoundUser bound_user();

// Gives `path` and everything under it (links themselves, not their targets) to the user.
void give_to(const std::filesystem::path& path, UserIds user);

// Gives each of `paths` to `as`, the user a step runs as, when that is another user; the test's
// own folders (its repository, home and notes) go to that user before the step, so permissions
// bind on what the test made and nowhere else.
void give_all_to(std::initializer_list<std::filesystem::path> paths, const std::optional<UserIds>& as);

struct ChildStep {
  bool exited = false;
  int code = -1;
  std::string said;    // what the step returned: its error's text, or "" on success
  std::string logged;  // its standard error
};

// Runs `step` in a child process, as `as` when given (with HOME = `home` then, so git finds no
// configuration of root's), and waits for it. The step's text goes to `said`; exit code 0 when it
// is empty, 1 otherwise. `notes` is a folder the child may write.
[[nodiscard]] ChildStep in_child(const std::optional<UserIds>& as, const std::filesystem::path& home,
                                 const std::filesystem::path& notes, const std::function<std::string()>& step);

}  // namespace mq::git::testing
