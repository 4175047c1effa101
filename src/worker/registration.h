// Registering the global specifications of a pushed commit on the coordination server: find the
// server's record by identifier, compare fingerprints with the version in force, post a new
// version (by reference: commit, fingerprint, criteria) only when they differ. Never creates a
// specification. Called from the publication thread only; keeps no state between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/core_error.h"
#include "worker/transport.h"

namespace mq::worker::ombrisk_client {

// The publication's transport behaves exactly as the worker's.
using Http = ombrisk::Http;

struct SpecToRegister {
  std::string id;  // SPEC-GLOBAL-012
  std::string commit;
  std::string body_hash;
  std::vector<std::pair<std::string, std::string>> criteria;
  friend bool operator==(const SpecToRegister&, const SpecToRegister&) = default;
};

struct Registered {
  std::uint64_t number = 0;
  friend bool operator==(const Registered&, const Registered&) = default;
};
struct Unchanged {
  friend bool operator==(const Unchanged&, const Unchanged&) = default;
};
struct NotOnServer {
  friend bool operator==(const NotOnServer&, const NotOnServer&) = default;
};
struct Conflict {
  std::uint64_t version = 0;
  friend bool operator==(const Conflict&, const Conflict&) = default;
};
using Registration = std::variant<Registered, Unchanged, NotOnServer, Conflict>;

// The member when it is a non-negative integer.
[[nodiscard]] std::optional<std::uint64_t> number_at(const nlohmann::json& value, const char* key);

class Client {
 public:
  explicit Client(std::shared_ptr<ombrisk::Transport> transport) : m_transport(std::move(transport)) {}
  // ioError: the transport's own, an unexpected status, an answer that does not parse, a
  // listing cursor or server id that cannot travel in a URL as it is.
  [[nodiscard]] std::expected<Registration, CoreError> register_spec(const SpecToRegister& spec) const;

 private:
  // The server's id of the specification, or none when the listing does not hold it.
  [[nodiscard]] std::expected<std::optional<std::string>, CoreError> find(const std::string& title) const;
  std::shared_ptr<ombrisk::Transport> m_transport;
};

}  // namespace mq::worker::ombrisk_client
