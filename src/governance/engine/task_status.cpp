// Task status runs and the test command.
#include "governance/engine/task_status.h"

#include "util/json_read.h"
#include "util/result.h"
#include "util/utf8.h"

namespace mq::governance::engine {
namespace {

using util::json::Node;
using util::json::Status;

}  // namespace

// Marks a task done through the engine and folds the run into one outcome, and builds the command
// for the engine's tests. task_status_json_at turns a registered engine into a command and hands
// it to task_status_json_via, which runs it and, after exit 0, parses the standard output with
// this reader. Both keys are optional here, so an answer without them still counts as readable.
Status read_json(Node node, TaskStatusDocument& out) {
  return util::json::ObjectReader(node, "struct TaskStatusDocument")
      .optional("changed", out.changed)
      .optional("file", out.file)
      .read();
}

TaskStatusOutcome task_status_json_via(util::process::Command command, const std::filesystem::path& dir,
                                       std::string_view task) {
  const std::string shown_dir = util::utf8::decode_lossy(dir.native());
  // Appended at the end, so leading arguments taken from a registered engine stay ahead of the
  // subcommand.
  command.args.insert(command.args.end(),
                      {"task-status", "--id", std::string(task), "--set", "done", "-d", dir.string(), "--json"});
  const std::string command_line =
      "quillaret task-status --id " + std::string(task) + " --set done -d " + shown_dir + " --json";
  auto output = util::process::run(command);
  if (!output) {
    return TaskStatusOutcome{.transcript = command_line + "\ncould not be run: " + output.error().io.description()};
  }
  TaskStatusOutcome outcome{.transcript = transcript_of(command_line, *output),
                            .code = output->termination.exit_code};
  // A non-zero code, or none after a signal, returns before parsing: file, changed and unreadable
  // stay absent and the transcript tells what happened.
  if (outcome.code != 0) return outcome;
  auto document = util::json::read_text<TaskStatusDocument>(output->out);
  if (!document) {
    outcome.unreadable = document.error().text();
    return outcome;
  }
  // Both are set together, so a readable answer without these keys gives an empty file and false,
  // not absent values.
  outcome.file = std::move(document->file);
  outcome.changed = document->changed;
  return outcome;
}

TaskStatusOutcome task_status_json_at(const Registered& engine, const std::filesystem::path& dir,
                                      std::string_view task) {
  return task_status_json_via(util::process::Command{.program = engine.program, .args = engine.args}, dir, task);
}

commands::CommandSpec test_spec_from(const Registered& engine) {
  commands::CommandSpec spec{.command = engine.program, .args = engine.args, .env = {}};
  spec.args.push_back("test");
  return spec;
}

std::expected<commands::CommandSpec, CoreError> test_command() {
  MQ_TRY(ready(test_minimum));
  return test_spec_from(Registered{.program = std::string(program_name), .args = {}});
}

}  // namespace mq::governance::engine
