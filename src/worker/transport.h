// The seam to the coordination server: one blocking HTTP exchange per call, every status an
// answer; the worker's texts for unexpected statuses; and the fingerprint of a specification
// (SHA-256 of a canonical JSON text of its body and criteria).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/core_error.h"

namespace mq::worker::ombrisk {

struct Request {
  std::string method;  // GET, POST or PUT
  std::string path;    // begins with "/", appended to the address unchanged
  std::optional<std::string> body;
  std::optional<std::string> idempotency_key;
};

struct Answer {
  std::uint16_t status = 0;
  std::string text;  // empty when the body was over 10 MiB or not UTF-8
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Any thread, several at once. ioError carrying only the HTTP client's own description.
  [[nodiscard]] virtual std::expected<Answer, CoreError> send(const Request& request) = 0;
};

// How long one exchange may take, from connecting to the end of the answer (tests shorten it).
[[nodiscard]] std::chrono::milliseconds& exchange_limit();

// Whether a bearer token may travel to this address: https, or plain http to this machine.
// The reason it may not, else nothing.
[[nodiscard]] std::optional<std::string> token_refusal(const std::string& base);

// libcurl, one easy handle per call over a connection cache shared by the calls of one transport.
class Http final : public Transport {
 public:
  Http(std::string base, std::string token);
  ~Http() override;
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;
  [[nodiscard]] std::expected<Answer, CoreError> send(const Request& request) override;
  [[nodiscard]] const std::string& base() const { return m_base; }

 private:
  struct Shared;
  std::string m_base;
  std::string m_token;
  std::unique_ptr<Shared> m_shared;
};

// Success when the status is accepted, else the worker's text for it (ioError).
[[nodiscard]] std::expected<void, CoreError> expect(std::uint16_t status, const std::vector<std::uint16_t>& accepted);

[[nodiscard]] std::string sha256_hex(std::string_view bytes);
void canonical_string(std::string_view text, std::string& out);
[[nodiscard]] std::string canonical_pair(std::string_view body,
                                         const std::vector<std::pair<std::string, std::string>>& criteria);

}  // namespace mq::worker::ombrisk

namespace mq::worker::ombrisk_client {

[[nodiscard]] std::string fingerprint_of(std::string_view body,
                                         const std::vector<std::pair<std::string, std::string>>& criteria);

}  // namespace mq::worker::ombrisk_client
