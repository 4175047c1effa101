// The preferences file: strict reading with unknown keys kept, writing, loading, saving, flags.
#include "preferences/preferences.h"

#include <sys/stat.h>

#include "diagnostics/diagnostics.h"
#include "paths/paths.h"
#include "util/fs.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::preferences {
namespace json = util::json;
namespace {

bool names_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

template <class T>
void put(nlohmann::ordered_json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

}  // namespace

json::Status read_json(json::Node node, Preferences& out) {
  return json::ObjectReader(node, "struct Preferences")
      .optional("kestruneExe", out.kestrune_exe)
      .optional("kestruneExeMissing", out.kestrune_exe_missing)
      .optional("terminalShell", out.terminal_shell)
      .optional("ombriskUrl", out.ombrisk_url)
      .optional("ombriskTokenPath", out.ombrisk_token_path)
      .optional("ombriskClientTokenPath", out.ombrisk_client_token_path)
      .optional("ombriskClientTokenPathMissing", out.ombrisk_client_token_path_missing)
      .optional("ombriskDomains", out.ombrisk_domains)
      .on_unknown([&out](std::string_view key, json::Node value) -> json::Status {
        out.unknown.insert_or_assign(std::string(key), json::to_sorted_json(value.value()));
        return {};
      })
      .read();
}

nlohmann::ordered_json to_json(const Preferences& p) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  put(out, "kestruneExe", p.kestrune_exe);
  put(out, "kestruneExeMissing", p.kestrune_exe_missing);
  put(out, "terminalShell", p.terminal_shell);
  put(out, "ombriskUrl", p.ombrisk_url);
  put(out, "ombriskTokenPath", p.ombrisk_token_path);
  put(out, "ombriskClientTokenPath", p.ombrisk_client_token_path);
  put(out, "ombriskClientTokenPathMissing", p.ombrisk_client_token_path_missing);
  if (!p.ombrisk_domains.empty()) out["ombriskDomains"] = p.ombrisk_domains;
  for (const auto& [key, value] : p.unknown) out[key] = value;
  return out;
}

std::expected<std::filesystem::path, CoreError> preferences_path() {
  auto home = paths::morvaquentis_home();
  if (!home) return std::unexpected(std::move(home.error()));
  return *home / "preferences.json";
}

Preferences load() {
  auto path = preferences_path();
  if (!path) return {};
  auto bytes = util::fs::read_file(*path);
  if (!bytes || !util::utf8::is_valid(*bytes)) return {};
  auto read = json::read_text<Preferences>(*bytes);
  if (!read) {
    diagnostics::warned("[preferences] " + path->string() + " is unreadable, starting fresh: " +
                        read.error().text());
    return {};
  }
  return std::move(*read);
}

std::expected<void, CoreError> save(const Preferences& preferences) {
  auto path = preferences_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto made = util::fs::create_folders(path->parent_path()); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  Preferences stored = preferences;
  stored.kestrune_exe_missing.reset();
  stored.ombrisk_client_token_path_missing.reset();
  const std::string text = json::write(to_json(stored), json::Layout::pretty);
  auto replaced = util::fs::replace_file(*path, text, {.temp_stem = "preferences"});
  if (!replaced) return std::unexpected(util::to_core_error(replaced.error()));
  return {};
}

Preferences with_missing_resolved(Preferences p) {
  p.kestrune_exe_missing = p.kestrune_exe.has_value() && !names_regular_file(*p.kestrune_exe);
  const auto& token = p.ombrisk_client_token_path;
  p.ombrisk_client_token_path_missing =
      token.has_value() && !util::text::is_blank(*token) && !names_regular_file(*token);
  return p;
}

}  // namespace mq::preferences
