// A thread record file read straight from disk, and the lock that serializes every
// read-modify-write of a record file.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "threads/model.h"

namespace mq {

// Reads `<dir>/<id>.json` directly, bypassing the registry. None when the id cannot name a file
// in the folder, the file is missing, cannot be read or parsed, or holds a record of another id.
// Any thread; takes no lock.
[[nodiscard]] std::optional<threads::model::Thread> thread_record(const std::filesystem::path& dir,
                                                                  std::string_view id);

}  // namespace mq

namespace mq::threads {

// Held across one read, change and write of a thread record file, so that the work state, the
// session id, a rename and an added root written at the same moment do not undo each other.
// Lock order: the registry's list lock before this one; nothing else is taken while it is held.
[[nodiscard]] std::unique_lock<std::mutex> hold_record_files();

}  // namespace mq::threads
