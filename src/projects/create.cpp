// Creating a project from a name and a requirements document.
#include "projects/create.h"

#include "governance/engine/model_query.h"
#include "governance/engine/upgrade.h"
#include "projects/lifecycle.h"
#include "util/file_id.h"
#include "util/result.h"
#include "util/text.h"

namespace mq::projects::creation {

std::expected<InFlight, CoreError> InFlight::take(std::atomic<bool>& flag) {
  if (flag.exchange(true)) return std::unexpected(CoreError::create_in_flight());
  return InFlight(flag);
}

CoreError nameless(const std::filesystem::path& governance_root) {
  return CoreError::engine_failed("el modelo de " + store::display(governance_root) +
                                  " no declara nombre de proyecto, y no se inventa uno");
}

std::expected<std::string, CoreError> model_project_name(const std::filesystem::path& governance_root) {
  MQ_ASSIGN_OR_RETURN(const auto model, governance::engine::model(governance_root));
  if (!model || model->project.name.empty()) return std::unexpected(nameless(governance_root));
  return model->project.name;
}

std::expected<Project, CoreError> bootstrap(ProjectRegistry& registry, const std::string& name,
                                            const std::string& foundational, const std::filesystem::path& root,
                                            const std::vector<std::string>& threads) {
  const std::string trimmed(util::text::trim(name));
  if (trimmed.empty()) return std::unexpected(CoreError::empty_name());
  // The name becomes a folder name beside others: it must not lead anywhere else.
  if (!util::is_safe_file_id(trimmed)) {
    return std::unexpected(CoreError::from_io("'" + trimmed + "' cannot name a folder: it holds '/', '\\' or NUL, or is '.' or '..'"));
  }
  MQ_ASSIGN_OR_RETURN(const auto held, InFlight::take(in_flight));
  MQ_ASSIGN_OR_RETURN(const auto outcome, governance::engine::init(trimmed, foundational, root.string()));
  if (!outcome.success) return std::unexpected(CoreError::init_failed(outcome.code, outcome.text));
  const auto governance_root = root / (trimmed + "-engineering");
  MQ_ASSIGN_OR_RETURN(const auto project_name, model_project_name(governance_root));
  return projects::create(registry, governance_root, project_name, "", threads);
}

}  // namespace mq::projects::creation
