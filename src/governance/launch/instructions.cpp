// The launch-instructions call and its report.
#include "governance/launch/instructions.h"

#include "governance/engine/failure.h"
#include "governance/launch/plan.h"
#include "util/result.h"

namespace mq::governance::launch {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;

namespace {

// Turns an InstructionsRequest into one run of the engine's launch-instructions command and its
// output into a LaunchInstructions report. The path is fixed: check the pairs, pass the version
// gate, run the engine, judge the exit, read the JSON, compare the projection; the first step that
// fails ends the call with its error. Callers then search the report by thread id. Nothing is kept
// between calls.
constexpr std::string_view instructions_projection = "launch-instructions/1";

// A comma is due once `out` holds text, and a pair adds at least its "=", so the test also works
// after a pair of empty strings. {dev,t1},{ops,t2} gives "dev=t1,ops=t2"; no pairs give "".
std::string joined(const Pairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += ',';
    out += key + "=" + value;
  }
  return out;
}

// The engine splits its pairs at "," and "=" and knows no escape: a value holding either would
// silently name other repositories or paths, so such a call is not made.
std::optional<std::string> unreadable_value(const Pairs& pairs) {
  for (const auto& [key, value] : pairs) {
    for (const auto* text : {&key, &value}) {
      if (text->find_first_of(",=") != std::string::npos) return *text;
    }
  }
  return std::nullopt;
}

}  // namespace

Status read_json(Node node, WrittenFile& out) {
  return ObjectReader(node, "struct WrittenFile")
      .required("role", out.role)
      .required("path", out.path)
      .optional("written", out.written)
      .optional("threadId", out.thread_id)
      .read();
}

Status read_json(Node node, LaunchInstructions& out) {
  return ObjectReader(node, "struct LaunchInstructions")
      .required("projection", out.projection)
      .optional("engine", out.engine)
      .optional("files", out.files)
      .optional("problems", out.problems)
      .read();
}

std::vector<std::string> instructions_args(const InstructionsRequest& request) {
  // `--threads` and `--worktree` are passed even without pairs, each followed by an empty
  // argument.
  std::vector<std::string> args = {"launch-instructions", "--json",         "-d",
                                   request.root.string(), "--set",          request.role_set_id,
                                   "--threads",           joined(request.threads), "--worktree",
                                   joined(request.worktrees)};
  // Tests whether a number was given, not its value: 0 is passed as "--review-rounds 0".
  if (request.review_rounds) args.insert(args.end(), {"--review-rounds", std::to_string(*request.review_rounds)});
  return args;
}

std::expected<LaunchInstructions, CoreError> instructions(const InstructionsRequest& request) {
  // Done before the gate, so a bad pair starts no engine process. The root and the set id need no
  // such check, being arguments of their own.
  for (const auto* pairs : {&request.threads, &request.worktrees}) {
    if (auto value = unreadable_value(*pairs)) {
      return std::unexpected(CoreError::engine_failed(
          "'" + *value + "' holds ',' or '=', which `quillaret launch-instructions` cannot read in a pair, so it was not run"));
    }
  }
  MQ_TRY(ready());
  MQ_ASSIGN_OR_RETURN(const auto output, engine::run_engine("launch-instructions", instructions_args(request)));
  MQ_ASSIGN_OR_RETURN(const auto out, run("launch-instructions", output));
  // No value means exit 3. Empty output on exit 0 is a value and goes on to the JSON reader.
  if (!out) return std::unexpected(not_governed(request.root));
  auto report = util::json::read_text<LaunchInstructions>(*out);
  if (!report) return std::unexpected(engine::unreadable("launch-instructions", report.error()));
  // Only an exact match passes. The check follows the reading, so a report of another projection
  // that also lacks a required key is refused as unreadable instead.
  if (report->projection != instructions_projection) {
    return std::unexpected(CoreError::engine_failed("`quillaret launch-instructions` habla la proyección «" +
                                                    report->projection + "» y esta versión entiende «" +
                                                    std::string(instructions_projection) + "»"));
  }
  return std::move(*report);
}

std::optional<std::string> instructions_of(const LaunchInstructions& report, const std::string& thread_id) {
  // A file reported without a thread has an empty `thread_id`, so an empty id asked for here would
  // match it; pass the id of a real thread.
  for (const auto& file : report.files) {
    if (file.thread_id == thread_id) return file.path;
  }
  return std::nullopt;
}

}  // namespace mq::governance::launch
