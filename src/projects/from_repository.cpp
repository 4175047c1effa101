// Creating a project from a repository address.
#include "projects/from_repository.h"

#include "developments/catalog.h"
#include "git/chains.h"
#include "git/runner.h"
#include "governance/engine/runner.h"
#include "governance/engine/upgrade.h"
#include "paths/paths.h"
#include "projects/create.h"
#include "projects/credentials.h"
#include "projects/lifecycle.h"
#include "threads/catalog.h"
#include "util/result.h"
#include "util/path.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::projects::from_repository {

// Turns a repository address into a project in one chain: clone, adoption by the engine, then a
// project created in the sibling folder whose path governance_root_of derives from the clone's.
// probe asks the remote alone, while known_repositories gathers folders in the form bootstrap
// takes as `known` and hands to the clone. An address may carry credentials, so text from git or
// the engine passes through redact_userinfo before it enters an error here. Failures between the
// clone and the creation are reported as adoptFailed with the clone's path, because a folder now
// exists on disk.
std::expected<void, CoreError> probe(const std::string& url) {
  const std::string trimmed(util::text::trim(url));
  if (trimmed.empty()) return std::unexpected(CoreError::empty_url());
  std::error_code error;
  // ls-remote with an explicit address needs no repository around it, only a folder to run in. The
  // current one can be gone, hence the temporary folder as second choice.
  Path folder = std::filesystem::current_path(error);
  if (error) folder = std::filesystem::temp_directory_path(error);
  // The `--` ends git's options, so an address starting with a dash is still read as an address.
  MQ_ASSIGN_OR_RETURN(const auto outcome,
                      git::worktree::run_read_outcome(folder, {"ls-remote", "--", trimmed}, "checking the repository"));
  if (!outcome.success) return std::unexpected(CoreError::repository_unreachable(redact_userinfo(outcome.detail)));
  return {};
}

std::expected<std::vector<Path>, CoreError> known_repositories(const ProjectRegistry& registry) {
  std::vector<Path> known;
  MQ_ASSIGN_OR_RETURN(const auto ids, registry.open_ids());
  for (const auto& id : ids) {
    MQ_ASSIGN_OR_RETURN(const auto root, registry.root_of(id));
    if (root) known.push_back(*root);
  }
  MQ_ASSIGN_OR_RETURN(const Path home, paths::quillaret_home());
  MQ_ASSIGN_OR_RETURN(const auto threads, threads::catalog::load_all(home / "threads"));
  for (const auto& thread : threads.records) {
    for (const auto& root : thread.roots) {
      // Both paths go in as recorded, without canonicalising or removing duplicates.
      known.emplace_back(root.repo);
      known.emplace_back(root.worktree);
    }
  }
  MQ_ASSIGN_OR_RETURN(const auto developments, developments::catalog::load_all(home / "developments"));
  for (const auto& development : developments.records) {
    if (!development.roots) continue;
    for (const auto& root : *development.roots) {
      known.emplace_back(root.repo);
      known.emplace_back(root.worktree);
    }
  }
  return known;
}

Path governance_root_of(const Path& clone) {
  const auto parent = util::path::parent(clone);
  std::string name;
  if (const auto last = util::path::file_name(clone); last && util::utf8::is_valid(last->native())) {
    name = last->string();
  }
  // A bare relative clone such as `app` has an empty parent and gives `./app-engineering`;
  // `/work/app` gives `/work/app-engineering`.
  const Path base = parent && !parent->empty() ? *parent : Path(".");
  return base / (name + "-engineering");
}

CoreError left_behind(const Path& clone, const CoreError& error) {
  // The code stays empty because the failure arrives as a CoreError; an adoption the engine itself
  // reports as failed is built in bootstrap, where there is a code to keep.
  return CoreError::adopt_failed(
      {.code = std::nullopt, .text = redact_userinfo(error.to_string()), .clone = store::display(clone)});
}

std::expected<Project, CoreError> bootstrap(ProjectRegistry& registry, const std::string& url, const Path& destination,
                                            const std::vector<Path>& known, const std::vector<std::string>& threads) {
  const std::string trimmed(util::text::trim(url));
  if (trimmed.empty()) return std::unexpected(CoreError::empty_url());
  // Held until the function returns by whichever path, so the mark covers clone, adoption and
  // creation.
  MQ_ASSIGN_OR_RETURN(const auto held, creation::InFlight::take(in_flight));
  // Checked before cloning, so an engine that is not ready leaves no clone behind.
  MQ_TRY(governance::engine::ready(governance::engine::adopt_minimum));
  // git gets the address as typed: credentials in it may be what lets the clone through.
  MQ_ASSIGN_OR_RETURN(const auto cloned, git::write::clone_into(trimmed, destination, known));
  if (!cloned.success) return std::unexpected(CoreError::clone_failed(cloned.code, redact_userinfo(cloned.detail)));

  auto adopted = governance::engine::adopt(destination.string());
  if (!adopted) return std::unexpected(left_behind(destination, adopted.error()));
  if (!adopted->success) {
    return std::unexpected(CoreError::adopt_failed(
        {.code = adopted->code, .text = redact_userinfo(adopted->text), .clone = store::display(destination)}));
  }
  const Path governance_root = governance_root_of(destination);
  auto name = creation::model_project_name(governance_root);
  if (!name) return std::unexpected(left_behind(destination, name.error()));
  // The stored source is the trimmed address without its credentials, unlike the one git was
  // given.
  return create_from_repository(registry, governance_root, *name, threads, without_userinfo(trimmed));
}

}  // namespace mq::projects::from_repository
