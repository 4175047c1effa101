// The work-source port: what a chain asks of wherever its work comes from (take a lease, keep it
// alive, give it up, hand the result back), and the records that cross it.
//
// Sources are shared between the chain start, the renewal thread and the chain finish: every
// operation may be called from several threads at once, and none holds a lock across calls.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/core_error.h"

namespace mq::worker::port {

struct Lease {
  std::string id;
  friend bool operator==(const Lease&, const Lease&) = default;
};

// One specification as it was frozen for a run; `digest` is the FNV-1a digest of the body.
struct FrozenSpec {
  std::string name;
  std::string text;
  std::string digest;
  std::optional<std::string> commit;  // absent: read from the working tree
  friend bool operator==(const FrozenSpec&, const FrozenSpec&) = default;
};

struct InstructionDoc {
  std::string role;  // developer or reviewer
  std::string name;  // the role and ".md"
  std::string text;
  std::string digest;
  friend bool operator==(const InstructionDoc&, const InstructionDoc&) = default;
};

struct Claim {
  Lease lease;
  std::string task_id;
  std::string statement;
  std::vector<FrozenSpec> specs;
  std::vector<InstructionDoc> instructions;
  std::string base;
  std::string delivery_key;
  friend bool operator==(const Claim&, const Claim&) = default;
};

struct Claimed {
  Claim claim;
};
struct NoWork {};
// A lease neither delivered nor released is held under the same lease file: its task id.
struct InFlight {
  std::string task_id;
};
using ClaimAnswer = std::variant<Claimed, NoWork, InFlight>;

enum class TerminalState { approved, handed_to_human, not_converged, infrastructure_failure, cancelled };
enum class ReleaseReason { requested, abandoned_without_record };
enum class FindingClass { implementation_defect, specification_defect, undeclared };

[[nodiscard]] std::string_view to_string(TerminalState state);
[[nodiscard]] std::string_view to_string(ReleaseReason reason);  // "Requested", "AbandonedWithoutRecord"
[[nodiscard]] std::string_view to_string(FindingClass finding_class);

struct Finding {
  FindingClass finding_class = FindingClass::undeclared;
  std::optional<std::string> severity;
  std::optional<std::string> criterion;
  std::optional<std::string> file;
  std::optional<std::uint32_t> line;
  std::string summary;
  friend bool operator==(const Finding&, const Finding&) = default;
};

struct RoleModel {
  std::string role;
  std::optional<std::string> model;
  friend bool operator==(const RoleModel&, const RoleModel&) = default;
};

struct InstructionEntry {
  std::string role;
  std::optional<std::string> name;
  std::optional<std::string> digest;
  std::optional<std::string> mechanism;
  friend bool operator==(const InstructionEntry&, const InstructionEntry&) = default;
};

struct PhaseRun {
  std::string phase;
  std::optional<std::string> adapter;
  std::optional<std::string> adapter_version;
  std::optional<std::string> model;
  std::optional<std::string> measured_model;
  friend bool operator==(const PhaseRun&, const PhaseRun&) = default;
};

struct PhaseAttempt {
  std::optional<std::string> phase;
  std::optional<std::uint32_t> iteration;
  std::optional<std::uint32_t> attempt;
  std::optional<std::string> cause;
  friend bool operator==(const PhaseAttempt&, const PhaseAttempt&) = default;
};

struct Conclusion {
  std::optional<std::string> outcome;
  std::optional<std::string> cause;
  friend bool operator==(const Conclusion&, const Conclusion&) = default;
};

struct Attribution {
  std::optional<std::string> adapter;
  std::optional<std::string> adapter_version;
  std::vector<RoleModel> models;
  std::vector<InstructionEntry> instructions;
  std::optional<std::string> profile;
  std::vector<PhaseRun> phases;
  friend bool operator==(const Attribution&, const Attribution&) = default;
};

struct RunFacts {
  std::optional<Attribution> attribution;
  std::optional<std::vector<PhaseAttempt>> attempts;
  std::optional<Conclusion> conclusion;
  std::optional<std::uint32_t> iterations;
  TerminalState state = TerminalState::infrastructure_failure;
  friend bool operator==(const RunFacts&, const RunFacts&) = default;
};

struct Outcome {
  std::vector<std::string> produced;
  std::vector<Finding> findings;
  std::string delivery_key;
  RunFacts facts;
};

struct Degradation {
  std::string id;
  friend bool operator==(const Degradation&, const Degradation&) = default;
};

// The report forms, keys in order (omitted or null as each record says).
void to_json(nlohmann::ordered_json& json, TerminalState state);
void to_json(nlohmann::ordered_json& json, FindingClass finding_class);
void to_json(nlohmann::ordered_json& json, const Finding& finding);
void to_json(nlohmann::ordered_json& json, const RoleModel& model);
void to_json(nlohmann::ordered_json& json, const InstructionEntry& entry);
void to_json(nlohmann::ordered_json& json, const PhaseRun& phase);
void to_json(nlohmann::ordered_json& json, const PhaseAttempt& attempt);
void to_json(nlohmann::ordered_json& json, const Conclusion& conclusion);
void to_json(nlohmann::ordered_json& json, const Attribution& attribution);
void to_json(nlohmann::ordered_json& json, const Degradation& degradation);

class WorkSource {
 public:
  virtual ~WorkSource() = default;
  [[nodiscard]] virtual std::expected<ClaimAnswer, CoreError> claim() = 0;
  [[nodiscard]] virtual std::expected<Lease, CoreError> renew(const std::string& lease_id) = 0;
  [[nodiscard]] virtual std::expected<void, CoreError> release(const std::string& lease_id, ReleaseReason reason) = 0;
  // Takes the outcome over; answers the delivery key.
  [[nodiscard]] virtual std::expected<std::string, CoreError> deliver(const std::string& lease_id, Outcome outcome) = 0;
  [[nodiscard]] virtual std::vector<Degradation> degradations() = 0;
};

}  // namespace mq::worker::port
