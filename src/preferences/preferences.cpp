// The preferences file: strict reading with unknown keys kept, writing, loading, saving, flags.
#include "preferences/preferences.h"

#include "diagnostics/diagnostics.h"
#include "paths/paths.h"
#include "util/record_file.h"
#include "util/text.h"

namespace mq::preferences {
namespace json = util::json;
namespace {

using util::names_regular_file;
using util::put_optional;

}  // namespace

// Converts between preferences.json and a Preferences record, and fills in the two missing flags.
// load and save both ask preferences_path on each call, so they follow the current application
// home. Keys without a field are gathered in unknown and written back by to_json, so loading and
// then saving keeps them. The flags come from with_missing_resolved, and save drops them again.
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
        // A repeated unknown key takes its last value: "zz" given as 1 and then 2 ends as 2.
        out.unknown.insert_or_assign(std::string(key), json::to_sorted_json(value.value()));
        return {};
      })
      .read();
}

nlohmann::ordered_json to_json(const Preferences& p) {
  // ordered_json keeps insertion order, so the order of these statements is the key order of the
  // file.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  put_optional(out, "kestruneExe", p.kestrune_exe);
  put_optional(out, "kestruneExeMissing", p.kestrune_exe_missing);
  put_optional(out, "terminalShell", p.terminal_shell);
  put_optional(out, "ombriskUrl", p.ombrisk_url);
  put_optional(out, "ombriskTokenPath", p.ombrisk_token_path);
  put_optional(out, "ombriskClientTokenPath", p.ombrisk_client_token_path);
  put_optional(out, "ombriskClientTokenPathMissing", p.ombrisk_client_token_path_missing);
  // An empty list is treated like an absent one, so a "[]" in the file disappears at the next
  // save.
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
  auto read = util::read_record_file<Preferences>(*path);
  if (!read) {
    diagnostics::warned("[preferences] " + path->string() + " is unreadable, starting fresh: " + read.error());
    return {};
  }
  // Reading can succeed without yielding a record, as when no file exists; that gives the defaults
  // without a warning.
  return std::move(*read).value_or(Preferences{});
}

std::expected<void, CoreError> save(const Preferences& preferences) {
  auto path = preferences_path();
  if (!path) return std::unexpected(std::move(path.error()));
  // Works on a copy so that the caller's record keeps its flags.
  Preferences stored = preferences;
  stored.kestrune_exe_missing.reset();
  stored.ombrisk_client_token_path_missing.reset();
  return util::write_record_file(*path, to_json(stored), "preferences");
}

Preferences with_missing_resolved(Preferences p) {
  p.kestrune_exe_missing = p.kestrune_exe.has_value() && !names_regular_file(*p.kestrune_exe);
  const auto& token = p.ombrisk_client_token_path;
  // Blank counts as not given here, unlike for kestrune_exe: an empty exe text is flagged missing,
  // an empty token path is not.
  p.ombrisk_client_token_path_missing =
      token.has_value() && !util::text::is_blank(*token) && !names_regular_file(*token);
  return p;
}

}  // namespace mq::preferences
