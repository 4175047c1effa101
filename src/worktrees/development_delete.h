// The delete worker's side of a development deletion: the destruction over the application's
// registries, then the project membership and the window.
#pragma once

#include "developments/destroy.h"
#include "lib/app.h"

namespace mq::developments::destroy {

// The worker's side: reads the record, destroys, removes the project membership, releases the id,
// emits `development_delete_finished`. Delete worker only.
void serve_development_delete(lib::App& app, const DevelopmentJob& job);

}  // namespace mq::developments::destroy
