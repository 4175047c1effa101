// The dossier's JSON forms and the three questions the window asks about a thread's record.
#include "runs/dossier.h"

#include "runs/profiles.h"
#include "runs/registry.h"
#include "runs/subjects.h"
#include "threads/model.h"
#include "util/result.h"

namespace mq::runs::dossier {
namespace {

using Json = nlohmann::ordered_json;

// Writes no key at all for an empty optional, so a reader of the JSON never meets a null from
// here. Nested structs have no conversion of their own in this code and go through the *_json
// helpers instead.
template <class T>
void put(Json& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

Json spend_json(const VzkSpend& spend) {
  // Starting from an explicit object matters: a default Json is null, and a spend without figures
  // would come out as null instead of {}.
  Json json = Json::object();
  put(json, "costUsd", spend.cost_usd);
  put(json, "durationMs", spend.duration_ms);
  put(json, "turns", spend.turns);
  return json;
}

Json finding_json(const Finding& finding) {
  Json json = Json::object();
  json["blocking"] = finding.blocking;
  put(json, "severity", finding.severity);
  put(json, "criterion", finding.criterion);
  put(json, "file", finding.file);
  put(json, "line", finding.line);
  put(json, "summary", finding.summary);
  return json;
}

Json now_json(const VzkNow& now) {
  Json json = Json::object();
  // The tool becomes a nested object whose name is always present, while its hint may be missing.
  if (now.last_tool) {
    Json tool = Json::object();
    tool["name"] = now.last_tool->name;
    put(tool, "hint", now.last_tool->hint);
    json["lastTool"] = std::move(tool);
  }
  put(json, "lastText", now.last_text);
  put(json, "lastSubagent", now.last_subagent);
  put(json, "silentForMs", now.silent_for_ms);
  json["noSignal"] = now.no_signal;
  return json;
}

Json phase_json(const VzkPhase& phase) {
  Json json = Json::object();
  json["dir"] = phase.dir;
  json["iteration"] = phase.iteration;
  json["role"] = phase.role;
  json["attempt"] = phase.attempt;
  json["live"] = phase.live;
  put(json, "verdict", phase.verdict);
  if (phase.spend) json["spend"] = spend_json(*phase.spend);
  // The array is set before the loop so that a phase without findings still yields [] and not a
  // missing key.
  json["findings"] = Json::array();
  for (const auto& finding : phase.findings) json["findings"].push_back(finding_json(finding));
  if (phase.now) json["now"] = now_json(*phase.now);
  return json;
}

Json launch_json(const VzkLaunch& launch) {
  Json json = Json::object();
  put(json, "profile", launch.profile);
  // As with findings, "phases" is present even when only the profile is known.
  json["phases"] = Json::array();
  for (const auto& phase : launch.phases) {
    Json item = Json::object();
    item["phase"] = phase.phase;
    put(item, "adapter", phase.adapter);
    put(item, "adapterVersion", phase.adapter_version);
    put(item, "model", phase.model);
    put(item, "measuredModel", phase.measured_model);
    json["phases"].push_back(std::move(item));
  }
  return json;
}

}  // namespace

// ordered_json keeps insertion order, so the order of these statements is the order of the keys in
// the output. hasDossier, phases and readAt are written even when there is no record; the other
// keys depend on their values.
void to_json(Json& json, const VzkRunState& state) {
  json = Json::object();
  json["hasDossier"] = state.has_dossier;
  put(json, "shape", state.shape);
  put(json, "ceiling", state.ceiling);
  put(json, "outcome", state.outcome);
  json["phases"] = Json::array();
  for (const auto& phase : state.phases) json["phases"].push_back(phase_json(phase));
  if (state.total) json["total"] = spend_json(*state.total);
  json["readAt"] = state.read_at;
  if (state.launch) json["launch"] = launch_json(*state.launch);
}

}  // namespace mq::runs::dossier

namespace mq::runs {
namespace {

// The record folder of the thread's one governed worktree; none without a single governed root.
std::expected<std::optional<std::filesystem::path>, CoreError> governed_record(
    const threads::registry::ThreadRegistry& threads, const std::string& thread_id) {
  // A failed lookup of the thread is handed back as an error, whereas a thread without a single
  // governed root is a success with an empty path. Callers rely on that difference.
  MQ_ASSIGN_OR_RETURN(const auto tuple, tuple_of(threads, thread_id));
  auto governed = the_governed_root(tuple.roots);
  if (!governed) return std::optional<std::filesystem::path>();
  return vzk_record(governed->worktree);
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const LastRun& last) {
  json = nlohmann::ordered_json::object();
  json["resumable"] = last.resumable;
  if (last.outcome) json["outcome"] = *last.outcome;
  if (last.iterations) json["iterations"] = *last.iterations;
  if (last.recorded_profile) json["recordedProfile"] = *last.recorded_profile;
}

// Only an unknown ordinal is an error. A known run whose folder has no record yields a state with
// has_dossier false.
std::expected<dossier::VzkRunState, CoreError> vzk_state(registry::RunRegistry& registry, std::uint64_t ordinal) {
  const auto root = registry.root_of(ordinal);
  if (!root) return std::unexpected(CoreError::unknown_run(ordinal));
  return dossier::read(*root, std::chrono::system_clock::now());
}

// Has three kinds of answer: an error when the thread lookup fails, an empty optional when there
// is no record, and otherwise a LastRun.
std::expected<std::optional<LastRun>, CoreError> vzk_last_run(const threads::registry::ThreadRegistry& threads,
                                                              const std::string& thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto record, governed_record(threads, thread_id));
  if (!record) return std::optional<LastRun>();
  const auto exe = configured_vzk_exe();
  // Without a configured executable the record can't be judged, so the run is reported as
  // resumable with no outcome, iterations or profile.
  if (!exe) return std::optional<LastRun>(LastRun{.resumable = true});
  const auto judged = verdict::of(*exe, *record);
  // A decided run is not resumable and carries its outcome and iterations; an undecided one is
  // resumable and carries only the recorded profile.
  if (const auto* decided = std::get_if<verdict::Decided>(&judged)) {
    return std::optional<LastRun>(LastRun{.resumable = false, .outcome = decided->outcome, .iterations = decided->iterations});
  }
  // std::get throws on any alternative other than Undecided, so a further kind of verdict would
  // need its own branch before this line.
  return std::optional<LastRun>(
      LastRun{.resumable = true, .recorded_profile = std::get<verdict::Undecided>(judged).recorded_profile});
}

std::expected<bool, CoreError> vzk_run_exists(const threads::registry::ThreadRegistry& threads,
                                              const std::string& thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto record, governed_record(threads, thread_id));
  // Answers from the record's presence alone, without needing the executable or a verdict, so it
  // can be true for decided and undecided runs alike.
  return record.has_value();
}

}  // namespace mq::runs
