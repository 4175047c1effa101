// Declared repository commands: records, their JSON forms and the file.
#include "repo_commands/repo_commands.h"

#include <array>
#include <utility>

#include "paths/paths.h"
#include "util/fs.h"
#include "util/json_write.h"
#include "util/result.h"
#include "util/utf8.h"

namespace mq::commands {
namespace {

namespace json = util::json;

// The position of each name must equal the value of its enumerator, because reading casts the
// index to the enum and writing indexes by the enum. A new kind needs its name at the same place
// here.
constexpr std::array<std::string_view, 4> kind_names{"build", "run", "test", "vzk"};
constexpr std::array<std::string_view, 3> mode_names{"fresh", "resume", "chain"};

// Shared by both enums: "test" is found at index 2 and becomes RunKind::test. On an unknown name
// the reader's error is passed on and out keeps its value.
template <class Enum, std::size_t N>
json::Status read_enum(json::Node node, const std::array<std::string_view, N>& names, Enum& out) {
  auto index = json::read_variant_name(node, names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<Enum>(*index);
  return {};
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole process. A value outside
// the enum makes at() throw instead of reading past the table.
std::string_view to_string(RunKind kind) { return kind_names.at(static_cast<std::size_t>(kind)); }
std::string_view to_string(RunMode mode) { return mode_names.at(static_cast<std::size_t>(mode)); }
json::Status read_json(json::Node node, RunKind& out) { return read_enum(node, kind_names, out); }
json::Status read_json(json::Node node, RunMode& out) { return read_enum(node, mode_names, out); }
void to_json(nlohmann::ordered_json& json, RunKind kind) { json = std::string(to_string(kind)); }
void to_json(nlohmann::ordered_json& json, RunMode mode) { json = std::string(to_string(mode)); }

json::Status read_json(json::Node node, CommandSpec& out) {
  // Only the command is required, so a declaration may leave out args and env.
  return json::ObjectReader(node, "struct CommandSpec")
      .required("command", out.command)
      .optional("args", out.args)
      .optional("env", out.env)
      .read();
}

json::Status read_json(json::Node node, RepoCommands& out) {
  return json::ObjectReader(node, "struct RepoCommands")
      .required("repo", out.repo)
      .optional("build", out.build)
      .optional("run", out.run)
      .read();
}

void to_json(nlohmann::ordered_json& json, const CommandSpec& spec) {
  json = nlohmann::ordered_json::object();
  json["command"] = spec.command;
  json["args"] = spec.args;
  if (spec.env) {
    // Created before the loop so that an empty map is written as {}. The loop alone would leave
    // the key out, and the spec would read back with no env, unequal to the one written.
    json["env"] = nlohmann::ordered_json::object();
    for (const auto& [name, value] : *spec.env) json["env"][name] = value;
  }
}

void to_json(nlohmann::ordered_json& json, const RepoCommands& entry) {
  json = nlohmann::ordered_json::object();
  json["repo"] = entry.repo;
  if (entry.build) json["build"] = *entry.build;
  if (entry.run) json["run"] = *entry.run;
}

std::expected<std::filesystem::path, CoreError> commands_path() {
  MQ_ASSIGN_OR_RETURN(auto home, paths::morvaquentis_home());
  return home / "commands.json";
}

std::expected<std::vector<RepoCommands>, CoreError> load_from(const std::filesystem::path& path) {
  auto text = util::fs::read_file(path);
  if (!text) {
    // Only a missing file counts as an empty list. Any other failure is returned, which also keeps
    // save_in from replacing declarations it could not read.
    if (text.error().os_error == ENOENT) return std::vector<RepoCommands>{};
    return std::unexpected(util::to_core_error(text.error()));
  }
  // Checked ahead of parsing so that bad bytes are reported as an ioError and not as a JSON error.
  if (!util::utf8::is_valid(*text)) {
    return std::unexpected(CoreError::from_io(std::string("stream did not contain valid UTF-8")));
  }
  auto read = json::read_text<std::vector<RepoCommands>>(*text);
  if (!read) return std::unexpected(CoreError::commands_unreadable(path.string(), read.error().text()));
  return std::move(*read);
}

std::expected<std::vector<RepoCommands>, CoreError> save_in(const std::filesystem::path& path, RepoCommands entry) {
  MQ_ASSIGN_OR_RETURN(auto list, load_from(path));
  bool replaced = false;
  for (auto& existing : list) {
    if (existing.repo == entry.repo) {
      // The entry is replaced as a whole, not merged: saving one that has only build drops a run
      // declared before. Later duplicates of the repo stay in the list, but lookup_in also stops
      // at the first match, so it sees the new entry.
      existing = entry;
      replaced = true;
      break;
    }
  }
  if (!replaced) list.push_back(std::move(entry));
  // The first save may come before the application home exists.
  if (auto made = util::fs::create_folders(path.parent_path()); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  // A torn file would stop every build of every thread, so it is replaced whole.
  const auto bytes = json::write(nlohmann::ordered_json(list), json::Layout::pretty);
  if (auto written = util::fs::replace_file(path, bytes); !written) {
    return std::unexpected(util::to_core_error(written.error()));
  }
  return list;
}

std::expected<std::vector<RepoCommands>, CoreError> save(RepoCommands entry) {
  MQ_ASSIGN_OR_RETURN(auto path, commands_path());
  return save_in(path, std::move(entry));
}

std::expected<std::optional<CommandSpec>, CoreError> lookup_in(const std::filesystem::path& path,
                                                               const std::filesystem::path& repo, RunKind kind) {
  // The match is on text, unlike a comparison of paths: "/a/b/" does not find an entry declared as
  // "/a/b".
  const std::string key = repo.string();
  MQ_ASSIGN_OR_RETURN(auto list, load_from(path));
  for (auto& entry : list) {
    if (entry.repo != key) continue;
    // The list is a local copy of the file, so its members can be moved out. The first matching
    // entry decides, even when it declares no build.
    if (kind == RunKind::build) return std::move(entry.build);
    if (kind == RunKind::run) return std::move(entry.run);
    return std::optional<CommandSpec>();
  }
  return std::optional<CommandSpec>();
}

}  // namespace mq::commands
