// How the engine adapters run one subcommand and word its failures (`engineFailed`), shared by
// every adapter: "could not run `quillaret <words>`: …", "`quillaret <words>` salió con …" and
// "la proyección de `quillaret <words>` no se pudo leer: …".
#pragma once

#include "util/core_error.h"
#include "util/json_error.h"
#include "util/process.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mq::governance::engine {

// `engineUnavailable` with "0.3.0" unless `quillaret` is on the PATH (presence only, no version).
[[nodiscard]] std::expected<void, CoreError> require_present();

// Runs `engine_command` with `args`; a failed start is `engineFailed` "could not run `quillaret
// <words>`: " and the system's text. The exit is left for the caller to judge.
[[nodiscard]] std::expected<util::process::Output, CoreError> run_engine(std::string_view words,
                                                                         const std::vector<std::string>& args);

// "`quillaret <words>` salió con <status or signal>[: <trimmed stderr>]" as `engineFailed`.
[[nodiscard]] CoreError exited_with(std::string_view words, const util::process::Output& output);
// The text alone, for callers that turn it into something other than an error.
[[nodiscard]] std::string exit_text(std::string_view words, const util::process::Output& output);

// "la proyección de `quillaret <words>` no se pudo leer: <reader's text>" as `engineFailed`.
[[nodiscard]] CoreError unreadable(std::string_view words, const util::json::Error& error);

// Runs the subcommand and insists on exit status 0: the captured standard output, or the
// failures above.
[[nodiscard]] std::expected<std::string, CoreError> run_report(std::string_view words,
                                                               const std::vector<std::string>& args);

// Standard error decoded lossily and trimmed.
[[nodiscard]] std::string trimmed_text(std::string_view bytes);

}  // namespace mq::governance::engine
