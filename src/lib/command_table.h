// The command table: the handler of each of the 149 commands, by exact name.
#pragma once

#include "lib/app.h"
#include "lib/args.h"
#include "lib/command_list.h"
#include "lib/outcome.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mq::lib {

// A command's handler: takes its arguments (in declaration order) from `args`, looks up the shared
// state it needs through `app`, does the work and returns the answer or the rejection. Runs on
// the main thread for in-call commands and on a pool worker for task commands.
using Handler = std::function<Result(App& app, const Args& args)>;

// Every command of the list, each with a handler. A fresh table answers every command with the
// `notImplemented` error; each subsystem installs its own handlers over those at start-up. The
// table is filled before the first request and only read afterwards.
class CommandTable {
 public:
  struct Entry {
    std::string_view name;
    Execution execution = Execution::task;
    Handler handler;
  };

  CommandTable();

  // Replaces the handler of a command that runs as a task / inside the call. The name must be a
  // command of the list with that execution; anything else is a programming error (asserted).
  void task(std::string_view name, Handler handler);
  void in_call(std::string_view name, Handler handler);

  // The entry named exactly `name`, byte for byte; null when no command has that name.
  [[nodiscard]] const Entry* find(std::string_view name) const;

 private:
  void set(std::string_view name, Execution execution, Handler handler);

  std::unordered_map<std::string_view, Entry> m_entries;
};

// The handler of a command whose subsystem is not built: the `notImplemented` error naming the
// command, whatever the arguments.
[[nodiscard]] Handler not_implemented_handler(std::string_view command);

}  // namespace mq::lib
