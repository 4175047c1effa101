// The handoff: one text that carries a thread's conversation over to the agent of another
// profile when a restart changes the thread's profile.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/profile.h"
#include "session_bridge/formats.h"

namespace mq::request_history {
class RequestHistoryStore;
}  // namespace mq::request_history

namespace mq::session_bridge {

// The most a rendered transcript may weigh, header included.
inline constexpr std::size_t render_budget = 24'576;

// The previous agent's own transcript of its conversation in `root`, read from the store its
// profile's `transcript` names under the user's home folder; else the thread's durable requests
// (`RequestHistoryStore::handoff`). None when neither gives a text. Never fails: a transcript that
// cannot be used is logged (four cases) and the fallback answers. Reads files only; any thread.
[[nodiscard]] std::optional<std::string> handoff(const std::optional<agents::profile::AgentProfile>& previous,
                                                 const std::optional<std::filesystem::path>& root,
                                                 const request_history::RequestHistoryStore& store,
                                                 std::string_view thread_id);

// The same with the home folder given (none: the transcript route is not tried).
[[nodiscard]] std::optional<std::string> handoff_from(const std::optional<std::filesystem::path>& home,
                                                      const std::optional<agents::profile::AgentProfile>& previous,
                                                      const std::optional<std::filesystem::path>& root,
                                                      std::string_view thread_id);

// The newest messages that fit in `render_budget` bytes under a header naming the profile and how
// many older messages were left out; a newest message that alone does not fit is cut on a
// character boundary and marked "[…]". None when no message is carried.
[[nodiscard]] std::optional<std::string> render(const std::vector<Message>& messages, std::string_view profile_name);

}  // namespace mq::session_bridge
