// The shell registry: starting, feeding and closing thread terminals and consoles.
#include "pty/shell.h"

#include <algorithm>
#include <cstdlib>

#include "diagnostics/diagnostics.h"
#include "lib/event_switch.h"
#include "lib/payloads.h"
#include "util/result.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::pty::shell {
namespace {

// Every shell sits in one map under its subject, and each operation meets the others there. A
// start goes through open_subject, which clears an ended entry, spawns the program with the lock
// released and then inserts the session. Input and resizes go through find, which hands out a
// shared session to use after the lock is gone. The closers first move entries out of the map and
// then kill them. Output runs the other way: a session calls the sink it was started with, and the
// sink turns output and exit events into window events.
constexpr std::string_view shell_variable = "SHELL";

// Expects a set session and leaves it null, so the entry must not reach is_live or end again. Only
// this reference is dropped: a caller still holding the pointer from find keeps the object alive.
void end(Open& open) {
  open.session->kill();
  open.session.reset();
}

// A path on Linux may hold bytes that are not UTF-8, while JSON needs valid text. The result may
// therefore not lead back to the folder; Open keeps the path itself.
std::string folder_text(const std::filesystem::path& folder) { return util::utf8::decode_lossy(folder.native()); }

// A shell whose program has ended (the user typed `exit`) holds nothing and takes no input: its
// entry counts as gone until a start replaces it or a close removes it.
bool is_live(const Open& open) { return !open.session->has_ended(); }

// The one line a terminal shows below the last output of its ended shell.
std::string closing_line(std::optional<std::int32_t> code, std::string_view next) {
  // The leading line break puts the message on its own line even when the last output stopped
  // mid-line. Code 3 with an empty `next` gives "[shell ended with code 3]"; without a code it is
  // "[shell ended]".
  std::string line = "\r\n[shell ended";
  if (code) line += " with code " + std::to_string(*code);
  line += next;
  line += "]\r\n";
  return line;
}

}  // namespace

util::json::Status read_json(util::json::Node node, ConsoleSubject& out) {
  // The order matters: read_variant_name answers an index into this array, and 0 is taken as
  // project below.
  static constexpr std::string_view kinds[] = {"project", "thread"};
  std::optional<std::size_t> kind;
  std::optional<std::string> project_id;
  std::optional<std::string> thread_id;
  // Both ids are read as optional because the tag decides which one is needed. A missing tag
  // already fails here, so `kind` is set once the reader succeeds.
  MQ_TRY(util::json::ObjectReader(node, "internally tagged enum ConsoleSubject")
             .required_with("kind",
                            [&](util::json::Node tag) -> util::json::Status {
                              auto index = util::json::read_variant_name(tag, kinds);
                              if (!index) return std::unexpected(std::move(index.error()));
                              kind = *index;
                              return {};
                            })
             .optional("projectId", project_id)
             .optional("threadId", thread_id)
             .read());
  if (*kind == 0) {
    if (!project_id) return std::unexpected(util::json::missing_field(node, "projectId"));
    out = ConsoleSubject{.kind = ConsoleSubject::Kind::project, .id = std::move(*project_id)};
  } else {
    // Only the id that fits the tag counts: kind "thread" with just a projectId fails with
    // threadId missing.
    if (!thread_id) return std::unexpected(util::json::missing_field(node, "threadId"));
    out = ConsoleSubject{.kind = ConsoleSubject::Kind::thread, .id = std::move(*thread_id)};
  }
  return {};
}

// The JSON library finds to_json through the namespace of its argument, so it has to stay in the
// namespace of the type.
void to_json(nlohmann::ordered_json& json, const TerminalSize& size) {
  json = nlohmann::ordered_json{{"cols", size.cols}, {"rows", size.rows}};
}

void to_json(nlohmann::ordered_json& json, const ConsoleStarted& started) {
  json = nlohmann::ordered_json{
      {"consoleId", started.console_id}, {"cols", started.cols}, {"rows", started.rows}, {"folder", started.folder}};
}

