// A thread's deletion as the delete worker runs it, over the application's registries.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/app.h"
#include "threads/registry.h"
#include "util/core_error.h"

namespace mq::threads {

// The delete worker's job for one thread.
struct ThreadJob {
  std::string thread_id;
  std::filesystem::path threads_dir;  // <engine home>/threads, fixed when the job was made
  bool confirm_dirty = false;
  bool confirm_unmerged = false;
};

// Runs the thread registry's background deletion, stopping the thread's runs, terminal,
// consoles, agent session and briefing through the registries of `app`. Delete worker only.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> destroy_thread(lib::App& app,
                                                                                const ThreadJob& job);

// The stop steps over the registries of `app` (runs, terminal, consoles, agent session, briefing).
[[nodiscard]] std::unique_ptr<registry::StopSeam> app_stop(lib::App& app);

// The payload of `thread_delete_finished`: {id, ok, leftBehind}.
[[nodiscard]] nlohmann::ordered_json delete_finished_payload(
    const std::string& id, const std::expected<std::vector<std::string>, CoreError>& outcome);

}  // namespace mq::threads
