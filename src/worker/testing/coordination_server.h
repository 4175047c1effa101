// Test fixture: the stand-in coordination server (tests/standins/coordination-server) on a free
// local port, its request log, and its control requests (faults, clock, state).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

namespace mq::worker::testing {

class CoordinationServer {
 public:
  // Starts the server seeded with `seed` (written to a file in `folder`); fails the test when it
  // does not come up.
  CoordinationServer(const std::filesystem::path& folder, const nlohmann::json& seed);
  ~CoordinationServer();
  CoordinationServer(const CoordinationServer&) = delete;
  CoordinationServer& operator=(const CoordinationServer&) = delete;

  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  // Every logged request: {"method", "path", "headers": [[name, value]...], "body"}.
  [[nodiscard]] std::vector<nlohmann::json> requests() const;
  // Requests whose path begins with `prefix`.
  [[nodiscard]] std::vector<nlohmann::json> requests_to(const std::string& prefix) const;
  // POST /_control/<what> with `body`; answers the server's view of its state.
  nlohmann::json control(const std::string& what, const nlohmann::json& body = nlohmann::json::object()) const;
  // Starts afresh from `seed`, as a new server would (the log is emptied too).
  void reset(const nlohmann::json& seed) const { (void)control("reset", seed); }
  // A fault for one route: `mode` as the README lists, `times` requests (negative: always).
  void fault(const std::string& route, const std::string& mode, int times = 1) const;

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::filesystem::path m_log;
};

// The value of a logged request's header, or empty.
[[nodiscard]] std::string header_of(const nlohmann::json& request, const std::string& name);
// The names of a logged request's headers, in the order they were sent.
[[nodiscard]] std::vector<std::string> header_names(const nlohmann::json& request);

}  // namespace mq::worker::testing
