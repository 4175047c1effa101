// Language packs: reading, listing, loading, the choice file, seeding and the shipped folder.
#include "languages/languages.h"

#include <sys/stat.h>

#include <algorithm>

#include "paths/paths.h"
#include "util/file_id.h"
#include "util/fs.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::languages {
namespace json = util::json;
namespace {

// Works on language packs, which are JSON files whose name without the extension serves as the id.
// Both list_in and load_from parse a file into a RawPack, but list_in reports a broken pack as an
// entry with a problem while load_from returns an error. seed_into copies shipped packs into the
// user's folder, and choose_at and chosen_at write and read the chosen id. These functions take
// their paths as arguments; languages_dir and choice_file supply the ones under the quillaret
// home.
std::string lossy(const std::filesystem::path& path) { return util::utf8::decode_lossy(path.native()); }

bool is_pack_name(const std::filesystem::path& path) { return path.extension() == ".json"; }

// The error is plain text because list_in shows it as the pack's problem; load_from and chosen_at
// drop it.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  auto bytes = util::fs::read_file(path);
  if (!bytes) return std::unexpected(bytes.error().description());
  if (!util::utf8::is_valid(*bytes)) return std::unexpected("stream did not contain valid UTF-8");
  return std::move(*bytes);
}

// The error-code overload makes a missing or unreachable path answer false instead of throwing.
bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

// The name is optional here so that the callers can report its absence in their own words.
json::Status read_json(json::Node node, RawPack& out) {
  return json::ObjectReader(node, "struct RawPack")
      .optional("id", out.id)
      .optional("name", out.name)
      .optional_with("strings",
                     [&out](json::Node strings) -> json::Status {
                       const json::Object* members = strings.value().if_object();
                       if (members == nullptr) return std::unexpected(json::invalid_type(strings, "a map"));
                       for (const json::Member& member : *members) {
                         // An entry whose value is not text is passed over and does not fail the
                         // pack: {"a":"x","b":3} yields only a.
                         if (const std::string* text = member.value.if_string()) {
                           out.strings.insert_or_assign(member.key, *text);
                         }
                       }
                       return {};
                     })
      .read();
}

nlohmann::ordered_json to_json(const LanguageSummary& s) {
  nlohmann::ordered_json out = {{"id", s.id}, {"name", s.name}, {"shipped", s.shipped}};
  // The key is left out when there is no problem, so its presence alone marks a broken pack.
  if (s.problem) out["problem"] = *s.problem;
  return out;
}

nlohmann::ordered_json to_json(const LanguagePack& pack) {
  // Started as an explicit object, since a default value would be written as null for a pack
  // without strings.
  nlohmann::ordered_json strings = nlohmann::ordered_json::object();
  for (const auto& [key, text] : pack.strings) strings[key] = text;
  return {{"id", pack.id}, {"name", pack.name}, {"strings", std::move(strings)}};
}

std::expected<std::filesystem::path, CoreError> languages_dir() {
  auto home = paths::quillaret_home();
  if (!home) return std::unexpected(std::move(home.error()));
  return *home / "languages";
}

std::expected<std::filesystem::path, CoreError> choice_file() {
  auto home = paths::quillaret_home();
  if (!home) return std::unexpected(std::move(home.error()));
  return *home / "language";
}

// A folder that is missing or cannot be opened gives an empty list, not an error.
std::vector<LanguageSummary> list_in(const std::filesystem::path& folder,
                                     const std::vector<std::string>& shipped_ids) {
  std::vector<LanguageSummary> summaries;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return summaries;
  // increment with an error code does not throw; if the listing fails midway, the packs found so
  // far are kept.
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::filesystem::path& path = it->path();
    if (!is_pack_name(path)) continue;
    LanguageSummary summary;
    const std::string file_id = lossy(path.stem());
    // The file's name stands in as id until the pack has been read, so a broken one can still be
    // identified in the list.
    summary.id = file_id;
    // Decided by the file's name, before the pack's own id can replace it below.
    summary.shipped = std::find(shipped_ids.begin(), shipped_ids.end(), file_id) != shipped_ids.end();
    auto text = read_text(path);
    if (!text) {
      summary.problem = std::move(text.error());
    } else if (auto pack = json::read_text<RawPack>(*text); !pack) {
      summary.problem = pack.error().text();
    } else if (!pack->name) {
      summary.problem = "the pack declares no name";
    } else {
      if (pack->id) summary.id = *pack->id;
      summary.name = *pack->name;
    }
    summaries.push_back(std::move(summary));
  }
  // Directory order is unspecified, hence the sort; it compares bytes, so capitals come before
  // small letters.
  std::stable_sort(summaries.begin(), summaries.end(),
                   [](const LanguageSummary& a, const LanguageSummary& b) { return a.id < b.id; });
  return summaries;
}

