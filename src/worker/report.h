// The work report: one durable JSON account per delivery, in the governance root, named after the
// delivery key, written once.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/core_error.h"
#include "worker/port.h"

namespace mq::worker::report {

enum class RecordStatus { read, missing, unreadable, not_read };

struct SpecRecord {
  std::string name;
  std::string digest;
  std::optional<std::string> commit;
  bool from_working_tree = false;
  std::optional<std::string> path;
  std::optional<std::string> repository;
  [[nodiscard]] static SpecRecord of(const port::FrozenSpec& spec);
  friend bool operator==(const SpecRecord&, const SpecRecord&) = default;
};

struct Report {
  std::string task;
  std::string run;
  std::string delivered_at;
  port::TerminalState state = port::TerminalState::infrastructure_failure;
  std::string base;
  std::vector<std::string> produced;
  std::vector<SpecRecord> spec;
  std::vector<port::Finding> findings;
  std::vector<port::Degradation> degradations;
  std::optional<port::Attribution> attribution;
  std::optional<port::Conclusion> conclusion;
  std::optional<std::uint32_t> iterations;
  std::optional<std::vector<port::PhaseAttempt>> attempts;
  RecordStatus record = RecordStatus::not_read;
};

void to_json(nlohmann::ordered_json& json, const SpecRecord& spec);
void to_json(nlohmann::ordered_json& json, const Report& report);

// The folder of the governance root that holds the reports. They are written and left
// uncommitted; publication carries them into git.
inline constexpr std::string_view reports_folder = "work-reports";

// `<folder>/work-reports/<name>.json`
[[nodiscard]] std::filesystem::path path_for(const std::filesystem::path& folder, const std::string& name);

// True when this call wrote the report; false when anything (a folder too) already stood at its
// path, which is then left as it was. The report appears whole or not at all. ioError.
[[nodiscard]] std::expected<bool, CoreError> write_once(const std::filesystem::path& folder, const std::string& name,
                                                        const Report& report);

}  // namespace mq::worker::report
