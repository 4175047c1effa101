// The project declaration `.morvaquentis/project.json`: what a project is and what may travel with
// its folder to other machines; its reading, writing, and the path forms with which the system
// decides whether two paths name one place.
//
// Nothing here holds a lock or state beyond the temporary-name counter; callers that read, change
// and write a declaration serialize that themselves (the project registry's lifecycle lock). Any
// thread may call.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/core_error.h"
#include "util/json.h"

namespace mq::projects::store {

using Path = std::filesystem::path;

// An outside folder of the project: relative to the project folder with '/' separators when it
// lies inside it, else absolute and canonical.
struct DeclaredExternal {
  std::string path;
  // The element's other keys; object values keep their members in key order.
  std::map<std::string, nlohmann::json> extra;
  friend bool operator==(const DeclaredExternal&, const DeclaredExternal&) = default;
};

struct Declared {
  std::string id;
  std::string name;
  std::string description;
  std::vector<DeclaredExternal> externals;
  std::optional<std::string> agent_profile_id;
  std::optional<std::string> source_repository;
  std::optional<std::string> trunk;
  std::optional<bool> auto_propose;
  // Keys another version wrote or a person added, written back after the known ones in key order.
  std::map<std::string, nlohmann::json> extra;
  friend bool operator==(const Declared&, const Declared&) = default;
};

// Strict readers: known keys once, with their types; null only for the four optional keys.
[[nodiscard]] util::json::Status read_json(util::json::Node node, DeclaredExternal& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, Declared& out);
// The file's key order: id, name, description, externals, the optional keys that have a value,
// then the kept keys.
[[nodiscard]] nlohmann::ordered_json to_json(const DeclaredExternal& external);
[[nodiscard]] nlohmann::ordered_json to_json(const Declared& declared);

// True when `path` is a folder (links followed); false when it cannot be examined.
[[nodiscard]] bool is_folder(const Path& path);

// `<root>/.morvaquentis/project.json`.
[[nodiscard]] Path declaration_path(const Path& root);

// True when the declaration file exists and is a regular file (links followed); not read.
[[nodiscard]] bool is_project(const Path& root);

// The declaration of `root`. Fails with rootMissing when `root` is not a folder, notAProject when
// the file does not exist, ioError when it cannot be read as UTF-8 text, and projectUnreadable
// (the file's path and the reader's message) when it is not a declaration or its id cannot name a
// file of this installation; the file is never changed by a read.
[[nodiscard]] std::expected<Declared, CoreError> read(const Path& root);

// Writes the declaration in one atomic replace (temporary ".project.<pid>.<n>.tmp" beside it),
// creating `.morvaquentis` as needed. ioError at any step; the old file stays on failure.
[[nodiscard]] std::expected<void, CoreError> write(const Path& root, const Declared& declared);

// The canonical absolute path when the system can give one (links resolved); otherwise the path
// normalised by hand: "." dropped, each ".." removes the component before it, a ".." with nothing
// to remove (or only a root, or another "..") kept. Never fails.
[[nodiscard]] Path canonical(const Path& path);

// Whether `path` lies strictly inside `base` (both canonical, compared component by component),
// and then the rest as text with '/' separators; none otherwise, also for `base` itself.
[[nodiscard]] std::optional<std::string> relative_inside(const Path& base, const Path& path);

// The stored form of an outside folder of the project at `root`.
[[nodiscard]] std::string normalize_external(const Path& root, const Path& path);

// The text of a path as shown to people and stored in records.
[[nodiscard]] std::string display(const Path& path);

}  // namespace mq::projects::store
