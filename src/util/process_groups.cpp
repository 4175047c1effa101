// The live process groups of children started in a group of their own (pseudo-terminal children, one-shot agents, runs).
#include "util/process_groups.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace mq::util::process_groups {
namespace {

// Both live for the whole process and are never destroyed: a reaper thread of a child that is
// still running at exit may reach them after static destructors have run.
std::mutex& lock() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
// Guarded by lock().
std::set<pid_t>& members() {
  static auto* groups = new std::set<pid_t>;
  return *groups;
}

// The number of a group stays taken while any member exists, so probing it is safe.
bool empty_group(pid_t pgid) { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }

// Drops the groups that have no member left; the rest, copied.
std::vector<pid_t> sweep() {
  std::lock_guard guard(lock());
  std::erase_if(members(), empty_group);
  return {members().begin(), members().end()};
}

}  // namespace

void add(pid_t pgid) {
  std::lock_guard guard(lock());
  members().insert(pgid);
}

void leader_reaped(pid_t pgid) {
  std::lock_guard guard(lock());
  if (empty_group(pgid)) members().erase(pgid);
}

std::size_t live() { return sweep().size(); }

void end_leftovers(std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  std::vector<pid_t> left = sweep();
  while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = sweep();
  }
  for (const pid_t pgid : left) ::kill(-pgid, SIGKILL);
}

}  // namespace mq::util::process_groups
