// The work source of a governance root whose work lives in git: leases are local lease files, the
// declared specification is frozen from the root's git history, role instructions are asked of
// the governance engine, and a delivered run is written as a report under the root.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/core_error.h"
#include "util/process.h"
#include "worker/port.h"
#include "worker/report.h"

namespace mq::worker::git {

// The chain's work.
struct Work {
  std::string task;
  std::string statement;
  std::filesystem::path worktree;
  std::optional<std::string> spec;  // relative to the governance root
};

// The role-instruction question: the engine's document for a role, or none.
using Ask = std::function<std::optional<std::string>(const std::filesystem::path& root, const std::string& role)>;

// `quillaret skills --for <role> -d <root>`, standard input closed.
[[nodiscard]] util::process::Command skills_command(const std::filesystem::path& root, const std::string& role);
[[nodiscard]] std::optional<std::string> ask_the_engine(const std::filesystem::path& root, const std::string& role);
// The same within the answer limit (10 s), warning when the engine refuses or does not answer.
[[nodiscard]] std::optional<std::string> ask_the_engine_within(const std::filesystem::path& root, const std::string& role);
[[nodiscard]] std::chrono::milliseconds& engine_limit();
// Both roles answered (an empty answer counts) within `limit`; the asking thread is never joined.
[[nodiscard]] bool serves_role_instructions(const std::filesystem::path& root, Ask ask, std::chrono::milliseconds limit);

// The member when it is a text that is not empty.
[[nodiscard]] std::optional<std::string> string_at(const nlohmann::json& value, const char* key);

class GitWorkSource final : public port::WorkSource {
 public:
  // noHomeDir.
  [[nodiscard]] static std::expected<std::shared_ptr<GitWorkSource>, CoreError> with_default_home(
      std::filesystem::path governance, std::filesystem::path repository, Work work);
  GitWorkSource(std::filesystem::path governance, std::filesystem::path repository, std::filesystem::path lease_folder,
                Work work);

  [[nodiscard]] static std::optional<std::string> head(const std::filesystem::path& dir);
  // The task's specification now: from the root's HEAD, else from its working tree, else none.
  [[nodiscard]] std::vector<port::FrozenSpec> freeze() const;

  [[nodiscard]] std::expected<port::ClaimAnswer, CoreError> claim() override;
  [[nodiscard]] std::expected<port::Lease, CoreError> renew(const std::string& lease_id) override;
  [[nodiscard]] std::expected<void, CoreError> release(const std::string& lease_id, port::ReleaseReason reason) override;
  [[nodiscard]] std::expected<std::string, CoreError> deliver(const std::string& lease_id, port::Outcome outcome) override;
  [[nodiscard]] std::vector<port::Degradation> degradations() override;

  // Replaces the engine question (tests).
  void set_ask(Ask ask) { m_ask = std::move(ask); }
  // Whether the last delivery wrote its report (false when one was already there).
  [[nodiscard]] bool last_report_written() const { return m_report_written->load(); }

 private:
  std::filesystem::path m_governance;
  std::filesystem::path m_repository;
  std::filesystem::path m_lease_folder;
  Work m_work;
  Ask m_ask;
  std::shared_ptr<std::atomic<bool>> m_instructions_served;
  std::shared_ptr<std::atomic<bool>> m_report_written;
};

// The findings of the outcome, then those of every verdict.json under the worktree's run record.
[[nodiscard]] std::vector<port::Finding> findings_of(const std::vector<port::Finding>& given,
                                                     const std::filesystem::path& worktree);

// The facts the outcome lacks, read from the run record's record.json, and how the record was read.
struct Transcribed {
  port::RunFacts facts;
  report::RecordStatus record = report::RecordStatus::missing;
};
[[nodiscard]] Transcribed transcribe_record(port::RunFacts facts, const std::filesystem::path& worktree);

}  // namespace mq::worker::git
