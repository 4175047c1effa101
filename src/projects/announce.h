// Telling the window that projects changed.
#pragma once

#include <string>
#include <vector>

#include "lib/app.h"

namespace mq::projects {

// Broadcasts `projects_changed` {projectIds}. A failed broadcast is warned about and never fails
// the caller. Any thread.
void announce_projects(const lib::App& app, std::vector<std::string> project_ids);

}  // namespace mq::projects
