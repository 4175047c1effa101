// The upgrade report and write, init and adopt.
#include "governance/engine/upgrade.h"

#include "governance/engine/failure.h"
#include "governance/engine/runner.h"
#include "util/result.h"

namespace mq::governance::engine {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;

// Runs the engine's upgrade, init and adopt commands and turns each finished run into a result.
// Each operation passes its version gate before starting the engine, and an error from either step
// returns at once. upgrade_report parses standard output through the nested read_json overloads,
// while upgrade_write, init and adopt keep only the text and how the run ended. Those three treat
// a non-zero exit as an ordinary outcome, whereas upgrade_report makes it an error, except for
// status 3.
Status read_json(Node node, UpgradeChange& out) {
  return ObjectReader(node, "struct UpgradeChange").required("file", out.file).optional("what", out.what).read();
}

Status read_json(Node node, UpgradeStep& out) {
  return ObjectReader(node, "struct UpgradeStep")
      .required("to", out.to)
      .optional("adr", out.adr)
      .optional("title", out.title)
      .optional("changes", out.changes)
      .read();
}

Status read_json(Node node, UpgradeRegenerate& out) {
  return ObjectReader(node, "struct UpgradeRegenerate").required("file", out.file).optional("why", out.why).read();
}

Status read_json(Node node, UpgradeTree& out) {
  return ObjectReader(node, "struct UpgradeTree")
      .optional("git", out.git)
      .optional("dirty", out.dirty)
      .optional("entries", out.entries)
      .read();
}

// Only the projection is required: a report holding nothing else still reads, with empty strings
// and lists and false flags.
Status read_json(Node node, UpgradeReport& out) {
  return ObjectReader(node, "struct UpgradeReport")
      .required("projection", out.projection)
      .optional("from", out.from)
      .optional("stamped", out.stamped)
      .optional("to", out.to)
      .optional("behind", out.behind)
      .optional("steps", out.steps)
      .optional("regenerate", out.regenerate)
      .optional("tree", out.tree)
      .read();
}

util::json::Result<UpgradeReport> read_upgrade_report(std::string_view bytes) {
  return util::json::read_text<UpgradeReport>(bytes);
}

// For example, "done" and "warning" give "done", a blank line, then "warning"; if either is blank
// after trimming, the other stands alone with no separator.
std::string run_text(std::string_view out, std::string_view err) {
  std::string text = trimmed_text(out);
  auto error_text = trimmed_text(err);
  if (error_text.empty()) return text;
  if (!text.empty()) text += "\n\n";
  return text + error_text;
}

std::expected<std::optional<UpgradeReport>, CoreError> upgrade_report(const std::string& root) {
  MQ_TRY(ready(upgrade_minimum));
  MQ_ASSIGN_OR_RETURN(auto output, run_engine("upgrade", {"upgrade", "--json", "-d", root}));
  const auto code = output.termination.exit_code;
  // Must come before the general test below, which would turn status 3 into an error.
  if (code == 3) return std::nullopt;
  if (code != 0) return std::unexpected(exited_with("upgrade", output));
  auto report = read_upgrade_report(output.out);
  if (!report) {
    return std::unexpected(
        CoreError::engine_failed("el informe de `quillaret upgrade` no se pudo leer: " + report.error().text()));
  }
  // The projection is compared after a full read, so a report that cannot be parsed gives the
  // reading error instead of this one.
  if (report->projection != "upgrade/1") {
    return std::unexpected(CoreError::engine_failed("`quillaret upgrade` habla '" + report->projection +
                                                    "' y esta versión entiende 'upgrade/1'"));
  }
  return std::optional<UpgradeReport>(std::move(*report));
}

std::expected<UpgradeWrite, CoreError> upgrade_write(const std::string& root) {
  MQ_TRY(ready(upgrade_minimum));
  MQ_ASSIGN_OR_RETURN(auto output, run_engine("upgrade --write", {"upgrade", "--write", "--yes", "-d", root}));
  // An absent exit code differs from 0, so a run ended by a signal counts as unsuccessful.
  return UpgradeWrite{.text = run_text(output.out, output.err), .success = output.termination.exit_code == 0};
}

namespace {

EngineRun engine_run(const util::process::Output& output) {
  return EngineRun{.text = run_text(output.out, output.err),
                   .code = output.termination.exit_code,
                   .success = output.termination.exit_code == 0};
}

}  // namespace

// A failed gate or start comes back as a CoreError, but an engine that ran and exited non-zero
// comes back as a value. Callers must therefore check success as well as the expected itself.
std::expected<EngineRun, CoreError> init(const std::string& name, const std::string& foundational,
                                         const std::string& dir) {
  MQ_TRY(ready(init_minimum));
  MQ_ASSIGN_OR_RETURN(auto output, run_engine("init", {"init", "-n", name, "-f", foundational, "-d", dir}));
  return engine_run(output);
}

std::expected<EngineRun, CoreError> adopt(const std::string& source) {
  MQ_TRY(ready(adopt_minimum));
  MQ_ASSIGN_OR_RETURN(auto output, run_engine("adopt", {"adopt", "-s", source}));
  return engine_run(output);
}

}  // namespace mq::governance::engine
