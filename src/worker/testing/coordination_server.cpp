// The stand-in coordination server, started and stopped for one test.
#include "worker/testing/coordination_server.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/testing/patience.h"
#include "worker/transport.h"

extern char** environ;

namespace mq::worker::testing {
namespace {

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Writes the seed, starts the script and waits until it has written its port to a file. A failure
// is recorded as a test failure, not thrown, so the test body still runs, with port 0.
CoordinationServer::CoordinationServer(const std::filesystem::path& folder, const nlohmann::json& seed)
    : m_log(folder / "server-log.jsonl") {
  std::filesystem::create_directories(folder);
  const auto seed_file = folder / "server-seed.json";
  const auto port_file = folder / "server-port";
  // The temporary stream closes at the end of this statement, so the seed is complete on disk
  // before the server starts.
  std::ofstream(seed_file) << seed.dump();
  const std::string script = std::string(MQ_SOURCE_DIR) + "/tests/standins/coordination-server";
  std::vector<std::string> args{"python3", script, "--state", seed_file.string(), "--log", m_log.string(), "--port-file",
                                port_file.string()};
  // The pointers lead into the strings of args, which must stay unchanged until the spawn. The
  // closing null marks the end of the list.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Silences the server's standard output; its error output still reaches the test's.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself instead of setting errno.
  if (spawned != 0) {
    ADD_FAILURE() << "the stand-in server could not be started";
    m_pid = -1;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + lib::testing::kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(port_file)) {
      m_port = std::stoi(slurp(port_file));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the stand-in server did not report its port";
}

CoordinationServer::~CoordinationServer() {
  // Also a guard for kill, where 0 or a negative number would address a group of processes instead
  // of one.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  // Waiting collects the child, so that no zombie stays behind and the server is gone before its
  // folder is removed.
  int status = 0;
  ::waitpid(m_pid, &status, 0);
}

// Reads the log afresh at each call, one JSON object per line, so the result is a snapshot of the
// requests so far.
std::vector<nlohmann::json> CoordinationServer::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(m_log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

std::vector<nlohmann::json> CoordinationServer::requests_to(const std::string& prefix) const {
  std::vector<nlohmann::json> out;
  for (auto& request : requests()) {
    if (request["path"].get<std::string>().starts_with(prefix)) out.push_back(std::move(request));
  }
  return out;
}

// Uses the worker's own HTTP transport with the credential "control". On failure the test is
// marked as failed and the caller gets a JSON null.
nlohmann::json CoordinationServer::control(const std::string& what, const nlohmann::json& body) const {
  ombrisk::Http http(url(), "control");
  auto answer = http.send(ombrisk::Request{.method = "POST", .path = "/_control/" + what, .body = body.dump()});
  if (!answer || answer->status != 200) {
    ADD_FAILURE() << "the stand-in server did not take the control request " << what;
    return nullptr;
  }
  return nlohmann::json::parse(answer->text);
}

void CoordinationServer::fault(const std::string& route, const std::string& mode, int times) const {
  nlohmann::json entry{{"mode", mode}};
  // A negative count leaves the key out, which is how a lasting fault is asked for.
  if (times >= 0) entry["times"] = times;
  (void)control("faults", {{route, entry}});
}

// Compares the name with its case and takes the first match. An absent header and an empty one
// give the same answer.
std::string header_of(const nlohmann::json& request, const std::string& name) {
  for (const auto& pair : request["headers"]) {
    if (pair[0].get<std::string>() == name) return pair[1].get<std::string>();
  }
  return "";
}

// A header sent twice appears twice.
std::vector<std::string> header_names(const nlohmann::json& request) {
  std::vector<std::string> out;
  for (const auto& pair : request["headers"]) out.push_back(pair[0].get<std::string>());
  return out;
}

}  // namespace mq::worker::testing
