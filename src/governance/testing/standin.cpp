// The `quillaret` stand-in's environment for tests.
#include "governance/testing/standin.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mq::governance::testing {

namespace fs = std::filesystem;

EngineStandIn::EngineStandIn(Presence presence) {
  if (const char* path = std::getenv("PATH")) m_saved_path = path;
  const std::string rest = m_saved_path.value_or("/usr/bin:/bin");
  // Without the engine: a PATH that still finds python and git but no quillaret.
  const std::string path = presence == Presence::present
                               ? std::string(MQ_SOURCE_DIR) + "/tests/standins:" + rest
                               : std::string("/usr/local/bin:/usr/bin:/bin");
  ::setenv("PATH", path.c_str(), 1);
  fs::create_directories(m_dir.path() / "scenario");
  ::setenv("MQ_QUILLARET_SCENARIO", (m_dir.path() / "scenario").c_str(), 1);
  ::setenv("MQ_QUILLARET_LOG", (m_dir.path() / "calls.jsonl").c_str(), 1);
}

EngineStandIn::~EngineStandIn() {
  // A PATH that was unset before is unset again, not left empty.
  if (m_saved_path) ::setenv("PATH", m_saved_path->c_str(), 1);
  else ::unsetenv("PATH");
  ::unsetenv("MQ_QUILLARET_SCENARIO");
  ::unsetenv("MQ_QUILLARET_LOG");
}

void EngineStandIn::scenario(const std::string& name, const std::string& file, const std::string& content) {
  // scenario("model", "exit", "3") writes 3 to scenario/model.exit. For "hang" the given content
  // is ignored and the release path is written.
  git::testing::write_file(m_dir.path() / "scenario" / (name + "." + file),
                           file == "hang" ? release_path().string() : content);
}

void EngineStandIn::clear_scenario() {
  fs::remove_all(m_dir.path() / "scenario");
  fs::create_directories(m_dir.path() / "scenario");
}

void EngineStandIn::release() const { git::testing::write_file(release_path(), ""); }

std::vector<std::string> EngineStandIn::calls() const {
  std::vector<std::string> out;
  // Before the first call there is no log; the stream then fails to open and the list stays empty.
  std::ifstream in(m_dir.path() / "calls.jsonl");
  for (std::string line; std::getline(in, line);) {
    auto record = nlohmann::json::parse(line);
    std::string call;
    for (const auto& arg : record["argv"]) {
      if (!call.empty()) call += ' ';
      call += arg.get<std::string>();
    }
    out.push_back(call);
  }
  return out;
}

std::vector<std::string> EngineStandIn::calls_of(const std::string& name) const {
  std::vector<std::string> out;
  for (auto& call : calls()) {
    // The added space keeps "model" from matching a longer name such as "models".
    if (call == name || call.starts_with(name + " ")) out.push_back(call);
  }
  return out;
}

void write_state(const fs::path& root, const std::string& json) {
  fs::create_directories(root / "model");
  git::testing::write_file(root / "model" / "state.json", json);
}

std::string error_detail(const CoreError& error) { return error.data().value("0", error.to_string()); }

}  // namespace mq::governance::testing
