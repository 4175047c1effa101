// The port's names and report forms.
#include "worker/port.h"

#include <array>

namespace mq::worker::port {
namespace {

using Json = nlohmann::ordered_json;

// An absent value still writes its key, with an explicit null, whereas put_present below leaves
// the key out. Swapping one for the other changes the report form.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Leaves json untouched when value is empty. json must already be an object or null, since a
// string key on any other kind of value throws.
template <class T>
void put_present(Json& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

}  // namespace

// The enumerator's value is the index, so the names must follow the declaration order of
// TerminalState: not_converged is 2 and gives "notConverged". An enumerator without a name makes
// at() throw instead of reading past the array.
std::string_view to_string(TerminalState state) {
  static constexpr std::array<std::string_view, 5> names{"approved", "handedToHuman", "notConverged",
                                                         "infrastructureFailure", "cancelled"};
  return names.at(static_cast<std::size_t>(state));
}

// Every reason but requested takes the second name, so a new enumerator needs its own branch here.
std::string_view to_string(ReleaseReason reason) {
  return reason == ReleaseReason::requested ? "Requested" : "AbandonedWithoutRecord";
}

std::string_view to_string(FindingClass finding_class) {
  static constexpr std::array<std::string_view, 3> names{"implementationDefect", "specificationDefect", "undeclared"};
  return names.at(static_cast<std::size_t>(finding_class));
}

// The library finds these overloads by argument-dependent lookup when an enum is assigned to a
// Json. Without them it would write the enum as its integer.
void to_json(Json& json, TerminalState state) { json = std::string(to_string(state)); }
void to_json(Json& json, FindingClass finding_class) { json = std::string(to_string(finding_class)); }

// ordered_json keeps insertion order, so the order of these statements is the order of keys in the
// report. A finding with only a line and a summary gives class, line, summary.
void to_json(Json& json, const Finding& finding) {
  json = Json::object();
  json["class"] = finding.finding_class;
  put_present(json, "severity", finding.severity);
  put_present(json, "criterion", finding.criterion);
  put_present(json, "file", finding.file);
  put_present(json, "line", finding.line);
  json["summary"] = finding.summary;
}

void to_json(Json& json, const RoleModel& model) {
  json = Json::object();
  json["role"] = model.role;
  json["model"] = or_null(model.model);
}

void to_json(Json& json, const InstructionEntry& entry) {
  json = Json::object();
  json["role"] = entry.role;
  json["name"] = or_null(entry.name);
  json["digest"] = or_null(entry.digest);
  json["mechanism"] = or_null(entry.mechanism);
}

void to_json(Json& json, const PhaseRun& phase) {
  json = Json::object();
  json["phase"] = phase.phase;
  json["adapter"] = or_null(phase.adapter);
  json["adapterVersion"] = or_null(phase.adapter_version);
  json["model"] = or_null(phase.model);
  json["measuredModel"] = or_null(phase.measured_model);
}

void to_json(Json& json, const PhaseAttempt& attempt) {
  json = Json::object();
  json["phase"] = or_null(attempt.phase);
  json["iteration"] = or_null(attempt.iteration);
  json["attempt"] = or_null(attempt.attempt);
  json["cause"] = or_null(attempt.cause);
}

void to_json(Json& json, const Conclusion& conclusion) {
  json = Json::object();
  json["outcome"] = or_null(conclusion.outcome);
  json["cause"] = or_null(conclusion.cause);
}

void to_json(Json& json, const Attribution& attribution) {
  json = Json::object();
  json["adapter"] = or_null(attribution.adapter);
  json["adapterVersion"] = or_null(attribution.adapter_version);
  // Empty models and instructions are still written, as [], while an empty phases list loses its
  // key below.
  json["models"] = attribution.models;
  json["instructions"] = attribution.instructions;
  put_present(json, "profile", attribution.profile);
  if (!attribution.phases.empty()) json["phases"] = attribution.phases;
}

void to_json(Json& json, const Degradation& degradation) {
  json = Json::object();
  json["id"] = degradation.id;
}

}  // namespace mq::worker::port
