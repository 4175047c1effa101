// The topology of a project: where its work lives, declared by one top-level `residence: …` line
// of `topology.yaml` in its governance root. The file is read line by line, never as YAML, so a
// rewrite keeps every other line byte for byte (only line endings may change).
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "projects/residence.h"
#include "util/core_error.h"

namespace mq::projects::topology {

using Path = std::filesystem::path;

using worker::select::Residence;

// Whether the file declares a residence ("declared") or nothing does ("default").
enum class Origin { declared, by_default };

struct ProjectTopology {
  std::string governance_root;  // empty when the project has none
  std::string path;             // `<governance root>/topology.yaml`, empty without a root
  bool present = false;
  std::optional<Residence> residence = Residence::github;  // none when the declared value is neither
  Origin origin = Origin::by_default;
  std::optional<std::string> declared;  // the value as written, whatever it is
};

struct TopologyWritten {
  ProjectTopology topology;
  bool created = false;
};

[[nodiscard]] nlohmann::ordered_json to_json(const ProjectTopology& topology);
[[nodiscard]] nlohmann::ordered_json to_json(const TopologyWritten& written);

// The answer for a project without a governance root.
[[nodiscard]] ProjectTopology none();

// The top-level residence lines of `text` with their values, in file order; indexes count lines
// split at each line feed (a carriage return before it belongs to the ending; no empty last line
// after a final line feed).
[[nodiscard]] std::vector<std::pair<std::size_t, std::string>> top_level_lines(std::string_view text);

// The project folder, then each outside folder (absolute as stored, relative joined to the
// folder). projectMissing without a state; the declaration's errors.
[[nodiscard]] std::expected<std::vector<Path>, CoreError> candidates_of(const std::string& project_id);

// The first candidate that is a folder and that `governed` says is governed; its errors are
// returned at once.
template <class Governed>
[[nodiscard]] std::expected<std::optional<Path>, CoreError> governance_root_in(const std::vector<Path>& candidates,
                                                                              Governed&& governed) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (!std::filesystem::is_directory(candidate, error)) continue;
    auto answer = governed(candidate);
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (*answer) return std::optional<Path>(candidate);
  }
  return std::optional<Path>();
}

// The topology declared in the root's file (a missing file is the default). topologyUnwritable
// when an existing file cannot be read as UTF-8 text.
[[nodiscard]] std::expected<ProjectTopology, CoreError> read_at(const Path& governance_root);

// Rewrites (or adds) the one top-level residence line in one atomic replace and reads the file
// back. topologyAmbiguous (file untouched) for two or more such lines; topologyUnwritable when
// reading or writing fails.
[[nodiscard]] std::expected<TopologyWritten, CoreError> write_at(const Path& governance_root, Residence residence);

}  // namespace mq::projects::topology
