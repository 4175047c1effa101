// Starting a chain: its worktree and branch, a lease on the work from the governance root's work
// source (kept alive while the chain runs), the run's ordinal, the documents handed to the
// runner, and the runner itself, whose reports go to the chain sink. Every failure after the
// claim gives back what was taken, in reverse; the documents written on the way stay.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "developments/model.h"
#include "runs/chain.h"
#include "runs/invocation.h"
#include "runs/registry.h"
#include "runs/subjects.h"
#include "threads/model.h"
#include "util/core_error.h"
#include "worker/git_source.h"
#include "worker/port.h"

namespace mq::lib {
class App;
}  // namespace mq::lib

namespace mq::runs {

// The work source of a chain: (governance root, governed repository, chain worktree, the local
// source's description of the work).
using SourceFor = std::function<std::expected<std::shared_ptr<worker::port::WorkSource>, CoreError>(
    const std::filesystem::path& root, const std::filesystem::path& repository, const std::filesystem::path& worktree,
    const worker::git::Work& work)>;

// The work source the governance root's residence names.
[[nodiscard]] std::expected<std::shared_ptr<worker::port::WorkSource>, CoreError> chain_source(
    const std::filesystem::path& root, const std::filesystem::path& repository, const std::filesystem::path& worktree,
    const worker::git::Work& work);

struct ChainStart {
  const lib::App* app = nullptr;
  std::shared_ptr<registry::RunRegistry> registry;
  // The thread the chain runs for (for a task: its development's governance thread).
  threads::model::Thread thread;
  std::vector<developments::model::Development> developments;
  std::vector<threads::model::Root> roots;
  std::string thread_id;
  std::optional<std::string> repository;
  std::optional<Size> size;
  VzkPlan plan;
  Subject subject;
  std::optional<registry::TaskLaunch> task_launch;
  bool rerun_approved = false;
  SourceFor source_for = chain_source;
  // How often the lease is renewed while the chain runs.
  std::chrono::milliseconds renew_every{20000};
};

// The run's state on success; on failure the lease, the ordinal and the worktree are given back
// and the task launch is dropped with the request.
[[nodiscard]] std::expected<registry::RunState, CoreError> start_chain(ChainStart request);

// A task identifier names a branch, a worktree and reaches git and the engine as an argument: one
// that git refuses as a branch name or that reads as an option is refused before anything is
// taken. chainWorktreeUnavailable {the would-be worktree, why}.
[[nodiscard]] std::expected<void, CoreError> refuse_an_unusable_branch(const std::filesystem::path& repository,
                                                                       const std::filesystem::path& worktree,
                                                                       const std::string& branch);

// vzkPreviousRunApproved when the previous run was approved and a rerun was not asked for.
[[nodiscard]] std::expected<void, CoreError> refuse_an_unacknowledged_approval(
    const std::optional<chain::PreviousRun>& previous, bool rerun_approved);

// The claim's frozen specifications written under `<application home>/runs/<delivery key>/spec`;
// the paths that were written, in order. A name that is not a plain file name is skipped with a
// warning, a failed write silently.
[[nodiscard]] std::vector<std::filesystem::path> frozen_spec_paths(const worker::port::Claim& claim);
[[nodiscard]] std::vector<std::filesystem::path> frozen_spec_paths_in(const std::filesystem::path& home,
                                                                      const worker::port::Claim& claim);

// `<application home>/instructions/<stem>-<role>.md`.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> instruction_path(const std::string& thread_id,
                                                                              const std::optional<std::string>& identifier,
                                                                              const std::string& role);

// Undo steps of a failed start; each hands back the error it was given.
[[nodiscard]] CoreError nothing_to_retire(registry::RunRegistry& registry, std::uint64_t ordinal, CoreError error);
[[nodiscard]] CoreError abandon_chain(registry::RunRegistry& registry, const chain::Chain& chain, std::uint64_t ordinal,
                                      CoreError error);

}  // namespace mq::runs

namespace mq::runs::chain {

// The developer's and the reviewer's instruction documents from the engine: named and written
// (a preview only names them). Not enabled: none, "entryUnavailable"; none listed: "noDocuments".
[[nodiscard]] Instructions instructions(const std::filesystem::path& root, bool enabled, bool preview,
                                        const std::string& thread_id, const std::optional<std::string>& identifier);

// Writes the text over the file, creating its folders; false (warned) when it could not.
[[nodiscard]] bool write_document(const std::filesystem::path& path, const std::string& text);

}  // namespace mq::runs::chain
