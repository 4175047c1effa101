// The engine record of a thread: which `quillaret` its agent session's environment resolves,
// taken at every session spawn and read by the task close and the window. One file per thread,
// `<application home>/engines/<thread id>.json`, always replaced whole.
#pragma once

#include "util/core_error.h"
#include "util/json_read.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mq::governance::engines {

enum class PathSource { profile, inherited };
enum class Outcome { resolved, unresolved };

struct Environment {
  std::string profile;
  PathSource path_source = PathSource::inherited;
  friend bool operator==(const Environment&, const Environment&) = default;
};

struct EngineRecord {
  std::string thread_id;
  std::string resolved_at;
  Environment environment;
  Outcome outcome = Outcome::unresolved;
  std::optional<std::string> path;
  std::optional<std::string> version;
  std::optional<std::string> searched;
  friend bool operator==(const EngineRecord&, const EngineRecord&) = default;
};

// The variables a session sets over the environment it inherits, in the order they are set.
using SessionVariables = std::vector<std::pair<std::string, std::string>>;

// Every key in order, absent values as null.
[[nodiscard]] nlohmann::ordered_json to_json(const EngineRecord& record);
// The file form: pretty, two spaces per level, no final newline.
[[nodiscard]] std::string file_form(const EngineRecord& record);

// Reads a record in any JSON layout: required threadId, resolvedAt, environment {profile,
// pathSource} and outcome; path, version, searched null or absent; unknown keys skipped.
[[nodiscard]] util::json::Result<EngineRecord> parse(std::string_view text);
[[nodiscard]] util::json::Status read_json(util::json::Node node, EngineRecord& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, Environment& out);

// Writes `<folder>/<threadId>.json` (the folder created as needed) through a temporary unique to
// this writer, so overlapping writers of one thread leave one whole record. A thread id that
// cannot name a file is refused with ioError. Yields the written path.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> write_in(const std::filesystem::path& folder,
                                                                       const EngineRecord& record);
// `<folder>/<thread id>.json`: absent when the file does not exist; ioError when it cannot be
// read, or "the engine record at {path} could not be read: {error}" when it is not a record.
[[nodiscard]] std::expected<std::optional<EngineRecord>, CoreError> read_in(const std::filesystem::path& folder,
                                                                            std::string_view thread_id);

// The same in `<application home>/engines` (noHomeDir without a home).
[[nodiscard]] std::expected<std::filesystem::path, CoreError> write(const EngineRecord& record);
[[nodiscard]] std::expected<std::optional<EngineRecord>, CoreError> read(std::string_view thread_id);

// The window's question: threadNotFound unless a readable thread record has exactly this id
// (whatever record file exists), else `read`.
[[nodiscard]] std::expected<std::optional<EngineRecord>, CoreError> thread_engine(std::string_view thread_id);

}  // namespace mq::governance::engines
