// The task identifiers of a development's general-list task, derived from the engine's launchable
// tasks of the development's one piece each time one of its agent sessions starts or stops.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mq::pty::session {

// Starts a "derive-identifiers" thread running derive_identifiers_now; returns at once.
void derive_identifiers(std::string_view thread_id);

// Records the launchable tasks of the thread's development's piece as the identifiers of the
// general-list task that the development realizes. Every obstacle is warned (in Spanish) and ends
// it; nothing is returned.
void derive_identifiers_now(std::string_view thread_id);

// The `developmentId` of the thread's record in the engine home's threads folder (the registry
// is not used); none without an engine home, an unreadable folder or no such record.
[[nodiscard]] std::optional<std::string> development_of_thread(std::string_view thread_id);

}  // namespace mq::pty::session
