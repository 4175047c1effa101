// Command handlers of thread terminals and consoles, the stop list, the waiting marks and the
// request history.
#include "commands/install.h"

#include <cstdint>
#include <optional>
#include <string>

#include "agents/waiting.h"
#include "lib/arg_records.h"
#include "lib/results.h"
#include "preferences/preferences.h"
#include "pty/neighbours.h"
#include "pty/session_folder.h"
#include "threads/deletion.h"
#include "pty/shell.h"
#include "pty/stopped.h"
#include "request_history/store.h"
#include "util/result.h"

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;
using lib::done;
using pty::shell::ShellRegistry;

// Handles the commands for shells and for a few session lists: each handler turns JSON arguments
// into calls on the app's registries or the stores and gives back JSON or a typed error. The two
// start commands find a folder, read the preferred shell and open a session in the ShellRegistry,
// which they all share. Later writes, resizes and kills reach that session by thread id for a
// terminal and by console id for a console. Arguments are decoded before the work starts, so a bad
// one returns early with nothing opened or changed.
constexpr lib::SizeArg default_size{.cols = 80, .rows = 24};

Result terminal_start(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto size_arg, args.optional<lib::SizeArg>("size"));
  MQ_ASSIGN_OR_RETURN(const auto root, pty::neighbours().chain_run_root(app, thread_id));
  // The lookup can succeed and still hold no folder. That case gets its own error here, while a
  // failed lookup has already returned from the line above.
  if (!root) return std::unexpected(CoreError::terminal_no_run());
  const auto shell = preferences::load().terminal_shell;
  const lib::SizeArg size = size_arg.value_or(default_size);
  auto opened = app.get<ShellRegistry>().open(thread_id, *root, shell, size.cols, size.rows, pty::shell::terminal_sink(app));
  if (!opened) {
    // A missing shell keeps its own kind and data, so the caller can tell it from a shell that
    // failed to start. Other failures are folded into one spawn error that carries their text.
    if (opened.error().kind() == "terminalNoShell") return std::unexpected(std::move(opened).error());
    return std::unexpected(CoreError::terminal_spawn_failed(opened.error().to_string()));
  }
  return nlohmann::ordered_json(*opened);
}

Result console_start(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto subject, args.required<pty::shell::ConsoleSubject>("subject"));
  MQ_ASSIGN_OR_RETURN(const auto size_arg, args.optional<lib::SizeArg>("size"));
  std::filesystem::path folder;
  if (subject.kind == pty::shell::ConsoleSubject::Kind::thread) {
    // A thread's console folder comes from the thread registry, which is handed session_cwd as a
    // function to call. A project's console uses the project root instead.
    MQ_ASSIGN_OR_RETURN(folder, threads::registry::thread_console_folder(app.get<threads::registry::ThreadRegistry>(),
                                                                          subject.id, pty::session::session_cwd));
  } else {
    MQ_ASSIGN_OR_RETURN(const auto root, pty::neighbours().project_root(app, subject.id));
    if (!root) return std::unexpected(CoreError::console_no_project());
    folder = *root;
  }
  const lib::SizeArg size = size_arg.value_or(default_size);
  const auto shell = preferences::load().terminal_shell;
  auto started =
      app.get<ShellRegistry>().open_console(subject, folder, shell, size.cols, size.rows, pty::shell::console_sink(app));
  if (!started) {
    // The registry reports a missing shell with the terminal's kind, so it is translated into the
    // console's own error here. looked_at points into started.error(), so started must stay
    // unmoved until the text has been used.
    if (const auto* looked_at = started.error().text("lookedAt"); started.error().kind() == "terminalNoShell") {
      return std::unexpected(CoreError::console_no_shell(looked_at != nullptr ? *looked_at : "SHELL"));
    }
    return std::unexpected(CoreError::console_spawn_failed(started.error().to_string()));
  }
  return nlohmann::ordered_json(*started);
}

Result terminal_write(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto data, args.required<std::string>("data"));
  // A write to a thread without a running terminal comes back as the registry's sessionNotFound
  // error; success answers null.
  return done(app.get<ShellRegistry>().write(thread_id, data));
}

Result terminal_resize(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto cols, args.required<std::uint16_t>("cols"));
  MQ_ASSIGN_OR_RETURN(const auto rows, args.required<std::uint16_t>("rows"));
  return done(app.get<ShellRegistry>().resize(thread_id, cols, rows));
}

Result terminal_kill(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  // Nothing is checked after the close, so killing a thread that has no terminal also answers
  // success.
  app.get<ShellRegistry>().close(thread_id);
  return {};
}

Result console_write(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto console_id, args.required<std::string>("consoleId"));
  MQ_ASSIGN_OR_RETURN(const auto data, args.required<std::string>("data"));
  return done(app.get<ShellRegistry>().write_console(console_id, data));
}

Result console_resize(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto console_id, args.required<std::string>("consoleId"));
  MQ_ASSIGN_OR_RETURN(const auto cols, args.required<std::uint16_t>("cols"));
  MQ_ASSIGN_OR_RETURN(const auto rows, args.required<std::uint16_t>("rows"));
  // Consoles are addressed by the id that console_start returned, not by their subject, because
  // one subject can have several consoles.
  return done(app.get<ShellRegistry>().resize_console(console_id, cols, rows));
}

Result console_kill(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto console_id, args.required<std::string>("consoleId"));
  app.get<ShellRegistry>().close_console(console_id);
  return {};
}

Result sessions_stopped(App&, const Args&) { return nlohmann::ordered_json(stopped_sessions::list()); }

Result agent_marks(App& app, const Args&) {
  return nlohmann::ordered_json(lib::AgentMarks{.marks = app.get<agents::waiting::Watches>().marks()});
}

Result request_history_load(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  // Not const, because the loaded sessions are moved into the answer below; a const value would be
  // copied instead.
  MQ_ASSIGN_OR_RETURN(auto sessions, request_history::RequestHistoryStore::load(thread_id));
  return nlohmann::ordered_json(request_history::RequestHistoryLoad{.sessions = std::move(sessions)});
}

}  // namespace

// The strings are the names that callers dispatch by, so changing one breaks its callers even
// though the code still compiles.
void install_terminals(lib::CommandTable& table) {
  table.task("terminal_start", terminal_start);
  table.task("terminal_write", terminal_write);
  table.task("terminal_resize", terminal_resize);
  table.task("terminal_kill", terminal_kill);
  table.task("console_start", console_start);
  table.task("console_write", console_write);
  table.task("console_resize", console_resize);
  table.task("console_kill", console_kill);
  table.in_call("sessions_stopped", sessions_stopped);
  table.in_call("agent_marks", agent_marks);
  table.in_call("request_history_load", request_history_load);
}

}  // namespace mq::commands
