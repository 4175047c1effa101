// Moving the development records that older per-machine project states still embed into the
// developments catalog.
#pragma once

#include <filesystem>

#include "projects/machine.h"

namespace mq::developments::migrate {

// Takes the embedded records out of `state` and, in order, drops each one the catalog in `dir`
// already holds readable, or writes it there (an empty `createdAt` set to now first). Every id
// now in the catalog joins `developmentIds` once; records whose write failed are warned about and
// stay embedded, in their order. True when at least one record left the embedded list. Never
// fails; the caller saves the state when this is true. Any thread.
[[nodiscard]] bool move_to_catalog(projects::machine::MachineState& state, const std::filesystem::path& dir);

}  // namespace mq::developments::migrate
