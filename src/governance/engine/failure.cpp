// The shared way the engine adapters run a subcommand and word its failures.
#include "governance/engine/failure.h"

#include "governance/engine/runner.h"
#include "launch/launch.h"
#include "util/text.h"
#include "util/result.h"
#include "util/utf8.h"

namespace mq::governance::engine {

// Runs engine subcommands and turns their failures into errors with shared wording. run_engine
// reports only a failed start; run_report builds on it and also demands exit status 0. Callers
// that give meaning to other statuses use run_engine and word the failure through exited_with.
std::expected<void, CoreError> require_present() {
  if (launch::exists(program_name)) return {};
  return std::unexpected(CoreError::engine_unavailable(std::string(model_minimum)));
}

// Trimming happens on the decoded text, and the result is copied out before that local text goes
// away.
std::string trimmed_text(std::string_view bytes) {
  auto decoded = util::utf8::decode_lossy(bytes);
  return std::string(util::text::trim(decoded));
}

std::expected<util::process::Output, CoreError> run_engine(std::string_view words,
                                                           const std::vector<std::string>& args) {
  auto command = engine_command();
  command.args = args;
  auto output = util::process::run(command);
  if (!output) {
    return std::unexpected(CoreError::engine_failed("could not run `quillaret " + std::string(words) +
                                                    "`: " + output.error().io.description()));
  }
  return std::move(*output);
}

std::string exit_text(std::string_view words, const util::process::Output& output) {
  const auto& ending = output.termination;
  std::string text = "`quillaret " + std::string(words) + "` salió con ";
  // No exit code means the process did not exit by itself, so the word "signal" takes the number's
  // place.
  text += ending.exit_code ? std::to_string(*ending.exit_code) : std::string("signal");
  auto err = trimmed_text(output.err);
  if (!err.empty()) text += ": " + err;
  return text;
}

CoreError exited_with(std::string_view words, const util::process::Output& output) {
  return CoreError::engine_failed(exit_text(words, output));
}

CoreError unreadable(std::string_view words, const util::json::Error& error) {
  return CoreError::engine_failed("la proyección de `quillaret " + std::string(words) +
                                  "` no se pudo leer: " + error.text());
}

std::expected<std::string, CoreError> run_report(std::string_view words, const std::vector<std::string>& args) {
  MQ_ASSIGN_OR_RETURN(auto output, run_engine(words, args));
  // An empty exit code also differs from 0, so a run ended by a signal fails here too.
  if (output.termination.exit_code != 0) return std::unexpected(exited_with(words, output));
  return std::move(output.out);
}

}  // namespace mq::governance::engine
