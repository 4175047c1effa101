// The records an orphan verdict rests on, read once per listing or removal: development and
// thread records and every project's per-machine state, with the files that could not be read.
#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "developments/model.h"
#include "projects/machine.h"
#include "threads/model.h"
#include "util/core_error.h"

namespace mq::worktrees::orphans {

struct Registers {
  std::filesystem::path developments_dir;
  std::filesystem::path threads_dir;
  std::filesystem::path projects_dir;
  std::vector<developments::model::Development> developments;  // catalog order
  std::vector<threads::model::Thread> threads;                 // catalog order
  std::vector<projects::machine::MachineState> states;         // by id, byte by byte
  // Unreadable development records, thread records, then project states.
  std::vector<std::string> unreadable;
  // Readable thread ids and the stems of unreadable thread records: a record that exists but
  // cannot be read still counts as present.
  std::set<std::string, std::less<>> known_thread_ids;
};

// From the engine home and the application home. noHomeDir, catalogUnreadable.
[[nodiscard]] std::expected<Registers, CoreError> read_registers();
// catalogUnreadable when a folder exists and cannot be listed; a missing folder is empty.
[[nodiscard]] std::expected<Registers, CoreError> read_registers_in(const std::filesystem::path& developments_dir,
                                                                   const std::filesystem::path& threads_dir,
                                                                   const std::filesystem::path& projects_dir);

enum class RecordKind { development, thread };

struct Listing {
  std::vector<std::string> project_ids;
  bool project_open = false;
};

// The projects whose state lists the record, appending one evidence line per listing state, or
// one saying none does.
[[nodiscard]] Listing projects_listing(const Registers& registers, std::vector<std::string>& lines, RecordKind kind,
                                       std::string_view id);

}  // namespace mq::worktrees::orphans