// A file that cannot be read or is not UTF-8 counts as not found, just like a missing one. Only a
// file that reads but does not parse, or has no name, is reported as invalid.
std::expected<LanguagePack, CoreError> load_from(const std::filesystem::path& folder,
                                                 const std::string& id) {
  // An id that cannot name a file inside the folder names no pack and is never read.
  if (!util::is_safe_file_id(id)) return std::unexpected(CoreError::language_not_found(id));
  auto text = read_text(folder / (id + ".json"));
  if (!text) return std::unexpected(CoreError::language_not_found(id));
  auto pack = json::read_text<RawPack>(*text);
  if (!pack) return std::unexpected(CoreError::language_invalid(id, pack.error().text()));
  if (!pack->name) return std::unexpected(CoreError::language_invalid(id, "no name"));
  // The pack carries the id that was asked for; an id declared inside the file is not used.
  return LanguagePack{id, std::move(*pack->name), std::move(pack->strings)};
}

// A missing, unreadable or blank file all mean that no choice was made.
std::optional<std::string> chosen_at(const std::filesystem::path& path) {
  auto text = read_text(path);
  if (!text) return std::nullopt;
  const std::string_view trimmed = util::text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::expected<void, CoreError> choose_at(const std::filesystem::path& path, const std::string& id) {
  // The folder comes first, as the file cannot be written into one that does not exist yet.
  if (auto made = util::fs::create_folders(path.parent_path()); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  auto replaced = util::fs::replace_file(path, id, {.temp_stem = "language"});
  if (!replaced) return std::unexpected(util::to_core_error(replaced.error()));
  return {};
}

// Only adds files, so a pack the user has edited survives. If a copy fails, those made before it
// stay in place, and a later run skips them and goes on. Returns the ids copied this time, sorted.
std::expected<std::vector<std::string>, CoreError> seed_into(const std::filesystem::path& shipped,
                                                             const std::filesystem::path& user) {
  if (auto made = util::fs::create_folders(user); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  std::error_code error;
  std::filesystem::directory_iterator it(shipped, error);
  if (error) return std::unexpected(CoreError::from_io(error));
  std::vector<std::string> copied;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::filesystem::path& source = it->path();
    if (!is_pack_name(source)) continue;
    const std::filesystem::path target = user / source.filename();
    struct stat existing {};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone, and is left alone.
    if (::lstat(target.c_str(), &existing) == 0) continue;
    auto bytes = util::fs::read_file(source);
    if (!bytes) return std::unexpected(util::to_core_error(bytes.error()));
    struct stat info {};
    std::optional<mode_t> mode;
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. If stat
    // fails, the mode stays unset and the copy goes ahead.
    if (::stat(source.c_str(), &info) == 0) mode = info.st_mode & 07777;
    const std::string stem = lossy(source.stem());
    auto replaced = util::fs::replace_file(
        target, *bytes, {.temp_stem = stem, .temp_suffix = ".seed.tmp", .mode = mode});
    if (!replaced) return std::unexpected(util::to_core_error(replaced.error()));
    copied.push_back(stem);
  }
  std::sort(copied.begin(), copied.end());
  return copied;
}

// Ids are formed as in list_in, from the file's name, so the result can be passed there as its
// list of shipped ids.
std::vector<std::string> shipped_ids(const std::filesystem::path& folder) {
  std::vector<std::string> ids;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return ids;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (is_pack_name(it->path())) ids.push_back(lossy(it->path().stem()));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<std::filesystem::path> shipped_languages_dir(const std::filesystem::path& resource_dir) {
  // The test for an empty path matters: "languages" would otherwise be looked up relative to the
  // working directory.
  if (!resource_dir.empty() && is_folder(resource_dir / "languages")) return resource_dir / "languages";
  // The fallback is a path fixed when the program was built, used only if that folder exists on
  // this machine.
  const std::filesystem::path source_tree = MQ_SOURCE_LANGUAGES_DIR;
  if (is_folder(source_tree)) return source_tree;
  return std::nullopt;
}

}  // namespace mq::languages
