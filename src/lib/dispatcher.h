// The command dispatcher: finds a request's command, runs its handler in the call or on the pool,
// and answers the request once.
#pragma once

#include "lib/app.h"
#include "lib/command_table.h"
#include "lib/shell_port.h"
#include "lib/task_pool.h"

#include "util/json_value.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mq::lib {

// One command request as the shell built it from what the page sent.
struct CommandRequest {
  std::string name;
  // The page always sends an object; anything else is taken as having no keys. An in-memory value
  // (no text positions), so that argument errors carry none.
  util::json::Value arguments;
  std::unique_ptr<Responder> responder;
  // Set when the arguments could not be made a value (not JSON, nested too deeply): why. A known
  // command is then rejected with "invalid args for command `{name}`: " and this text.
  std::optional<std::string> unreadable_arguments;
};

// The arguments as the dispatcher takes them, from the JSON text the page sent: parsed strictly,
// then made an in-memory value whose object members are in ascending key order (a key sent twice
// keeps its later value). The parser's message when the text is not JSON.
[[nodiscard]] std::expected<util::json::Value, std::string> arguments_from_text(std::string_view text);

// The same from arguments the shell already holds as JSON. Fails with "recursion limit exceeded"
// beyond the reader's nesting limit.
[[nodiscard]] std::expected<util::json::Value, std::string> arguments_from_json(
    const nlohmann::ordered_json& arguments);

// A request from the name and the arguments the shell holds, `unreadable_arguments` set when they
// cannot be taken.
[[nodiscard]] CommandRequest make_request(std::string name, const nlohmann::ordered_json& arguments,
                                          std::unique_ptr<Responder> responder);

// The text the shell rejects a request with when no command has its name.
[[nodiscard]] std::string not_found_text(std::string_view name);

class Dispatcher {
 public:
  // The table, the application handle and the pool outlive the dispatcher.
  Dispatcher(const CommandTable& table, App& app, TaskPool& pool)
      : m_table(&table), m_app(&app), m_pool(&pool) {}

  // Main thread. True when `request.name` is a command: the request has been taken over and is
  // answered exactly once (in-call commands before this returns, task commands later, from a pool
  // worker). False when no command has that name: `request` is left untouched and the shell
  // answers it with `not_found_text`.
  [[nodiscard]] bool dispatch(CommandRequest& request) const;


 private:
  const CommandTable* m_table;
  App* m_app;
  TaskPool* m_pool;
};

// Runs `entry`'s handler over `arguments` and answers `responder` with the outcome. Never throws:
// a handler that throws is answered with a plain text rejection instead of taking the process down.
void run_command(const CommandTable::Entry& entry, App& app, const util::json::Value& arguments,
                 Responder& responder);

}  // namespace mq::lib
