// The work source of a governance root whose work lives on the coordination server: the server
// picks the task and arbitrates the claim; a local lease file keeps this machine from claiming
// twice for the same repository; findings and the result go back over HTTP.
//
// Every operation may be called from several threads at once (chain start, renewal thread, chain
// finish); the lease file is the only local state they share, and each request blocks its caller
// at most the transport's limit.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/core_error.h"
#include "worker/lease.h"
#include "worker/port.h"
#include "worker/transport.h"

namespace mq::worker::ombrisk {

// Where the server is and how this worker introduces itself to it.
struct Server {
  std::string address;
  std::string credential;
  std::vector<std::string> domains;
};

using Criteria = std::vector<std::pair<std::string, std::string>>;

// The member when it is a text that is not empty, else the empty text (a value that is not an
// object too).
[[nodiscard]] std::string string_at(const nlohmann::json& value, const char* key);

// Ids the server hands out end up in URLs, headers and file names (the delivery key names the
// report): only 1 to 128 characters of [A-Za-z0-9._:-], not beginning with "." or "-", are used.
[[nodiscard]] bool usable_id(std::string_view id);
// A commit git may be handed as an argument: 4 to 64 hexadecimal digits.
[[nodiscard]] bool usable_commit(std::string_view commit);
// A path inside a repository: relative, no ".." component, no control character.
[[nodiscard]] bool usable_path(std::string_view path);

class OmbriskWorkSource final : public port::WorkSource {
 public:
  // noHomeDir.
  [[nodiscard]] static std::expected<std::shared_ptr<OmbriskWorkSource>, CoreError> with_default_home(
      Server server, std::filesystem::path governance, std::filesystem::path repository, std::filesystem::path worktree);
  OmbriskWorkSource(std::string worker_id, std::vector<std::string> domains, std::filesystem::path governance,
                    std::filesystem::path repository, std::filesystem::path lease_folder, std::filesystem::path worktree,
                    std::shared_ptr<Transport> transport);

  [[nodiscard]] static bool base_is_here(const std::filesystem::path& repository, const std::string& commit);
  // The body at `<commit>:<path>` of the governance clone, fetching the commit once when missing.
  [[nodiscard]] static std::expected<std::string, CoreError> body_from_git(const std::filesystem::path& governance,
                                                                          const lease::SpecRef& reference);
  [[nodiscard]] static std::string statement_of(std::string_view body, const Criteria& criteria);
  [[nodiscard]] std::expected<void, CoreError> release_remote(const std::string& claim_id,
                                                              const std::string& delivery_key) const;

  [[nodiscard]] std::expected<port::ClaimAnswer, CoreError> claim() override;
  [[nodiscard]] std::expected<port::Lease, CoreError> renew(const std::string& lease_id) override;
  [[nodiscard]] std::expected<void, CoreError> release(const std::string& lease_id, port::ReleaseReason reason) override;
  [[nodiscard]] std::expected<std::string, CoreError> deliver(const std::string& lease_id, port::Outcome outcome) override;
  [[nodiscard]] std::vector<port::Degradation> degradations() override;

  // Whether the last delivery wrote its report newly (false when one was there or it failed).
  [[nodiscard]] bool last_report_written() const { return m_report_written->load(); }
  [[nodiscard]] const std::string& worker_id() const { return m_worker_id; }

 private:
  [[nodiscard]] std::expected<port::ClaimAnswer, CoreError> take(const nlohmann::json& reply);
  [[nodiscard]] std::string domains_body() const;

  std::string m_worker_id;
  std::vector<std::string> m_domains;
  std::filesystem::path m_governance;
  std::filesystem::path m_repository;
  std::filesystem::path m_lease_folder;
  std::filesystem::path m_worktree;
  std::shared_ptr<Transport> m_transport;
  std::shared_ptr<std::atomic<bool>> m_report_written;
};

}  // namespace mq::worker::ombrisk
