// The open list of the project registry and the reopening at start-up.
#include "projects/registry.h"

#include <algorithm>

#include "projects/store.h"
#include "util/result.h"

namespace mq::projects {
// Keeps the list of open projects in memory and updates the saved open flags when one project
// displaces another or when start-up finds several on one folder. Folders are compared in
// canonical form, computed before the list's lock is taken. File work stays outside that lock too:
// mark_open saves displaced states after releasing it, and restore_open finishes with the files
// first and takes the lock only to put the new list in place.
std::expected<void, CoreError> ProjectRegistry::mark_open(const std::string& id, const Path& root) {
  const Path folder = store::canonical(root);
  std::vector<std::string> displaced;
  {
    MQ_ASSIGN_OR_RETURN(auto guard, m_open_mutex.lock());
    bool placed = false;
    std::vector<OpenEntry> next;
    for (auto& entry : m_open) {
      if (entry.id == id) {
        entry.root = root;
        entry.folder = folder;
        placed = true;
      } else if (entry.folder == folder) {
        displaced.push_back(entry.id);
        if (placed) continue;
        entry = OpenEntry{id, root, folder};
        placed = true;
      }
      next.push_back(std::move(entry));
    }
    if (!placed) next.push_back(OpenEntry{id, root, folder});
    m_open = std::move(next);
  }
  for (const auto& other : displaced) {
    MQ_ASSIGN_OR_RETURN(auto state, machine::load(other));
    // A displaced project without a readable state file has no open flag to clear.
    if (!state) continue;
    state->open = false;
    MQ_TRY(machine::save(*state));
  }
  return {};
}

std::expected<void, CoreError> ProjectRegistry::mark_closed(const std::string& id) {
  MQ_ASSIGN_OR_RETURN(auto guard, m_open_mutex.lock());
  std::erase_if(m_open, [&](const OpenEntry& entry) { return entry.id == id; });
  return {};
}

std::expected<std::optional<std::string>, CoreError> ProjectRegistry::duplicate_of(const std::string& id,
                                                                                   const Path& root) const {
  const Path folder = store::canonical(root);
  MQ_ASSIGN_OR_RETURN(auto guard, m_open_mutex.lock());
  for (const auto& entry : m_open) {
    // If p is open from /a and a copy of that folder at /b carries the same id, asking about p at
    // /b gives /a, while asking about p at /a gives nothing.
    if (entry.id == id && entry.folder != folder) return std::optional<std::string>(store::display(entry.root));
  }
  return std::optional<std::string>();
}

std::expected<bool, CoreError> ProjectRegistry::is_open(const std::string& id) const {
  MQ_ASSIGN_OR_RETURN(auto guard, m_open_mutex.lock());
  return std::ranges::any_of(m_open, [&](const OpenEntry& entry) { return entry.id == id; });
}

std::expected<std::optional<ProjectRegistry::Path>, CoreError> ProjectRegistry::root_of(
    const std::string& id) const {
  MQ_ASSIGN_OR_RETURN(auto guard, m_open_mutex.lock());
  for (const auto& entry : m_open) {
    if (entry.id == id) return std::optional<Path>(entry.root);
  }
  return std::optional<Path>();
}

std::expected<std::vector<std::string>, CoreError> ProjectRegistry::open_ids() const {
  MQ_ASSIGN_OR_RETURN(auto guard, m_open_mutex.lock());
  std::vector<std::string> ids;
  for (const auto& entry : m_open) ids.push_back(entry.id);
  return ids;
}

std::expected<std::vector<machine::MachineState>, CoreError> ProjectRegistry::restore_open() {
  MQ_ASSIGN_OR_RETURN(auto states, machine::load_all());
  std::erase_if(states, [](const machine::MachineState& state) { return !state.open; });
  // Sorting before grouping puts the most recently opened state first in each group, and the
  // choice of a winner below relies on that.
  machine::sort_by_recency(states);

  struct Group {
    Path folder;
    std::vector<machine::MachineState> states;
  };
  std::vector<Group> groups;
  for (auto& state : states) {
    const Path folder = store::canonical(state.root_path());
    auto group = std::ranges::find_if(groups, [&](const Group& g) { return g.folder == folder; });
    if (group == groups.end()) {
      groups.push_back(Group{folder, {}});
      // push_back may move the storage, which makes the iterator from the search unusable, so it
      // is taken anew.
      group = std::prev(groups.end());
    }
    group->states.push_back(std::move(state));
  }

  std::vector<machine::MachineState> chosen;
  std::vector<OpenEntry> entries;
  for (auto& group : groups) {
    std::size_t winner = 0;
    if (group.states.size() > 1) {
      // Say x, opened in March, and y, opened in January, share a folder that declares y: the
      // match is at position 1, so y wins and x is saved closed. If the declaration cannot be read
      // or names neither, position 0 stands, the latest opened.
      if (auto declared = store::read(group.states.front().root_path())) {
        auto match = std::ranges::find_if(group.states, [&](const auto& s) { return s.id == declared->id; });
        if (match != group.states.end()) winner = static_cast<std::size_t>(match - group.states.begin());
      }
    }
    for (std::size_t i = 0; i < group.states.size(); ++i) {
      if (i == winner) continue;
      group.states[i].open = false;
      MQ_TRY(machine::save(group.states[i]));
    }
    chosen.push_back(std::move(group.states[winner]));
    // The winning state has just been moved into chosen, so its id and root are read from there
    // and not from the group.
    entries.push_back(OpenEntry{chosen.back().id, chosen.back().root_path(), group.folder});
  }

  MQ_ASSIGN_OR_RETURN(auto guard, m_open_mutex.lock());
  m_open = std::move(entries);
  return chosen;
}

}  // namespace mq::projects
