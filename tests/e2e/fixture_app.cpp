// A stand-in for the desktop program with a tiny command table, so that the window shell can be
// driven end to end on its own: one command answered in the call, one on a worker thread, and a
// machine_load event every 2 s, the way the real program answers them.
#include "shell/context.h"
#include "shell/window_shell.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {


bool handle(mq::shell::CommandRequest& request) {
  if (request.name == "prompt_formalize_stop") {
    request.responder->resolve(R"({"stopped":false})");
    return true;
  }
  if (request.name == "diagnostics_days") {
    // A task: answered later, from another thread.
    std::thread([responder = std::move(request.responder)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      responder->resolve("[]");
    }).detach();  // ends on its own within 20 ms; nothing joins a stand-in's helpers
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  auto context = mq::shell::generate_app_context();
  auto& shell = mq::shell::WindowShell::create({
      .automation = mq::shell::has_flag(argc, argv, "--automation"),
      .on_command = handle,
      .on_setup =
          [](mq::lib::ShellPort& port) {
            // Runs for the life of the process, like the real sampler.
            std::thread([&port] {
              for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                port.emit("machine_load", {{"cpuPercent", 12.5},
                                           {"memUsedBytes", 8589934592LL},
                                           {"memTotalBytes", 17179869184LL}});
              }
            }).detach();
          },
      .on_run_event =
          [](mq::shell::RunEvent event) {
            std::printf("[fixture] run event: %s\n",
                        event == mq::shell::RunEvent::exit_requested ? "exit requested" : "exit");
            std::fflush(stdout);
          },
  });
  if (auto ran = shell.run(std::move(context), argc, argv); !ran) {
    std::fprintf(stderr, "failed to start morvaquentis: %s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}
