// The last step of a finished chain (publish and propose, or merge) and the automatic proposal of
// a development's work once its piece has nothing pending.
#include "developments/catalog.h"
#include "git/chains.h"
#include "git/path_key.h"
#include "git/write.h"
#include "governance/engine/pending.h"
#include "governance/engine/tasks.h"
#include "paths/paths.h"
#include "projects/trunks.h"
#include "runs/chain_finish.h"
#include "util/result.h"

namespace mq::runs {
namespace {

using threads::model::Role;

// Takes an approved chain's work onward and, for a development, proposes the finished piece
// against its trunks. Without a development, outcome pushes both branches and opens a pull
// request; with one, it merges the chain's branch into the development's. After such a merge the
// finish calls proposal_lines, which finds the development by its worktree, asks the engine
// whether the piece has pending tasks, and lets propose_each push only when none are left.
// Failures become text for the run's output along the way, with outcome also giving the step
// reached.
std::expected<void, CoreError> publish_both(const chain::Chain& chain) {
  // The governance branch, which role threads never publish, gets the same push as the worktree's:
  // origin becomes its upstream only when git was told nothing of where it goes.
  MQ_TRY(git::write::push(chain.governance));
  // Reached only when the governance push went through, so a refusal there leaves the worktree's
  // branch unpushed.
  return git::write::push(chain.worktree);
}

std::expected<void, CoreError> propose_or_merge(const chain::Chain& chain) {
  // A development's merge is made in its own worktree, not in the chain's, and no pull request is
  // opened at this point.
  if (chain.mode) return git::write::merge_into_development(chain.mode->worktree, chain.mode->branch, chain.branch);
  return git::write::pr_create(chain.worktree);
}

ProposedRoot proposed(const developments::model::DevelopmentRoot& root) {
  return ProposedRoot{.repo = root.repo, .worktree = root.worktree, .branch = root.branch};
}

// A git failure without its "git error: " opening; any other error's message.
std::string failure_text(const CoreError& error) {
  std::string text = error.to_string();
  constexpr std::string_view opening = "git error: ";
  // Both the kind and the opening are checked, so another error that happens to start with these
  // words keeps them. "git error: no remote" becomes "no remote".
  if (error.kind() == "gitError" && text.starts_with(opening)) text.erase(0, opening.size());
  return text;
}

// Gives one line for each root, governance first. A root that fails contributes its error as its
// line, and the remaining roots are still tried.
std::vector<std::string> propose_each(const DevelopmentSetting& setting) {
  std::vector<std::pair<ProposedRoot, std::optional<std::string>>> roots;
  // Governance goes without a trunk, as does a governed root whose repository is not among the
  // trunks; publish_and_propose then gets an empty optional.
  if (setting.governance) roots.emplace_back(*setting.governance, std::nullopt);
  for (const auto& root : setting.governed) {
    std::optional<std::string> trunk;
    for (const auto& [repo, branch] : setting.trunks) {
      if (repo == root.repo) {
        trunk = branch;
        break;
      }
    }
    roots.emplace_back(root, trunk);
  }
  std::vector<std::string> lines;
  for (const auto& [root, trunk] : roots) {
    auto answer = git::write::publish_and_propose(root.worktree, root.branch, trunk, std::nullopt);
    lines.push_back(root.repo + ": " + (answer ? *answer : failure_text(answer.error())));
  }
  return lines;
}

}  // namespace

std::expected<std::optional<DevelopmentSetting>, CoreError> development_setting(const std::filesystem::path& worktree) {
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::developments_dir());
  MQ_ASSIGN_OR_RETURN(const auto catalog, developments::catalog::load_all(dir));
  const std::string key = git::worktree::same_path_key(worktree);
  for (const auto& development : catalog.records) {
    // A development without recorded roots counts as having none, so it cannot match.
    const auto roots = development.roots.value_or(std::vector<developments::model::DevelopmentRoot>{});
    const bool holds = std::any_of(roots.begin(), roots.end(), [&](const auto& root) {
      return root.role == Role::governed && git::worktree::same_path_key(root.worktree) == key;
    });
    // The first development holding the worktree as a governed root decides the answer; later
    // records are not looked at.
    if (!holds) continue;
    MQ_ASSIGN_OR_RETURN(const auto trunks, projects::auto_propose_trunks(development.id));
    // A success with nothing in it, not an error: proposal_lines then stays silent, whereas a
    // failed read gives a line in the output.
    if (!trunks) return std::optional<DevelopmentSetting>();
    DevelopmentSetting setting;
    for (const auto& [repo, trunk] : *trunks) setting.trunks.emplace_back(repo, trunk.branch);
    for (const auto& root : roots) {
      // Only the first governance root is taken, while every governed root is kept, including
      // those without a trunk.
      if (root.role == Role::governance && !setting.governance) setting.governance = proposed(root);
      if (root.role == Role::governed) setting.governed.push_back(proposed(root));
    }
    return std::optional<DevelopmentSetting>(std::move(setting));
  }
  return std::optional<DevelopmentSetting>();
}

