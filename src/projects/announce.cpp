// The projects_changed event.
#include "projects/announce.h"

#include "diagnostics/diagnostics.h"
#include "lib/payloads.h"

namespace mq::projects {

// Sends the given project ids to the app as a projects_changed event; a failed emission ends as a
// diagnostics warning, so the caller is not told.
void announce_projects(const lib::App& app, std::vector<std::string> project_ids) {
  nlohmann::ordered_json payload;
  lib::to_json(payload, lib::ProjectsChangedPayload{.project_ids = std::move(project_ids)});
  if (const auto failed = app.emit("projects_changed", std::move(payload))) {
    diagnostics::warned("[projects] no se pudo anunciar el cambio: " + *failed);
  }
}

}  // namespace mq::projects
