// Starting a publication and its thread's work: the git chain, the projection, the registration.
#include "publication/publication.h"

#include <thread>

#include "git/chains.h"
#include "git/runner.h"
#include "governance/cache.h"
#include "preferences/preferences.h"
#include "projects/topology.h"
#include "publication/projection.h"
#include "threads/model.h"
#include "util/fs.h"
#include "util/result.h"
#include "util/text.h"
#include "util/uuid.h"
#include "worker/registration.h"

namespace mq::publication {
namespace {

bool blank(const std::optional<std::string>& value) { return !value || util::text::trim(*value).empty(); }

// The start's checks after the root was taken; any failure here releases it again.
struct Checked {
  // The initial value is overwritten by check before a Checked is returned.
  worker::select::Residence residence = worker::select::Residence::github;
  std::string branch;
  bool dirty = false;
  // Set only for the ombrisk residence; its absence later tells run to stop after the push.
  std::optional<ServerConfig> server;
};

// Finds every reason to refuse before git changes anything, with the server configuration read
// last. It only reads, so a refusal leaves nothing to undo except the claim on the root, which
// start releases.
std::expected<Checked, CoreError> check(const std::string& root, const std::optional<std::string>& message) {
  Checked out;
  MQ_ASSIGN_OR_RETURN(const auto topology, projects::topology::read_at(root));
  if (!topology.residence) return std::unexpected(CoreError::topology_invalid(topology.path, topology.declared.value_or("")));
  out.residence = *topology.residence;
  MQ_ASSIGN_OR_RETURN(const auto branch, git::worktree::run_read(root, {"rev-parse", "--abbrev-ref", "HEAD"}, "reading the branch"));
  out.branch = std::string(util::text::trim(branch));
  // Git prints "HEAD" in place of a branch name when no branch is checked out.
  if (out.branch.empty() || out.branch == "HEAD") return std::unexpected(CoreError::publication_detached_head(root));
  if (out.branch == "main" || out.branch == "master" || out.branch == "develop") {
    return std::unexpected(CoreError::publication_integration_branch(root, out.branch));
  }
  MQ_ASSIGN_OR_RETURN(const auto pending, git::worktree::run_read(root, {"status", "--porcelain", "--untracked-files=all"},
                                                                  "reading the pending changes"));
  out.dirty = !util::text::trim(pending).empty();
  // A message is required only when there is something to commit; a clean tree can be published
  // without one.
  if (out.dirty && blank(message)) return std::unexpected(CoreError::empty_message());
  if (out.residence == worker::select::Residence::ombrisk) {
    MQ_ASSIGN_OR_RETURN(out.server, server_config());
  }
  return out;
}

// Turns a chain event into the step shown to the user. Output events do not come here; run sends
// them on separately. The order of the tests matters: a skipped step has to be recognised before
// its exit code is looked at.
Step step_of(const git::write::ChainEvent& event) {
  using Kind = git::write::ChainEvent::Kind;
  if (event.kind == Kind::started) return Step{.step = event.step, .outcome = "started", .command = event.command_line};
  if (event.skipped) return Step{.step = event.step, .outcome = "skipped", .detail = event.note};
  // A step that ran and failed without a code of its own (a push that reached nothing) says why.
  if (!event.exit_code && event.note) return Step{.step = event.step, .outcome = "failed", .detail = event.note};
  // With neither a code nor a note the step counts as failed with code -1.
  const int code = event.exit_code.value_or(-1);
  return Step{.step = event.step, .outcome = code == 0 ? "ok" : "failed", .code = code};
}

Step document_step(const projection::Projected& document,
                   const std::expected<worker::ombrisk_client::Registration, CoreError>& registered) {
  namespace client = worker::ombrisk_client;
  // Starts as failed, and only the favourable answers change that. An error and a version conflict
  // keep it and just add their detail.
  Step out{.step = "document", .outcome = "failed", .path = document.path};
  const std::string& id = document.spec.id;
  if (!registered) {
    out.detail = id + ": " + registered.error().to_string();
    return out;
  }
  if (const auto* done = std::get_if<client::Registered>(&*registered)) {
    out.outcome = "ok";
    out.detail = id + " registered as version " + std::to_string(done->number);
  } else if (std::holds_alternative<client::Unchanged>(*registered)) {
    out.outcome = "ok";
    out.detail = id + " unchanged";
  } else if (std::holds_alternative<client::NotOnServer>(*registered)) {
    // Skipped, not failed: a document the server does not know does not make the whole publication
    // fail.
    out.outcome = "skipped";
    out.detail = id + " is not on the server";
  } else {
    out.detail = id + " conflicts: the server holds version " +
                 std::to_string(std::get<client::Conflict>(*registered).version) + " for this commit";
  }
  return out;
}

}  // namespace

nlohmann::ordered_json to_json(const PublicationState& state) {
  nlohmann::ordered_json out;
  out["root"] = state.root;
  out["operationId"] = state.operation_id;
  out["residence"] = worker::select::to_string(state.residence);
  out["startedAt"] = state.started_at;
  return out;
}

// Checks the address, then the token path, then the token file, and reports the first thing that
// is wrong. start calls it through check, so these problems show up before the push.
std::expected<ServerConfig, CoreError> server_config() {
  const auto preferences = preferences::load();
  if (blank(preferences.ombrisk_url)) return std::unexpected(CoreError::publication_server_unconfigured("url"));
  if (blank(preferences.ombrisk_client_token_path)) {
    return std::unexpected(CoreError::publication_server_unconfigured("clientTokenPath"));
  }
  const std::string& path = *preferences.ombrisk_client_token_path;
  auto text = util::fs::read_file(path);
  if (!text) return std::unexpected(CoreError::publication_client_token_unreadable(path, text.error().description()));
  // Trimming removes the line feed that usually ends such a file; a file of blanks only counts as
  // empty.
  std::string credential(util::text::trim(*text));
  if (credential.empty()) return std::unexpected(CoreError::publication_client_token_unreadable(path, "the file is empty"));
  // Refused before anything is pushed, rather than on the first registration.
  if (auto refused = worker::ombrisk::token_refusal(*preferences.ombrisk_url)) {
    return std::unexpected(CoreError::from_io(*refused));
  }
  return ServerConfig{.address = *preferences.ombrisk_url, .credential = std::move(credential)};
}

// Claims the root, checks it, then hands the work to a thread and returns at once. Errors returned
// here mean that nothing was started; later ones reach the user only as events.
std::expected<PublicationState, CoreError> start(lib::App& app, governance::Cache& cache, const std::string& root,
                                                 const std::optional<std::string>& message) {
  MQ_ASSIGN_OR_RETURN(const auto model, cache.model(root));
  if (!model) return std::unexpected(CoreError::publication_not_governance(root));
  // Refuses a second publication of the same root while one holds the claim. From here on each way
  // out must release it: the failed check below, or the thread when its run is over.
  if (!claim_root(root)) return std::unexpected(CoreError::publication_busy(root));
  auto checked = check(root, message);
  if (!checked) {
    release(root);
    return std::unexpected(std::move(checked).error());
  }
  PublicationState state{.root = root,
                         .operation_id = util::uuid::new_v4(),
                         .residence = checked->residence,
                         .started_at = threads::model::now_iso8601()};
  // Recorded before the thread starts, so the thread cannot forget the correlation before it
  // exists.
  correlate(root, state.operation_id, state.started_at);
  // Takes the branch and the server out of `checked`, which must not be used for them afterwards.
  RunOptions options{.root = root,
                     .message = message,
                     .stage_all = checked->dirty,
                     .branch = std::move(checked->branch),
                     .server = std::move(checked->server)};
  // Detached: the publication outlives the command that started it; the thread owns copies of
  // everything it uses, and the application handle lives until the process ends.
  std::thread([&app, options = std::move(options), operation_id = state.operation_id] {
    auto result = run(app, options, operation_id);
    // Released before the finished event goes out, so whoever reacts to that event can start the
    // next publication of this root without being told it is busy.
    release(options.root);
    if (!result) {
      // An error from run has produced no result, so it is shown as a failed step and replaced by
      // a failed result. The finished event is therefore sent in this case too.
      emit_step_inner(app, options.root, operation_id,
                      Step{.step = "document", .outcome = "failed", .detail = result.error().to_string()});
      result = Result{.ok = false, .failed_step = "document"};
    }
    emit_finished(app, options.root, operation_id, *result);
    forget_correlation(options.root, operation_id);
  }).detach();
  return state;
}

// Runs the git chain first and registers documents only after it has completed. A step that fails
// comes back as a Result with ok false; an error is returned when the chain or the projection
// itself could not be carried out.
std::expected<Result, CoreError> run(lib::App& app, const RunOptions& options, const std::string& operation_id) {
  const auto& root = options.root;
  MQ_ASSIGN_OR_RETURN(const auto chain,
                      git::write::publish_chain(root, options.message, options.stage_all, options.branch,
                                                [&](const git::write::ChainEvent& event) {
                                                  // Raw output is passed on as text, while the other
                                                  // kinds become steps.
                                                  if (event.kind == git::write::ChainEvent::Kind::output) {
                                                    emit_output(app, root, operation_id, event.text);
                                                  } else {
                                                    emit_step_inner(app, root, operation_id, step_of(event));
                                                  }
                                                }));
  // A chain that did not complete but names no failed step is reported as failing at the push.
  if (!chain.completed || chain.failed_step) return Result{.ok = false, .failed_step = chain.failed_step.value_or("push")};
  // Without a server the publication ends with the push.
  if (!options.server) return Result{.ok = true};
  // Uses the commit the chain reported, so the documents registered are those of that commit; HEAD
  // is the fallback when it reported none.
  MQ_ASSIGN_OR_RETURN(const auto documents, projection::project(root, chain.commit.value_or("HEAD")));
  const worker::ombrisk_client::Client client(
      std::make_shared<worker::ombrisk_client::Http>(options.server->address, options.server->credential));
  bool failed = false;
  // One failed document does not stop the others: each gets its started and its final step, and
  // the failure is remembered for the result.
  for (const auto& document : documents) {
    emit_step_inner(app, root, operation_id, Step{.step = "document", .outcome = "started", .path = document.path});
    const auto step = document_step(document, client.register_spec(document.spec));
    failed = failed || step.outcome == "failed";
    emit_step_inner(app, root, operation_id, step);
  }
  if (failed) return Result{.ok = false, .failed_step = "document"};
  return Result{.ok = true};
}

}  // namespace mq::publication
