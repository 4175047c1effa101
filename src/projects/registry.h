// The project registry: which projects are open in the window, and the lifecycle lock that
// serializes every read-change-write of a project's files.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "projects/machine.h"
#include "util/core_error.h"
#include "util/poisonable_mutex.h"

namespace mq::projects {

// Registered once as shared state; any thread may call. Two locks, each `poisoned` once a holder
// left it by an exception. Lock order: the lifecycle lock, then the open list; never the reverse.
// The open list's lock is taken inside the methods below only, for their own length, and no file
// is read or written while it is held.
class ProjectRegistry {
 public:
  using Path = std::filesystem::path;
  // Proof that the caller holds the lifecycle lock; operations named `..._locked` take it.
  using LifecycleGuard = util::PoisonableMutex::Guard;

  // Takes the lifecycle lock, which guards no data: open, create, update, delete, move and adopt,
  // the closing section of a close, topology and import hold it for their whole length.
  [[nodiscard]] std::expected<LifecycleGuard, CoreError> lock_lifecycle() { return m_lifecycle.lock(); }

  // Puts the project into the open list: a pair with the same id takes the new root in place;
  // pairs of other ids open on the same canonical folder are displaced (the first replaced in
  // place, the others removed), and after the list's lock is released each displaced project's
  // state is saved closed. A load or save failure of a displaced state is the result (the list
  // is changed already).
  [[nodiscard]] std::expected<void, CoreError> mark_open(const std::string& id, const Path& root);
  // Removes every pair of the id; an id not there is no error.
  [[nodiscard]] std::expected<void, CoreError> mark_closed(const std::string& id);
  // The root (display text) of the first open pair with this id on another canonical folder.
  [[nodiscard]] std::expected<std::optional<std::string>, CoreError> duplicate_of(const std::string& id,
                                                                                  const Path& root) const;
  [[nodiscard]] std::expected<bool, CoreError> is_open(const std::string& id) const;
  // The root of the first pair with that id, as it was given.
  [[nodiscard]] std::expected<std::optional<Path>, CoreError> root_of(const std::string& id) const;
  [[nodiscard]] std::expected<std::vector<std::string>, CoreError> open_ids() const;

  // Reopens at start-up what was open: the open states in recency order, one per canonical folder
  // (the one the folder declares, else the most recently opened); the others saved closed. The
  // open list becomes the chosen states' pairs; they are returned in that order. A failure of
  // listing or saving leaves the open list as it was.
  [[nodiscard]] std::expected<std::vector<machine::MachineState>, CoreError> restore_open();

 private:
  util::PoisonableMutex m_lifecycle;

  // One open project: its id, its root as given, and the root's canonical form, taken when the
  // pair was put in so that no comparison under the lock asks the file system.
  struct OpenEntry {
    std::string id;
    Path root;
    Path folder;
  };

  mutable util::PoisonableMutex m_open_mutex;
  // Guarded by m_open_mutex. At most one entry per canonical folder.
  std::vector<OpenEntry> m_open;
};

}  // namespace mq::projects
