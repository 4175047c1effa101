// Language packs: the user's languages folder in the engine home (listing, loading, seeding from
// the packs shipped beside the program) and the chosen language's file. No lock guards these
// files; every replacement is a rename of a finished temporary. Any thread may call.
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

namespace mq::languages {

// A pack file as read: {"id", "name", "strings"}; other keys are ignored.
struct RawPack {
  std::optional<std::string> id;
  std::optional<std::string> name;
  // The members of "strings" whose value is a string; a repeated key keeps its last value.
  std::map<std::string, std::string> strings;
};

[[nodiscard]] util::json::Status read_json(util::json::Node node, RawPack& out);

struct LanguageSummary {
  std::string id;
  std::string name;
  bool shipped = false;
  std::optional<std::string> problem;
  friend bool operator==(const LanguageSummary&, const LanguageSummary&) = default;
};

struct LanguagePack {
  std::string id;
  std::string name;
  std::map<std::string, std::string> strings;
};

// {"id", "name", "shipped"[, "problem"]} and {"id", "name", "strings"}.
[[nodiscard]] nlohmann::ordered_json to_json(const LanguageSummary& summary);
[[nodiscard]] nlohmann::ordered_json to_json(const LanguagePack& pack);

// <engine home>/languages and <engine home>/language; noHomeDir without a home.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> languages_dir();
[[nodiscard]] std::expected<std::filesystem::path, CoreError> choice_file();

// The packs of `folder` with what is wrong with each, sorted by id (byte order, stable); an
// unreadable or missing folder lists as empty.
[[nodiscard]] std::vector<LanguageSummary> list_in(const std::filesystem::path& folder,
                                                   const std::vector<std::string>& shipped_ids);

// The pack `<folder>/<id>.json`. languageNotFound when it cannot be read (also for an id that
// cannot name a file in the folder, such as "../x"); languageInvalid when it is no pack or has
// no name.
[[nodiscard]] std::expected<LanguagePack, CoreError> load_from(const std::filesystem::path& folder,
                                                               const std::string& id);

// The chosen id, trimmed; none when the file is missing, unreadable or blank.
[[nodiscard]] std::optional<std::string> chosen_at(const std::filesystem::path& path);
// Stores `id` unchanged (no quotes, no newline) by atomic replace, creating the folder.
[[nodiscard]] std::expected<void, CoreError> choose_at(const std::filesystem::path& path,
                                                       const std::string& id);

// Copies the shipped packs that `user` lacks (anything of that name counts as present) with
// their permission bits; the copied ids in ascending byte order. The first failure ends the
// seeding with ioError; what was copied before stays.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> seed_into(
    const std::filesystem::path& shipped, const std::filesystem::path& user);

// The stems of the ".json" entries of `folder`, ascending; none when it cannot be read.
[[nodiscard]] std::vector<std::string> shipped_ids(const std::filesystem::path& folder);

// The shipped packs: `<resource folder>/languages` when it is a folder, else the source tree's
// `languages` folder (development runs), else none.
[[nodiscard]] std::optional<std::filesystem::path> shipped_languages_dir(
    const std::filesystem::path& resource_dir);

}  // namespace mq::languages
