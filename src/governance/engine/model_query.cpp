// The model query.
#include "governance/engine/model_query.h"

#include "governance/engine/failure.h"
#include "governance/engine/runner.h"
#include "util/result.h"

namespace mq::governance::engine {

// Passes the version gate, runs the query and sorts the exit status before reading any output,
// since only status 0 promises a model.
std::expected<std::optional<model::GovernanceModel>, CoreError> model(const std::filesystem::path& root) {
  MQ_TRY(ready(model_minimum));
  MQ_ASSIGN_OR_RETURN(auto output, run_engine("model", {"model", "--json", "-d", root.string()}));
  const auto code = output.termination.exit_code;
  if (code == 3) return std::nullopt;
  // A run without an exit code lands here too.
  if (code != 0) return std::unexpected(exited_with("model", output));
  auto read = model::read_model(output.out);
  if (!read) return std::unexpected(unreadable("model", read.error()));
  // Checked after parsing, because the projection number is part of the output.
  if (read->projection != 1) return std::unexpected(CoreError::projection_unsupported(read->projection, 1));
  return std::optional<model::GovernanceModel>(std::move(*read));
}

}  // namespace mq::governance::engine
