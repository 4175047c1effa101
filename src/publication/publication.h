// Publication of a governance root: commit what is pending on its branch, push it, and, when its
// work lives on the coordination server, register there the global specifications of the pushed
// commit whose content changed. The start checks everything it can and answers at once; one
// detached thread per publication does the slow work and reports it as events
// (publication_step, publication_output, publication_finished).
//
// Two process-wide registries, each behind its own lock held for one insertion, lookup or
// removal and never together: the roots in flight, and the correlation of each root with the
// publication whose events it carries.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "lib/app.h"
#include "util/core_error.h"
#include "worker/select.h"

namespace mq::governance {
class Cache;
}  // namespace mq::governance

namespace mq::publication {

struct PublicationState {
  std::string root;
  std::string operation_id;
  worker::select::Residence residence = worker::select::Residence::github;
  std::string started_at;
};
[[nodiscard]] nlohmann::ordered_json to_json(const PublicationState& state);

struct ServerConfig {
  std::string address;
  std::string credential;  // never logged, shown or put in an event
};

struct Result {
  bool ok = false;
  std::optional<std::string> failed_step;
};

// Refusals: publicationNotGovernance, publicationBusy, topologyInvalid, publicationDetachedHead,
// publicationIntegrationBranch, emptyMessage, publicationServerUnconfigured,
// publicationClientTokenUnreadable, ioError (an address that would carry the credential in the
// clear), and the governance, topology and git read errors unchanged. A refusal leaves no trace.
[[nodiscard]] std::expected<PublicationState, CoreError> start(lib::App& app, governance::Cache& cache,
                                                               const std::string& root,
                                                               const std::optional<std::string>& message);

// The server address and client credential the preferences name.
[[nodiscard]] std::expected<ServerConfig, CoreError> server_config();

struct RunOptions {
  std::string root;
  std::optional<std::string> message;
  bool stage_all = false;
  std::string branch;
  std::optional<ServerConfig> server;
};
// The body of the publication thread; its events carry the root's correlation while it is still
// `operation_id`'s.
[[nodiscard]] std::expected<Result, CoreError> run(lib::App& app, const RunOptions& options, const std::string& operation_id);

// The in-flight registry.
[[nodiscard]] bool claim_root(const std::string& root);
void release(const std::string& root);

// The correlation registry: (operationId, startedAt) of the root's publication.
void correlate(const std::string& root, const std::string& operation_id, const std::string& started_at);
[[nodiscard]] std::optional<std::pair<std::string, std::string>> correlation(const std::string& root);
// Forgets the root's correlation only while it is still `operation_id`'s: a publication started
// again in the meantime keeps its own.
void forget_correlation(const std::string& root, const std::string& operation_id);

struct Step {
  std::string step;
  std::string outcome;  // started, ok, failed, skipped
  std::optional<std::string> command;
  std::optional<std::string> path;
  std::optional<int> code;
  std::optional<std::string> detail;
};
void emit_step_inner(lib::App& app, const std::string& root, const std::string& operation_id, const Step& step);
void emit_output(lib::App& app, const std::string& root, const std::string& operation_id, const std::string& data);
void emit_finished(lib::App& app, const std::string& root, const std::string& operation_id, const Result& result);

}  // namespace mq::publication
