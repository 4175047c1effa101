// Finishing a chain when its runner ends: the task marked done with the engine and the change
// committed, an approved branch published and proposed (or merged into its development, and only
// then the task marked done), the
// result handed to the work source (which ends the lease), a finished piece of development work
// proposed against each trunk, the record kept, the worktree retired, the end recorded and
// announced. Everything the finish says goes into the run's own output; nothing here raises.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty/session.h"
#include "runs/chain.h"
#include "runs/registry.h"
#include "util/core_error.h"
#include "util/poisonable_mutex.h"
#include "worker/port.h"
#include "worker/renewal.h"

namespace mq::lib {
class App;
}  // namespace mq::lib

namespace mq::governance {
class Cache;
}  // namespace mq::governance

namespace mq::runs {

// What the finish needs to hand the result back. While it exists the lease is renewed; dropping
// it stops the renewal.
struct Delivery {
  std::string lease_id;
  std::string delivery_key;
  std::optional<worker::renewal::Renewal> renewal;
  std::shared_ptr<worker::port::WorkSource> source;
};

// One root of a development, as the automatic proposal needs it.
struct ProposedRoot {
  std::string repo;
  std::filesystem::path worktree;
  std::string branch;
};

struct DevelopmentSetting {
  // (repository, trunk branch) of each root the project names a trunk for.
  std::vector<std::pair<std::string, std::string>> trunks;
  std::vector<ProposedRoot> governed;
  std::optional<ProposedRoot> governance;
};

// Every "\n" (and "\r\n") becomes "\r\n", and one more "\r\n" ends it: the output pane is a
// terminal.
[[nodiscard]] std::string crlf(std::string_view text);

// The development whose governed root is that worktree, with its trunks; none when no development
// has it or no project lists it. The catalog's and the project's errors.
[[nodiscard]] std::expected<std::optional<DevelopmentSetting>, CoreError> development_setting(
    const std::filesystem::path& worktree);

// The state a chain sink shares with the finish.
struct ChainSinkState {
  const lib::App* app = nullptr;
  std::shared_ptr<registry::RunRegistry> registry;
  std::shared_ptr<governance::Cache> cache;  // may be absent (no cache to drop)
  std::shared_ptr<const chain::Chain> chain;
  std::uint64_t ordinal = 0;
  std::optional<std::string> identifier;

  util::PoisonableMutex delivery_lock;
  std::optional<Delivery> delivery;  // guarded by delivery_lock
  util::PoisonableMutex launch_lock;
  std::optional<registry::TaskLaunch> task_launch;  // guarded by launch_lock
};

// Output becomes `run_output`; an exit or a launch failure frees the task launch, then finishes
// the chain on the reporting thread.
[[nodiscard]] pty::session::SessionSink chain_sink(std::shared_ptr<ChainSinkState> state);

// Frees the task's launch reservation at once (a broken lock leaves it, warned).
void release_launch(ChainSinkState& state);

// The automatic proposal's lines after a task chain merged into its development's branch.
[[nodiscard]] std::vector<std::string> proposal_lines(const chain::Chain& chain, const std::string& identifier);

// Runs once per chain; see the file comment. The runner's exit code is its verdict.
void finish_chain(ChainSinkState& state, const std::string& thread_id, std::optional<std::int32_t> code);

}  // namespace mq::runs

namespace mq::runs::chain {

// The result of a chain's last step: a message for the output (ending in "\r\n"), the code to
// record and the step reached (2 the runner's verdict, 3 publication, 4 proposal or merge).
struct Outcome {
  std::optional<std::string> message;
  std::optional<std::int32_t> code;
  std::uint64_t step = 2;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Publishes and proposes or merges an approved chain; nothing for any other code.
[[nodiscard]] Outcome outcome(std::optional<std::int32_t> code, const Chain& chain);

// The terminal state a runner's exit code means for the work source.
[[nodiscard]] worker::port::TerminalState terminal_state(std::optional<std::int32_t> code);

}  // namespace mq::runs::chain
