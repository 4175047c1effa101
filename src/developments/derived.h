// What other subsystems derive from development records: the statement of a thread's work, the
// launched development of a task, the name of a new role thread (a development's roots as thread
// roots are in model.h). Any thread; nothing here keeps state.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "developments/model.h"
#include "threads/model.h"
#include "util/core_error.h"

namespace mq::developments {

struct Statement {
  std::string statement;
  std::string description;
};

// The trimmed name of the thread's development when it has one not blank, else the thread's own
// name; and the thread's description.
[[nodiscard]] Statement statement_of(const threads::model::Thread& thread,
                                     const std::vector<model::Development>& developments);

// The launched development (roots present and not empty) that realized task `task` of the
// general task list; none for a missing task or list. noHomeDir, ioError of the catalog.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> launched_of_task(std::uint64_t task);

// "<display or role> <first four words of the development name>", or the label alone.
[[nodiscard]] std::string role_thread_name(std::string_view display, std::string_view role,
                                           std::string_view development_name);

}  // namespace mq::developments
