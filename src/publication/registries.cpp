// The two process-wide registries of publication and the events they gate.
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "publication/publication.h"

namespace mq::publication {
namespace {

// Roots compare component by component: a trailing slash does not matter, no link is resolved.
using Key = std::vector<std::string>;
// Turns a root into the key both registries share. Iterating a path already merges repeated
// separators, so "/a/b", "/a//b" and "/a/b/" all give "/", "a", "b". Components such as "." and
// ".." are kept as they stand, so "/a/./b" is a different root.
Key key_of(const std::string& root) {
  Key out;
  for (const auto& part : std::filesystem::path(root)) {
    // A trailing separator yields one empty last component, and keeping it would make "/a/b/" a
    // second root.
    if (!part.empty()) out.push_back(part.string());
  }
  return out;
}

struct InFlight {
  std::mutex mutex;
  std::set<Key> roots;  // Guarded by mutex.
};
struct Correlations {
  std::mutex mutex;
  std::map<Key, std::pair<std::string, std::string>> entries;  // Guarded by mutex.
};

// Never destroyed: a publication thread may still be running while the process exits.
InFlight& in_flight() {
  static auto* registry = new InFlight;
  return *registry;
}
Correlations& correlations() {
  static auto* registry = new Correlations;
  return *registry;
}

// The identity members of the root's events, while its correlation is this operation's.
std::optional<nlohmann::ordered_json> identity(const std::string& root, const std::string& operation_id) {
  // The lookup returns a copy and has released its lock, so the payload is built and sent with no
  // registry lock held.
  const auto found = correlation(root);
  // Once the root belongs to operation B, an event still coming from operation A gets nothing
  // here, and the emit functions drop it silently.
  if (!found || found->first != operation_id) return std::nullopt;
  nlohmann::ordered_json payload;
  payload["root"] = root;
  payload["operationId"] = found->first;
  payload["startedAt"] = found->second;
  return payload;
}

// A failed emission is only logged, so it cannot stop the publication that reports it.
void send(lib::App& app, std::string_view event, nlohmann::ordered_json payload) {
  if (auto failed = app.emit(event, std::move(payload))) {
    diagnostics::warned("[ipc] a publication event could not be emitted: " + *failed);
  }
}

}  // namespace

bool claim_root(const std::string& root) {
  auto& registry = in_flight();
  const std::lock_guard lock(registry.mutex);
  // The test and the claim are one insertion under the lock: of two simultaneous calls for a root,
  // one gets true and the other false.
  return registry.roots.insert(key_of(root)).second;
}

void release(const std::string& root) {
  auto& registry = in_flight();
  const std::lock_guard lock(registry.mutex);
  // No operation is named here, so only the caller whose claim_root returned true may release; any
  // other call would free a claim still in use.
  registry.roots.erase(key_of(root));
}

void correlate(const std::string& root, const std::string& operation_id, const std::string& started_at) {
  auto& registry = correlations();
  const std::lock_guard lock(registry.mutex);
  // Overwrites an earlier correlation of the root, which from then on silences the earlier
  // operation's events.
  registry.entries[key_of(root)] = {operation_id, started_at};
}

std::optional<std::pair<std::string, std::string>> correlation(const std::string& root) {
  auto& registry = correlations();
  const std::lock_guard lock(registry.mutex);
  const auto found = registry.entries.find(key_of(root));
  if (found == registry.entries.end()) return std::nullopt;
  return found->second;
}

void forget_correlation(const std::string& root, const std::string& operation_id) {
  auto& registry = correlations();
  const std::lock_guard lock(registry.mutex);
  const auto found = registry.entries.find(key_of(root));
  // Comparing and erasing under one lock keeps a new correlation from slipping in between the two.
  if (found != registry.entries.end() && found->second.first == operation_id) registry.entries.erase(found);
}

void emit_step_inner(lib::App& app, const std::string& root, const std::string& operation_id, const Step& step) {
  auto payload = identity(root, operation_id);
  if (!payload) return;
  (*payload)["step"] = step.step;
  (*payload)["outcome"] = step.outcome;
  // Absent members are left out of the payload rather than sent as null.
  if (step.command) (*payload)["command"] = *step.command;
  if (step.path) (*payload)["path"] = *step.path;
  if (step.code) (*payload)["code"] = *step.code;
  if (step.detail) (*payload)["detail"] = *step.detail;
  send(app, "publication_step", std::move(*payload));
}

void emit_output(lib::App& app, const std::string& root, const std::string& operation_id, const std::string& data) {
  auto payload = identity(root, operation_id);
  if (!payload) return;
  (*payload)["data"] = data;
  send(app, "publication_output", std::move(*payload));
}

// Must run before forget_correlation for the same operation, since without the correlation the
// closing event would be dropped.
void emit_finished(lib::App& app, const std::string& root, const std::string& operation_id, const Result& result) {
  auto payload = identity(root, operation_id);
  if (!payload) return;
  (*payload)["ok"] = result.ok;
  if (result.failed_step) (*payload)["failedStep"] = *result.failed_step;
  send(app, "publication_finished", std::move(*payload));
}

}  // namespace mq::publication
