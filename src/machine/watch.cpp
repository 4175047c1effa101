// The machine-load sampler thread.
#include "machine/watch.h"

#include "diagnostics/diagnostics.h"
#include "machine/proc_source.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace mq::machine {

// Runs pump on a detached thread with a keep_going that is always true, passing samples to the app
// as events and troubles to the reporter as warnings. Both are captured by reference, so they must
// stay alive as long as the thread runs.
void watch_machine(lib::App& app, lib::Reporter& reporter) {
  auto sample = [&app, &reporter] {
    diagnostics::use_signal_stack_on_this_thread();
    // Source, clock and sampler are locals of the thread itself, so the pointer held by the
    // sampler stays valid for the whole pump call.
    ProcSource source;
    SystemClock clock;
    Sampler sampler{.source = &source};
    pump(sampler, clock,
         {
             .keep_going = [] { return true; },
             .emit = [&app](const MachineLoad& load) {
               return app.emit("machine_load", nlohmann::ordered_json(load));
             },
             .report = [&reporter](const Trouble& trouble) {
               if (const auto* failed = std::get_if<EmitFailed>(&trouble)) {
                 reporter.warn(fmt::format("[machine] could not emit the sample: {}", failed->error));
               } else {
                 reporter.warn("[machine] the operating system refused a reading");
               }
             },
         });
  };
  try {
    // Detached: the sampler runs until the process ends and nothing waits for it.
    std::thread(std::move(sample)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace mq::machine
