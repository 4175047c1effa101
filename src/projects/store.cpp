// The project declaration's reader and writer, and the path forms.
#include "projects/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "util/file_id.h"
#include "util/fs.h"
#include "util/json_fields.h"
#include "util/record_file.h"
#include "util/utf8.h"

namespace mq::projects::store {
namespace json = util::json;
namespace {

json::Status keep_unknown(std::map<std::string, nlohmann::json>& extra, std::string_view key,
                          json::Node value) {
  // A key given twice keeps its later value.
  extra.insert_or_assign(std::string(key), json::to_sorted_json(value.value()));
  return {};
}

constexpr auto external_fields = std::tuple{json::required("path", &DeclaredExternal::path)};

constexpr auto declared_fields = std::tuple{
    json::required("id", &Declared::id),
    json::required("name", &Declared::name),
    json::optional("description", &Declared::description),
    json::optional("externals", &Declared::externals),
    json::optional("agentProfileId", &Declared::agent_profile_id),
    json::optional("sourceRepository", &Declared::source_repository),
    json::optional("trunk", &Declared::trunk),
    json::optional("autoPropose", &Declared::auto_propose),
};

// Lexical form for a path the system cannot resolve (as a rule, one that does not exist). A ".."
// with nothing before it to remove (nothing, only the root, or another "..") stays.
Path normalized_by_hand(const Path& path) {
  std::vector<std::string> parts;
  for (const Path& part : path.relative_path()) {
    const std::string& text = part.native();
    if (text.empty() || text == ".") continue;
    if (text == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    parts.push_back(text);
  }
  Path out = path.root_path();
  for (const auto& part : parts) out /= part;
  return out;
}

}  // namespace

json::Status read_json(json::Node node, DeclaredExternal& out) {
  return json::ObjectReader(node, "struct DeclaredExternal")
      .fields(out, external_fields)
      .on_unknown([&out](std::string_view key, json::Node value) { return keep_unknown(out.extra, key, value); })
      .read();
}

json::Status read_json(json::Node node, Declared& out) {
  return json::ObjectReader(node, "struct Declared")
      .fields(out, declared_fields)
      .on_unknown([&out](std::string_view key, json::Node value) { return keep_unknown(out.extra, key, value); })
      .read();
}

// The reader binds every known key, so a kept key never names one; the check keeps a value built
// in memory from writing a key twice.
nlohmann::ordered_json to_json(const DeclaredExternal& external) {
  nlohmann::ordered_json out = json::write_fields(external, external_fields);
  for (const auto& [key, value] : external.extra) {
    if (!out.contains(key)) out[key] = value;
  }
  return out;
}

nlohmann::ordered_json to_json(const Declared& declared) {
  nlohmann::ordered_json out = json::write_fields(declared, declared_fields);
  for (const auto& [key, value] : declared.extra) {
    if (!out.contains(key)) out[key] = value;
  }
  return out;
}

bool is_folder(const Path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Path declaration_path(const Path& root) { return root / ".morvaquentis" / "project.json"; }

bool is_project(const Path& root) { return util::names_regular_file(declaration_path(root)); }

std::expected<Declared, CoreError> read(const Path& root) {
  if (!is_folder(root)) return std::unexpected(CoreError::root_missing_gone(display(root)));
  const Path file = declaration_path(root);
  auto bytes = util::fs::read_file(file);
  if (!bytes) {
    if (bytes.error().os_error == ENOENT) return std::unexpected(CoreError::not_a_project(display(root)));
    return std::unexpected(util::to_core_error(bytes.error()));
  }
  if (!util::utf8::is_valid(*bytes)) {
    return std::unexpected(CoreError::from_io(std::string("stream did not contain valid UTF-8")));
  }
  auto declared = json::read_text<Declared>(*bytes);
  if (!declared) return std::unexpected(CoreError::project_unreadable(display(file), declared.error().text()));
  // The id names this machine's state file; a declaration may come from anywhere, so an id that
  // would name a file outside the projects folder makes the whole declaration unusable here.
  if (!util::is_safe_file_id(declared->id)) {
    return std::unexpected(CoreError::project_unreadable(
        display(file), "the id `" + declared->id + "` cannot name a file of this installation"));
  }
  return std::move(*declared);
}

std::expected<void, CoreError> write(const Path& root, const Declared& declared) {
  return util::write_record_file(declaration_path(root), to_json(declared), "project");
}

Path canonical(const Path& path) {
  std::error_code error;
  Path resolved = std::filesystem::canonical(path, error);
  if (!error) return resolved;
  return normalized_by_hand(path);
}

std::optional<std::string> relative_inside(const Path& base, const Path& path) {
  const Path outer = store::canonical(base);
  const Path inner = store::canonical(path);
  auto outer_it = outer.begin();
  auto inner_it = inner.begin();
  for (; outer_it != outer.end(); ++outer_it, ++inner_it) {
    if (inner_it == inner.end() || *inner_it != *outer_it) return std::nullopt;
  }
  Path rest;
  for (; inner_it != inner.end(); ++inner_it) {
    if (!inner_it->empty()) rest /= *inner_it;
  }
  if (rest.empty()) return std::nullopt;
  std::string text = util::utf8::decode_lossy(rest.native());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string normalize_external(const Path& root, const Path& path) {
  if (auto inside = relative_inside(root, path)) return *inside;
  std::string text = display(store::canonical(path));
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string display(const Path& path) { return util::utf8::decode_lossy(path.native()); }

}  // namespace mq::projects::store
