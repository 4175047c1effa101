// Where a governance root's work lives, as the worker picks its work source.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "projects/residence.h"
#include "util/core_error.h"
#include "worker/port.h"

namespace mq::worker::select {

// The residence `<root>/topology.yaml` declares: github when the file or the declaration is
// missing. ioError when the file cannot be read or declares another value.
[[nodiscard]] std::expected<Residence, CoreError> residence_of(const std::filesystem::path& root);

// The work source the rest of the system holds: forwards every operation to one shared source,
// fixed when it is made. Copies share that source.
class Source final : public port::WorkSource {
 public:
  explicit Source(std::shared_ptr<port::WorkSource> inner) : m_inner(std::move(inner)) {}
  [[nodiscard]] std::expected<port::ClaimAnswer, CoreError> claim() override { return m_inner->claim(); }
  [[nodiscard]] std::expected<port::Lease, CoreError> renew(const std::string& lease_id) override {
    return m_inner->renew(lease_id);
  }
  [[nodiscard]] std::expected<void, CoreError> release(const std::string& lease_id, port::ReleaseReason reason) override {
    return m_inner->release(lease_id, reason);
  }
  [[nodiscard]] std::expected<std::string, CoreError> deliver(const std::string& lease_id, port::Outcome outcome) override {
    return m_inner->deliver(lease_id, std::move(outcome));
  }
  [[nodiscard]] std::vector<port::Degradation> degradations() override { return m_inner->degradations(); }

 private:
  std::shared_ptr<port::WorkSource> m_inner;
};

}  // namespace mq::worker::select
