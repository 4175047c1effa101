// Creating a project together with its governance: the engine starts a governance repository
// from a requirements document, or adopts a repository first cloned from an address; the
// governance repository the engine made becomes the project folder, named as its model says.
//
// Engine and git runs block the calling task with no time-out; no lock is held while they run.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "projects/project.h"
#include "projects/registry.h"
#include "util/core_error.h"

namespace mq::projects::creation {

// Set while a creation from a name runs; two such creations never overlap.
inline std::atomic<bool> in_flight{false};

// Trims the name (emptyName when blank; ioError when it could not name a folder), runs the
// engine's init in `root`, reads the model of `<root>/<name>-engineering` and creates the project
// there under the model's project name. initFailed when the engine fails (what it wrote stays);
// engineFailed when the model names no project; createInFlight while another one runs.
[[nodiscard]] std::expected<Project, CoreError> bootstrap(ProjectRegistry& registry, const std::string& name,
                                                         const std::string& foundational,
                                                         const std::filesystem::path& root,
                                                         const std::vector<std::string>& threads);

// Holds a creation's in-flight flag and lets go of it on every path.
class InFlight {
 public:
  // createInFlight when the flag is set already (it then stays the running creation's).
  [[nodiscard]] static std::expected<InFlight, CoreError> take(std::atomic<bool>& flag);
  InFlight(InFlight&& other) noexcept : m_flag(other.m_flag) { other.m_flag = nullptr; }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  InFlight& operator=(InFlight&&) = delete;
  ~InFlight() {
    if (m_flag != nullptr) m_flag->store(false);
  }

 private:
  explicit InFlight(std::atomic<bool>& flag) : m_flag(&flag) {}
  std::atomic<bool>* m_flag;
};

// The project name the engine's model of `governance_root` declares; engineFailed when it has no
// model or names none ("no name is ever made up").
[[nodiscard]] std::expected<std::string, CoreError> model_project_name(const std::filesystem::path& governance_root);

// The refusal of a model without a project name.
[[nodiscard]] CoreError nameless(const std::filesystem::path& governance_root);

}  // namespace mq::projects::creation