std::expected<std::string, CoreError> shell_program(const std::optional<std::string>& preference) {
  if (preference) {
    const std::string_view trimmed = util::text::trim(*preference);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  // A string_view does not promise a terminating zero, which getenv needs, hence the copy.
  const char* shell = std::getenv(std::string(shell_variable).c_str());
  // The null test has to come first, since the other two read the text. Trimming only serves the
  // blank test here.
  if (shell != nullptr && util::utf8::is_valid(shell) && !util::text::trim(shell).empty()) return std::string(shell);
  return std::unexpected(CoreError::terminal_no_shell(std::string(shell_variable)));
}

std::expected<TerminalSize, CoreError> ShellRegistry::open_subject(const Subject& subject,
                                                                   std::optional<ConsoleSubject> console,
                                                                   const std::filesystem::path& folder,
                                                                   const std::optional<std::string>& shell,
                                                                   std::uint16_t cols, std::uint16_t rows,
                                                                   session::SessionSink sink) {
  const TerminalSize size{.cols = cols, .rows = rows};
  // Declared outside the locked block so that the old session outlives it and is killed after the
  // lock is released.
  std::optional<Open> ended;
  {
    MQ_ASSIGN_OR_RETURN(auto guard, m_lock.lock());
    if (auto found = m_open.find(subject); found != m_open.end()) {
      // The size answered is the one asked for; the running shell is not resized here.
      if (is_live(found->second)) return size;
      ended = std::move(found->second);
      m_open.erase(found);
    }
  }
  if (ended) {
    // Its closing line, when not shown yet, would land below the new shell's prompt.
    ended->session->silence();
    end(*ended);
  }
  // From here on the ended entry is already gone, so a failure to find or spawn a program leaves
  // the subject without an entry.
  MQ_ASSIGN_OR_RETURN(auto program, shell_program(shell));
  // The start runs without the lock, so other shells stay usable meanwhile; the price is the
  // second look at the map below. The subject's id goes in as the session id, and the sinks send
  // the id of an event on as the thread or console id.
  MQ_ASSIGN_OR_RETURN(auto started, session::PtySession::spawn_program(session::SpawnRequest{.id = subject.id,
                                                                                             .program = std::move(program),
                                                                                             .args = {},
                                                                                             .env = {},
                                                                                             .env_remove = {},
                                                                                             .cwd = folder,
                                                                                             .cols = cols,
                                                                                             .rows = rows,
                                                                                             .sink = std::move(sink),
                                                                                             .answer_cursor = true,
                                                                                             .release_at_end = true}));
  std::shared_ptr<session::PtySession> fresh(std::move(started));
  MQ_ASSIGN_OR_RETURN(auto guard, m_lock.lock());
  // A concurrent start of the same subject won: the earlier shell stays.
  if (m_open.contains(subject)) {
    // Silenced first: its closing line would show in the terminal of the shell that stays.
    fresh->silence();
    fresh->kill();
    // Losing the race is still a success: when two starts of "t1" both spawn, the first to insert
    // stays and both callers get a size.
    return size;
  }
  m_open.emplace(subject, Open{.session = std::move(fresh), .subject = std::move(console), .folder = folder});
  return size;
}

std::expected<TerminalSize, CoreError> ShellRegistry::open(std::string_view thread_id, const std::filesystem::path& folder,
                                                           const std::optional<std::string>& shell, std::uint16_t cols,
                                                           std::uint16_t rows, session::SessionSink sink) {
  // The empty console subject keeps terminals out of take_consoles and thread_consoles_in, which
  // both skip entries without one.
  return open_subject(Subject{.kind = Subject::Kind::terminal, .id = std::string(thread_id)}, std::nullopt, folder, shell,
                      cols, rows, std::move(sink));
}

std::expected<ConsoleStarted, CoreError> ShellRegistry::open_console(const ConsoleSubject& subject,
                                                                     const std::filesystem::path& folder,
                                                                     const std::optional<std::string>& shell,
                                                                     std::uint16_t cols, std::uint16_t rows,
                                                                     session::SessionSink sink) {
  // fetch_add answers the value before the addition, so the first console is "console-1". Being
  // atomic, it gives concurrent starts different numbers without the lock.
  std::string id = "console-" + std::to_string(m_console_counter.fetch_add(1) + 1);
  // The id is copied into the key because the answer below still needs it.
  MQ_TRY(open_subject(Subject{.kind = Subject::Kind::console, .id = id}, subject, folder, shell, cols, rows,
                      std::move(sink)));
  return ConsoleStarted{.console_id = std::move(id), .cols = cols, .rows = rows, .folder = folder_text(folder)};
}

// Returns a shared pointer, so the session stays valid for the caller even if a closer takes the
// entry right afterwards. The shell may still end between this check and its use; the caller then
// gets whatever the session answers.
std::expected<std::shared_ptr<session::PtySession>, CoreError> ShellRegistry::find(const Subject& subject) {
  MQ_ASSIGN_OR_RETURN(auto guard, m_lock.lock());
  auto found = m_open.find(subject);
  if (found == m_open.end() || !is_live(found->second)) return std::unexpected(CoreError::session_not_found(subject.id));
  return found->second.session;
}

std::expected<void, CoreError> ShellRegistry::write(std::string_view thread_id, std::string_view text) {
  MQ_ASSIGN_OR_RETURN(auto shell, find(Subject{.kind = Subject::Kind::terminal, .id = std::string(thread_id)}));
  // The lock was released when find returned, so a slow write to one shell does not hold up the
  // others.
  MQ_TRY(shell->write(text));
  return {};
}

std::expected<void, CoreError> ShellRegistry::write_console(std::string_view console_id, std::string_view text) {
  // The kind is part of the key, so a console and a terminal with equal ids would still be
  // separate entries.
  MQ_ASSIGN_OR_RETURN(auto shell, find(Subject{.kind = Subject::Kind::console, .id = std::string(console_id)}));
  MQ_TRY(shell->write(text));
  return {};
}

std::expected<void, CoreError> ShellRegistry::resize(std::string_view thread_id, std::uint16_t cols, std::uint16_t rows) {
  MQ_ASSIGN_OR_RETURN(auto shell, find(Subject{.kind = Subject::Kind::terminal, .id = std::string(thread_id)}));
  return shell->resize(cols, rows);
}

std::expected<void, CoreError> ShellRegistry::resize_console(std::string_view console_id, std::uint16_t cols,
                                                             std::uint16_t rows) {
  MQ_ASSIGN_OR_RETURN(auto shell, find(Subject{.kind = Subject::Kind::console, .id = std::string(console_id)}));
  return shell->resize(cols, rows);
}

// Unlike find, this also hands out ended shells. The caller now owns the entry and has to end it;
// a new start of the same subject can go ahead at once.
std::optional<Open> ShellRegistry::take(const Subject& subject) {
  auto guard = m_lock.lock_ignoring_poison();
  auto found = m_open.find(subject);
  if (found == m_open.end()) return std::nullopt;
  Open taken = std::move(found->second);
  // The move left a null session in the map, which is_live would dereference, so the entry must go
  // within the same hold of the lock.
  m_open.erase(found);
  return taken;
}

// An unknown id does nothing, so a second close has no effect. There is no wait_ended here;
// close_and_wait is for callers that need to know the outcome.
void ShellRegistry::close(std::string_view thread_id) {
  if (auto taken = take(Subject{.kind = Subject::Kind::terminal, .id = std::string(thread_id)})) end(*taken);
}

void ShellRegistry::close_console(std::string_view console_id) {
  if (auto taken = take(Subject{.kind = Subject::Kind::console, .id = std::string(console_id)})) end(*taken);
}

std::optional<bool> ShellRegistry::close_and_wait(std::string_view thread_id, std::chrono::milliseconds limit) {
  auto taken = take(Subject{.kind = Subject::Kind::terminal, .id = std::string(thread_id)});
  if (!taken) return std::nullopt;
  // Killed before the wait, since an idle shell would otherwise just use up the limit. The later
  // end calls kill once more, so kill has to accept a repeated call.
  taken->session->kill();
  const bool ended = taken->session->wait_ended(limit);
  end(*taken);
  return ended;
}

// Defined here rather than in the header, which works because its callers are all in this file.
// The matcher runs under the lock, so it should do no more than compare.
template <class Matches>
std::vector<Open> ShellRegistry::take_consoles(Matches&& matches) {
  std::vector<Open> taken;
  auto guard = m_lock.lock_ignoring_poison();
  for (auto it = m_open.begin(); it != m_open.end();) {
    if (it->second.subject && matches(*it->second.subject)) {
      taken.push_back(std::move(it->second));
      // erase invalidates the iterator and answers the next one, so only the other branch steps
      // forward.
      it = m_open.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

// The thread's own terminal keeps running; only its consoles are closed.
void ShellRegistry::close_thread_consoles(std::string_view thread_id) {
  for (auto& open : take_consoles([&](const ConsoleSubject& subject) {
         return subject.kind == ConsoleSubject::Kind::thread && subject.id == thread_id;
       })) {
    end(open);
  }
}

bool ShellRegistry::close_thread_consoles_and_wait(std::string_view thread_id, std::chrono::milliseconds limit) {
  auto taken = take_consoles([&](const ConsoleSubject& subject) {
    return subject.kind == ConsoleSubject::Kind::thread && subject.id == thread_id;
  });
  // All are killed before the first wait, so they end side by side instead of each starting to end
  // after the one before.
  for (auto& open : taken) open.session->kill();
  // Stays true when the thread has no consoles.
  bool all = true;
  for (auto& open : taken) {
    // The wait stands left of && so that it also runs after an earlier console missed its limit.
    // The limit holds per console: three consoles at 2 seconds can take up to about 6.
    all = open.session->wait_ended(limit) && all;
    end(open);
  }
  return all;
}

void ShellRegistry::close_project_consoles(std::string_view project_id, const std::vector<std::string>& thread_ids) {
  for (auto& open : take_consoles([&](const ConsoleSubject& subject) {
         if (subject.kind == ConsoleSubject::Kind::project) return subject.id == project_id;
         // A kind other than project is a thread here, so its id is looked up in the list.
         // Terminals of the listed threads are not touched.
         return std::ranges::find(thread_ids, subject.id) != thread_ids.end();
       })) {
    end(open);
  }
}

std::vector<std::pair<std::string, std::filesystem::path>> ShellRegistry::thread_consoles_in() {
  auto guard = m_lock.lock();
  if (!guard) return {};
  std::vector<std::pair<std::string, std::filesystem::path>> found;
  for (const auto& [subject, open] : m_open) {
    if (open.subject && open.subject->kind == ConsoleSubject::Kind::thread && is_live(open)) {
      // The thread id comes from the console's subject, because the map key holds the "console-N"
      // id. A thread with two live consoles appears twice.
      found.emplace_back(open.subject->id, open.folder);
    }
  }
  return found;
}

std::vector<std::pair<std::string, std::filesystem::path>> ShellRegistry::open_in() {
  auto guard = m_lock.lock();
  if (!guard) return {};
  std::vector<std::pair<std::string, std::filesystem::path>> found;
  for (const auto& [subject, open] : m_open) {
    // For a terminal the key's id is the thread id itself.
    if (subject.kind == Subject::Kind::terminal && is_live(open)) found.emplace_back(subject.id, open.folder);
  }
  return found;
}

void ShellRegistry::shutdown_all() {
  auto guard = m_lock.lock_ignoring_poison();
  // Swapping in an empty map is what makes a second call find nothing to kill.
  auto all = std::exchange(m_open, {});
  for (auto& [subject, open] : all) {
    // The window is going away: no closing line is left to show.
    open.session->silence();
    end(open);
  }
}

namespace {

// What a shell's view shows for one of its events: its output, or one closing line once its
// program has ended (`next` says what the view does then); nothing for the other events.
struct Shown {
  std::string id;
  std::string text;
};

// Moves the id and text out of the event, so the event must not be read again afterwards.
std::optional<Shown> shown_of(session::SessionEvent& event, std::string_view next) {
  if (auto* output = std::get_if<session::Output>(&event)) {
    return Shown{.id = std::move(output->id), .text = std::move(output->text)};
  }
  if (auto* exit = std::get_if<session::Exit>(&event)) {
    return Shown{.id = std::move(exit->id), .text = closing_line(exit->code, next)};
  }
  return std::nullopt;
}

}  // namespace

session::SessionSink terminal_sink(lib::App& app) {
  // The sink keeps a reference to the app, which therefore has to outlive every session holding
  // this sink.
  return [&app](session::SessionEvent event) {
    // The window starts a new shell on the next key, since a write now finds no terminal.
    auto shown = shown_of(event, "; press a key for a new one");
    if (!shown) return;
    // The inner function borrows `shown` from this call and moves out of it, so it must run at
    // most once and before the sink returns.
    lib::events::run_if_on([&] {
      const auto failed = app.emit("terminal_output", nlohmann::ordered_json(lib::OutputPayload{
                                                          .thread_id = std::move(shown->id), .data = std::move(shown->text), .sent_at = lib::now_micros()}));
      // A sink has no caller to answer to, so a failed emit is only logged and that piece of
      // output is lost.
      if (failed) diagnostics::warned("[ipc] a terminal event could not be emitted: " + *failed);
    });
  };
}

session::SessionSink console_sink(lib::App& app) {
  return [&app](session::SessionEvent event) {
    // Nothing is added to the closing line: each console start gets a new id, so no key press can
    // bring a shell back under this one.
    auto shown = shown_of(event, "");
    if (!shown) return;
    lib::events::run_if_on([&] {
      const auto failed = app.emit("console_output", nlohmann::ordered_json(lib::ConsoleOutputPayload{
                                                         .console_id = std::move(shown->id), .data = std::move(shown->text)}));
      if (failed) diagnostics::warned("[ipc] a console event could not be emitted: " + *failed);
    });
  };
}

}  // namespace mq::pty::shell
