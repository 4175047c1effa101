// The diagnostics log's entry points for the whole native side: warnings, session records,
// output statistics, run records, records from the window, the start marker and the fatal-error
// handler. None of them waits for the writer, fails or throws; every thread may call them.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/line.h"
#include "diagnostics/signal_stack.h"
#include "diagnostics/switches.h"
#include "util/json.h"

namespace mq::diagnostics {

// Prints `message` and "\n" on standard error (always), then logs it as an "error" record.
// By convention the text begins with a bracketed area, "[catalog] …".
void warned(std::string_view message);

// A "session" record of one thread: "event" then `fields` in their order.
void session(std::string_view thread_id, std::string_view event, Fields fields = {});

// Counts one chunk of agent output emitted to the window; the writer turns each thread's counts
// into one "output" record every 5 s. Nothing when the log is off.
void note_output(std::string_view thread_id, std::uint64_t bytes, std::chrono::nanoseconds elapsed);

// A "run" record: "event" "env" and the names of the environment variables removed for a run.
void run_env(std::string_view run_id, const std::vector<std::string>& removed);

// Start-up: sets the writer up (once per process) and queues the start marker so that today's
// file and its preamble exist from the start. False when there is no writer (log off, no
// application home, no thread).
bool start();

// A record sent by the web user interface.
struct Record {
  std::string kind;
  std::optional<std::string> thread_id;
  // A JSON object (possibly empty).
  nlohmann::json data = nlohmann::json::object();
};

// Reads one record: "kind" (text, required), "threadId" (text or null) and "data" (object or
// null); other keys are ignored.
[[nodiscard]] util::json::Status read_json(util::json::Node node, Record& out);

// Logs the window's records of the kinds "paint", "renderer", "uncaught" and "census" (others
// are skipped) with their scalar data in key order; a census record ends with "liveSessions".
void from_interface(const std::vector<Record>& records, std::uint64_t live_sessions);

// Installs the fatal-error handler: an uncaught exception (std::terminate) or a fatal signal
// writes an error-level "panic" record straight into today's file before the previous handler
// runs. Call once, from start-up. The installing thread gets an alternate signal stack.
void install_panic_hook();

// A fatal failure of the program's own (not an exception or a signal): records a "panic" record
// at the caller's source location straight into today's file, as the handler does, prints the
// message on standard error and ends the process with status 101. Any thread; never returns.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace mq::diagnostics
