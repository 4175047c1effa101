// Work reports.
#include "worker/report.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "util/fs.h"
#include "util/json_write.h"

namespace mq::worker::report {
namespace {

using Json = nlohmann::ordered_json;

CoreError io(const util::IoError& error) { return CoreError::from_io(error.description()); }

std::string_view name_of(RecordStatus status) {
  switch (status) {
    case RecordStatus::read: return "read";
    case RecordStatus::missing: return "missing";
    case RecordStatus::unreadable: return "unreadable";
    case RecordStatus::not_read: return "notRead";
  }
  // Reached only by a value outside the enumerators.
  return "notRead";
}

// Keeps the key in the report with a null, where SpecRecord leaves an absent field out.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// A frozen specification without a commit is taken to come from the working tree. Path and
// repository stay unset here, for the caller to fill in.
SpecRecord SpecRecord::of(const port::FrozenSpec& spec) {
  return SpecRecord{.name = spec.name,
                    .digest = spec.digest,
                    .commit = spec.commit,
                    .from_working_tree = !spec.commit.has_value(),
                    .path = std::nullopt,
                    .repository = std::nullopt};
}

void to_json(Json& json, const SpecRecord& spec) {
  json = Json::object();
  json["name"] = spec.name;
  json["digest"] = spec.digest;
  if (spec.commit) json["commit"] = *spec.commit;
  json["fromWorkingTree"] = spec.from_working_tree;
  if (spec.path) json["path"] = *spec.path;
  if (spec.repository) json["repository"] = *spec.repository;
}

// The ordered JSON type keeps the keys in the order they are assigned, so moving a line changes
// the written file. The list of specifications goes through the SpecRecord overload above.
void to_json(Json& json, const Report& report) {
  json = Json::object();
  json["task"] = report.task;
  json["run"] = report.run;
  json["deliveredAt"] = report.delivered_at;
  json["state"] = report.state;
  json["base"] = report.base;
  json["produced"] = report.produced;
  json["spec"] = report.spec;
  json["findings"] = report.findings;
  json["degradations"] = report.degradations;
  json["attribution"] = or_null(report.attribution);
  json["conclusion"] = or_null(report.conclusion);
  json["iterations"] = or_null(report.iterations);
  json["attempts"] = or_null(report.attempts);
  json["record"] = std::string(name_of(report.record));
}

std::filesystem::path path_for(const std::filesystem::path& folder, const std::string& name) {
  // The suffix is appended, not swapped in as an extension, so a name such as "a.b" becomes
  // "a.b.json".
  return folder / reports_folder / (name + ".json");
}

std::expected<bool, CoreError> write_once(const std::filesystem::path& folder, const std::string& name,
                                          const Report& report) {
  const auto path = path_for(folder, name);
  std::error_code error;
  // The link itself is examined, not its target, so even a dangling symbolic link counts as
  // something standing there.
  if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) return false;
  if (auto made = util::fs::create_folders(path.parent_path()); !made) return std::unexpected(io(made.error()));
  const std::string text = util::json::write(Json(report), util::json::Layout::pretty) + "\n";
  // Written beside it first and linked into place only when nothing is there, so that a report
  // is never half written and an earlier one is never replaced.
  const auto temporary = path.parent_path() / util::fs::temp_name(name + ".json");
  if (auto written = util::fs::write_file(temporary, text); !written) {
    // A failed write may have left part of the file behind.
    std::remove(temporary.c_str());
    return std::unexpected(io(written.error()));
  }
  // Unlike a rename, a hard link fails when the target exists, which also covers a report that
  // appeared after the check above. Both names must be on one file system, hence the temporary
  // file in the same folder.
  const int linked = ::link(temporary.c_str(), path.c_str());
  // Saved at once, because the removal below may overwrite errno.
  const int link_error = errno;
  // Removes only the temporary name; after a successful link the content lives on under the
  // report's path.
  std::remove(temporary.c_str());
  if (linked != 0) {
    if (link_error == EEXIST) return false;
    return std::unexpected(io(util::IoError::from_os(link_error)));
  }
  return true;
}

}  // namespace mq::worker::report