// The lines of the automatic proposal after a task chain merged into its development.
std::vector<std::string> proposal_lines(const chain::Chain& chain, const std::string& identifier) {
  // chain.mode is dereferenced unchecked, so the caller must make sure it is set; finish_chain
  // calls this only for a merged chain with a development.
  const auto setting = development_setting(chain.mode->worktree);
  if (!setting) {
    return {"autoPropose: the project of this development could not be read, so nothing is pushed: " +
            setting.error().to_string()};
  }
  // Two layers are unwrapped: the outer one failed above, the inner one is empty when no setting
  // applies.
  if (!*setting) return {};
  // From here each question must be answered before anything is pushed: which piece the task
  // belongs to, then what is still pending in it. An error, an unnamed piece or a pending task
  // each ends with a line saying why.
  const auto piece = governance::engine::artifact_of_task(chain.governance, identifier);
  if (!piece) {
    return {"autoPropose: the engine could not say what is left of the piece, so nothing is pushed: " +
            piece.error().to_string()};
  }
  if (!*piece) return {"autoPropose: the engine names no piece for " + identifier + ", so nothing is pushed"};
  const auto pending =
      governance::engine::pending_tasks(chain.governance, **piece, governance::engine::PendingKind::development);
  if (!pending) {
    return {"autoPropose: the engine could not say what is left of the piece, so nothing is pushed: " +
            pending.error().to_string()};
  }
  if (!pending->tasks.empty()) return {"autoPropose: " + **piece + " still has development tasks pending, so nothing is pushed"};
  std::vector<std::string> lines{"autoPropose: no development task of " + **piece +
                                 " is pending; pushing and proposing each root against its own trunk"};
  for (auto& line : propose_each(**setting)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace mq::runs

namespace mq::runs::chain {

Outcome outcome(std::optional<std::int32_t> code, const Chain& chain) {
  // An absent code differs from 0 as well, so it stops here and stays absent in the result.
  if (code != 0) return Outcome{.message = std::nullopt, .code = code, .step = 2};
  if (!chain.mode) {
    if (auto published = publish_both(chain); !published) {
      // The code is left empty although the runner ended with 0, so the run is not recorded as a
      // success. A refused push gives no code at step 3, a refused proposal or merge no code at
      // step 4, and only full success gives 0 at step 4.
      return Outcome{.message = published.error().to_string() + "\r\n", .code = std::nullopt, .step = 3};
    }
  }
  if (auto done = propose_or_merge(chain); !done) {
    return Outcome{.message = done.error().to_string() + "\r\n", .code = std::nullopt, .step = 4};
  }
  return Outcome{.message = std::nullopt, .code = 0, .step = 4};
}

worker::port::TerminalState terminal_state(std::optional<std::int32_t> code) {
  using worker::port::TerminalState;
  if (code == 0) return TerminalState::approved;
  if (code == 10) return TerminalState::handed_to_human;
  if (code == 11) return TerminalState::not_converged;
  if (code == 12) return TerminalState::cancelled;
  // Any other code, and a missing one such as a launch that failed without a code, counts as a
  // failure of the infrastructure, not as a verdict on the work.
  return TerminalState::infrastructure_failure;
}

}  // namespace mq::runs::chain
