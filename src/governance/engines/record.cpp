// The engine record's JSON forms and its file.
#include "governance/engines/record.h"

#include "paths/paths.h"
#include "threads/catalog.h"
#include "util/file_id.h"
#include "util/fs.h"
#include <algorithm>
#include "util/json_write.h"
#include "util/result.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>

namespace mq::governance::engines {
namespace {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;
using Json = nlohmann::ordered_json;

// The position of a name is the numeric value of its enumerator, in both this table and the next:
// "profile" is 0, as PathSource::profile is. Reading casts the index to the enum and writing
// indexes with the enum, so a change of order on one side alone would swap meanings without any
// compile error.
constexpr std::array<std::string_view, 2> path_sources = {"profile", "inherited"};
constexpr std::array<std::string_view, 2> outcomes = {"resolved", "unresolved"};

// The index found in `names` becomes the enumerator, so "inherited" at index 1 gives
// PathSource::inherited. `names` must have one entry per enumerator in declaration order. On an
// unknown name `out` keeps its old value.
template <class Enum, std::size_t N>
Status read_enum(Node node, Enum& out, const std::array<std::string_view, N>& names) {
  auto index = util::json::read_variant_name(node, names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<Enum>(*index);
  return {};
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// A path may hold bytes that are not UTF-8, so this form is for messages and must not be used to
// open a file.
std::string shown(const std::filesystem::path& path) { return util::utf8::decode_lossy(path.native()); }

// Both write_in and read_in get their file name here, so an id refused for one is refused for the
// other. The check has to precede the join: an id such as "a/b" would otherwise name a file
// outside `folder`.
std::expected<std::filesystem::path, CoreError> record_file(const std::filesystem::path& folder,
                                                           std::string_view thread_id) {
  if (!util::is_safe_file_id(thread_id)) {
    return std::unexpected(CoreError::from_io(
        fmt::format("the thread id '{}' cannot name an engine record file", util::utf8::decode_lossy(thread_id))));
  }
  return folder / (std::string(thread_id) + ".json");
}

std::expected<std::filesystem::path, CoreError> engines_dir() {
  auto home = paths::morvaquentis_home();
  if (!home) return std::unexpected(home.error());
  return *home / "engines";
}

}  // namespace

Status read_json(Node node, Environment& out) {
  return ObjectReader(node, "struct Environment")
      .required("profile", out.profile)
      .required_with("pathSource", [&out](Node n) { return read_enum(n, out.path_source, path_sources); })
      .read();
}

// The fields are read independently of each other. An outcome of "resolved" is not checked against
// a path being present, so a record that parses may still lack one.
Status read_json(Node node, EngineRecord& out) {
  return ObjectReader(node, "struct EngineRecord")
      .required("threadId", out.thread_id)
      .required("resolvedAt", out.resolved_at)
      .required("environment", out.environment)
      .required_with("outcome", [&out](Node n) { return read_enum(n, out.outcome, outcomes); })
      .optional("path", out.path)
      .optional("version", out.version)
      .optional("searched", out.searched)
      .read();
}

util::json::Result<EngineRecord> parse(std::string_view text) { return util::json::read_text<EngineRecord>(text); }

// An ordered_json keeps keys in the order of insertion, so the order of these assignments is the
// order in the file. Moving a line changes the written form.
Json to_json(const EngineRecord& record) {
  Json environment;
  environment["profile"] = record.environment.profile;
  environment["pathSource"] = path_sources[static_cast<std::size_t>(record.environment.path_source)];
  Json json;
  json["threadId"] = record.thread_id;
  json["resolvedAt"] = record.resolved_at;
  json["environment"] = std::move(environment);
  json["outcome"] = outcomes[static_cast<std::size_t>(record.outcome)];
  json["path"] = optional_text(record.path);
  json["version"] = optional_text(record.version);
  json["searched"] = optional_text(record.searched);
  return json;
}

std::string file_form(const EngineRecord& record) {
  return util::json::write(to_json(record), util::json::Layout::pretty);
}

std::expected<std::filesystem::path, CoreError> write_in(const std::filesystem::path& folder,
                                                         const EngineRecord& record) {
  // The id is checked before anything is created, so a refused id leaves no empty folder behind.
  MQ_ASSIGN_OR_RETURN(auto target, record_file(folder, record.thread_id));
  if (auto made = util::fs::create_folders(folder); !made) return std::unexpected(util::to_core_error(made.error()));
  // A temporary of this writer's own: two spawns of one thread may write at the same time.
  util::fs::ReplaceOptions options{.temp_stem = record.thread_id};
  if (auto written = util::fs::replace_file(target, file_form(record), options); !written) {
    return std::unexpected(util::to_core_error(written.error()));
  }
  return target;
}

std::expected<std::optional<EngineRecord>, CoreError> read_in(const std::filesystem::path& folder,
                                                              std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(auto file, record_file(folder, thread_id));
  auto bytes = util::fs::read_file(file);
  if (!bytes) {
    // ENOENT also covers a folder that does not exist yet, which is the normal state before the
    // first write. Other errors, such as a denied permission, must not pass for "no record".
    if (bytes.error().os_error == ENOENT) return std::nullopt;
    return std::unexpected(util::to_core_error(bytes.error()));
  }
  auto record = parse(*bytes);
  // A file that exists but does not parse is an error and not an absence, so a damaged record is
  // reported with its path.
  if (!record) {
    return std::unexpected(CoreError::from_io(
        fmt::format("the engine record at {} could not be read: {}", shown(file), record.error().text())));
  }
  // The move is spelled out because returning `*record` plainly would copy the record and its
  // strings.
  return std::move(*record);
}

std::expected<std::filesystem::path, CoreError> write(const EngineRecord& record) {
  MQ_ASSIGN_OR_RETURN(auto folder, engines_dir());
  return write_in(folder, record);
}

std::expected<std::optional<EngineRecord>, CoreError> read(std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(auto folder, engines_dir());
  return read_in(folder, thread_id);
}

// The engine's file is opened only after the threads folder is known, the catalog is loaded and
// the id is found in it. An empty optional from here therefore means a known thread that has no
// engine record yet.
std::expected<std::optional<EngineRecord>, CoreError> thread_engine(std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(auto threads, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(auto loaded, threads::catalog::load_all(threads));
  const bool known =
      std::ranges::any_of(loaded.records, [&](const threads::model::Thread& t) { return t.id == thread_id; });
  if (!known) return std::unexpected(CoreError::thread_not_found(std::string(thread_id)));
  return read(thread_id);
}

}  // namespace mq::governance::engines
