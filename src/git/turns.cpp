// The process-wide table of write turns.
#include "git/turns.h"

#include "git/path_key.h"

#include <map>
#include <string>

namespace mq::git::write {
namespace {

class TurnTable {
 public:
  std::shared_ptr<Turn> get(const std::filesystem::path& path) {
    const std::string key = worktree::component_key(path);
    std::lock_guard lock(m_mutex);
    auto& slot = m_turns[key];
    if (!slot) slot = std::make_shared<Turn>();
    return slot;
  }

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex. Entries are never removed: a turn may be waited on at any time.
  std::map<std::string, std::shared_ptr<Turn>> m_turns;
};

TurnTable& table() {
  // Never destroyed, so writes still running on other threads at exit keep a valid table.
  static TurnTable* const instance = new TurnTable();
  return *instance;
}

}  // namespace

std::shared_ptr<Turn> turn_for(const std::filesystem::path& path) { return table().get(path); }

}  // namespace mq::git::write
