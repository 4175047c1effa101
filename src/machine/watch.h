// Starting the machine-load sampler thread.
#pragma once

#include "lib/app.h"
#include "lib/report.h"

namespace mq::machine {

// Starts the sampler thread, which emits `machine_load` every 2 s for the rest of the process and
// warns through `reporter` on refused readings and failed emissions. Returns at once. A thread
// that cannot be started is fatal ("failed to spawn thread").
void watch_machine(lib::App& app, lib::Reporter& reporter);

}  // namespace mq::machine
