// A thread record file read straight from disk, and the lock that serializes every
// read-modify-write of a record file and the removal of a deleted thread's record.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "threads/model.h"
#include "util/core_error.h"

namespace mq {

// Reads `<dir>/<id>.json` directly, bypassing the registry. None when the id cannot name a file
// in the folder, the file is missing, cannot be read or parsed, or holds a record of another id.
// Any thread; takes no lock.
[[nodiscard]] std::optional<threads::model::Thread> thread_record(const std::filesystem::path& dir,
                                                                  std::string_view id);

}  // namespace mq

namespace mq::threads {

// The record files held by one holder: every write of a thread record other than its creation
// reads the file again through it and writes while it is held, so that the work state, the
// session id, a rename and an added root written at the same moment do not undo each other, and
// so that nothing writes back the record of a thread whose deletion took it.
// Lock order: the registry's list lock before this one; nothing else is taken while it is held.
class HeldRecordFiles {
 public:
  explicit HeldRecordFiles(std::unique_lock<std::mutex> lock) : m_lock(std::move(lock)) {}

  // The record as the file holds it now, none when it is missing or unreadable; threadNotFound
  // once a deletion has taken it, whatever the folder holds since.
  [[nodiscard]] std::expected<std::optional<model::Thread>, CoreError> reread(const std::filesystem::path& dir,
                                                                             std::string_view id) const;
  // Removes the record file of a thread that is being deleted; from here on `reread` answers
  // threadNotFound for it for as long as the program runs. A failed removal leaves the record as
  // it was, writable, and returns the error.
  [[nodiscard]] std::expected<void, CoreError> remove_for_good(const std::filesystem::path& dir,
                                                               std::string_view id);
  // Lets the record files go before the holder ends (to take back what a failed write made).
  void unlock() { m_lock.unlock(); }

 private:
  std::unique_lock<std::mutex> m_lock;
};

[[nodiscard]] HeldRecordFiles hold_record_files();

}  // namespace mq::threads
