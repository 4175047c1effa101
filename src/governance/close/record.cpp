// The task close's answer and its closure record file.
#include "governance/close/record.h"

#include "paths/paths.h"
#include "util/file_id.h"
#include "util/fs.h"
#include "util/json_write.h"
#include "util/result.h"
#include "util/time.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <ranges>

namespace mq::governance::close {
namespace {

using Json = nlohmann::ordered_json;

// Turns close results into JSON, picks the name of a closure record and writes it. record_path_for
// adds the home folder and the current time to record_path_in, which checks both ids before it
// looks for a free name. save_record replaces whatever is at the path it gets, so earlier records
// are kept only if that path comes fresh from record_path_in.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The id is decoded lossily because a refused one may hold bytes that are not valid UTF-8.
CoreError refused(std::string_view what, std::string_view id) {
  return CoreError::from_io(
      fmt::format("the {} '{}' cannot name a closure record file", what, util::utf8::decode_lossy(id)));
}

// Looks at the entry itself without following links, so a link whose target is gone still counts
// as taken.
bool taken(const std::filesystem::path& path) {
  std::error_code error;
  (void)std::filesystem::symlink_status(path, error);
  return !error;
}

}  // namespace

Json to_json(const TaskClose& close) {
  Json json;
  json["branch"] = close.branch;
  json["commit"] = optional_text(close.commit);
  json["proposal"] = close.proposal;
  json["record"] = close.record;
  json["done"] = close.done;
  return json;
}

// The JSON type keeps insertion order, so the order of these assignments is the key order in the
// file.
Json to_json(const ClosureRecord& record) {
  Json engine;
  engine["path"] = record.engine.path;
  engine["version"] = optional_text(record.engine.version);
  Json validations = Json::array();
  for (const auto& validation : record.validations) {
    Json entry;
    entry["step"] = validation.step;
    // Null keeps a step without a code apart from one that ended with 0.
    entry["code"] = validation.code ? Json(*validation.code) : Json(nullptr);
    validations.push_back(std::move(entry));
  }
  Json json;
  json["threadId"] = record.thread_id;
  json["taskId"] = record.task_id;
  json["root"] = record.root;
  json["branch"] = record.branch;
  json["commit"] = optional_text(record.commit);
  json["proposal"] = record.proposal;
  json["engine"] = std::move(engine);
  json["validations"] = std::move(validations);
  json["at"] = record.at;
  json["done"] = optional_text(record.done);
  return json;
}

std::expected<void, CoreError> check_task_id(std::string_view task_id) {
  if (task_id.empty() || task_id.find('\0') != std::string_view::npos ||
      task_id.find('\\') != std::string_view::npos || task_id.front() == '/') {
    return std::unexpected(refused("task id", task_id));
  }
  // Splitting keeps empty parts, which is how "a//b" and a trailing slash as in "a/" are caught.
  for (const auto part : std::views::split(task_id, '/')) {
    const std::string_view component(part.begin(), part.end());
    if (component.empty() || component == "." || component == "..") return std::unexpected(refused("task id", task_id));
  }
  return {};
}

std::expected<std::filesystem::path, CoreError> record_path_in(const std::filesystem::path& folder,
                                                             std::string_view thread_id, std::string_view task_id,
                                                             std::string_view now) {
  if (!util::is_safe_file_id(thread_id)) return std::unexpected(refused("thread id", thread_id));
  MQ_TRY(check_task_id(task_id));
  // Joined only after both checks: an absolute right-hand side would replace the folder instead of
  // extending it.
  const std::filesystem::path base = folder / std::string(thread_id) / std::string(task_id);
  std::filesystem::path path = base;
  // Appended rather than set as the extension, because a task id may contain dots: "T1.a" becomes
  // "T1.a.json".
  path += ".json";
  if (!taken(path)) return path;
  std::string stamp(now);
  std::ranges::replace(stamp, ':', '-');
  // With "T1.json" taken, tries "T1.<stamp>.json", then "T1.<stamp>-2.json", and so on until a
  // name is free.
  for (unsigned n = 1;; ++n) {
    path = base;
    path += "." + stamp + (n == 1 ? std::string() : fmt::format("-{}", n)) + ".json";
    if (!taken(path)) return path;
  }
}

std::expected<std::filesystem::path, CoreError> record_path_for(std::string_view thread_id, std::string_view task_id) {
  MQ_ASSIGN_OR_RETURN(const auto home, paths::morvaquentis_home());
  return record_path_in(home / "closures", thread_id, task_id, util::time::now_iso8601());
}

std::expected<void, CoreError> save_record(const std::filesystem::path& path, const ClosureRecord& record) {
  // The parent can be deeper than the thread's folder, since task "gov/T2" needs a "gov" folder
  // too.
  if (auto made = util::fs::create_folders(path.parent_path()); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  if (auto written = util::fs::replace_file(path, util::json::write(to_json(record), util::json::Layout::pretty));
      !written) {
    return std::unexpected(util::to_core_error(written.error()));
  }
  return {};
}

}  // namespace mq::governance::close
