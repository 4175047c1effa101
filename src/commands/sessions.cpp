// Command handlers of agent sessions: start, restart, input, resize, stop and the agents' presence.
#include "commands/install.h"

#include <cstdint>
#include <optional>
#include <string>

#include "lib/arg_records.h"
#include "lib/results.h"
#include "pty/agent_input.h"
#include "pty/agent_start.h"
#include "util/result.h"

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;
using lib::done;

// Only the thread is required; a missing profile or size goes on as an empty optional. The
// answer's sessionId is null when a fresh session was started and holds the recorded id when one
// was resumed.
Result session_start(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto profile_id, args.optional<std::string>("profileId"));
  MQ_ASSIGN_OR_RETURN(const auto size, args.optional<lib::SizeArg>("size"));
  MQ_ASSIGN_OR_RETURN(auto started, pty::session::session_start(app, thread_id, profile_id, size));
  return nlohmann::ordered_json(started);
}

// Mind the order: here the size goes before the profile, the reverse of session_start. A profile
// given here counts for this launch and does not change the one in the thread's record.
Result session_restart(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto size, args.optional<lib::SizeArg>("size"));
  MQ_ASSIGN_OR_RETURN(const auto profile_id, args.optional<std::string>("profileId"));
  MQ_ASSIGN_OR_RETURN(auto started, pty::session::session_restart(app, thread_id, size, profile_id));
  return nlohmann::ordered_json(started);
}

// Data is what gets typed into the terminal. Prompt and request come beside it and are optional: a
// prompt is recorded only because the caller declares it, so plain keystrokes need neither.
Result session_write(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto data, args.required<std::string>("data"));
  MQ_ASSIGN_OR_RETURN(const auto prompt, args.optional<lib::SubmittedPrompt>("prompt"));
  MQ_ASSIGN_OR_RETURN(const auto request, args.optional<lib::RequestDeclaration>("request"));
  return done(pty::session::session_write(app, thread_id, data, prompt, request));
}

// Both numbers are required as separate arguments, where start and restart take one optional size
// record.
Result session_resize(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto cols, args.required<std::uint16_t>("cols"));
  MQ_ASSIGN_OR_RETURN(const auto rows, args.required<std::uint16_t>("rows"));
  return done(pty::session::session_resize(app, thread_id, cols, rows));
}

// Nothing is checked here; a thread without a session comes back as sessionNotFound from the call
// below.
Result session_kill(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  return done(pty::session::session_kill(app, thread_id));
}

// No part of the system raises an agent-presence signal, so no agent is ever absent.
Result session_agents(App&, const Args&) { return nlohmann::ordered_json(lib::SessionAgents{}); }

}  // namespace

// Callers dispatch by these strings, so they have to stay as they are when a handler is renamed.
void install_sessions(lib::CommandTable& table) {
  table.in_call("session_start", session_start);
  table.in_call("session_restart", session_restart);
  table.in_call("session_write", session_write);
  table.in_call("session_resize", session_resize);
  table.in_call("session_kill", session_kill);
  table.in_call("session_agents", session_agents);
}

}  // namespace mq::commands
