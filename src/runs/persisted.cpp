// The noted chain-runner runs and their file.
#include "runs/persisted.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "util/fs.h"
#include "util/json_convert.h"
#include "util/json_find.h"
#include "util/json_parse_huge.h"
#include "util/json_write.h"
#include "util/set_aside.h"
#include "util/utf8.h"
#include "util/text.h"

namespace mq::runs::persisted {
namespace {

namespace json = util::json;

// Whether the value holds only numbers that can be written back as they were read: a number too
// large for a double was read as an infinity, which would be written as null.
bool finite_throughout(const json::Value& value) {
  if (const double* number = value.if_floating()) return std::isfinite(*number);
  if (const auto* array = value.if_array()) return std::ranges::all_of(*array, finite_throughout);
  if (const auto* object = value.if_object()) {
    return std::ranges::all_of(*object, [](const json::Member& member) { return finite_throughout(member.value); });
  }
  return true;
}

json::Status keep(Kept& kept, std::string_view key, json::Node value) {
  if (!finite_throughout(value.value())) return std::unexpected(json::invalid_value(value, "a number a double can hold"));
  kept.insert_or_assign(std::string(key), json::to_ordered_json(value.value()));
  return {};
}

json::Status read_run(json::Node node, PersistedRun& out, Kept& extra) {
  std::optional<std::int32_t> code;
  auto status = json::ObjectReader(node, "struct PersistedRun")
                    .required("ordinal", out.ordinal)
                    .required("threadId", out.thread_id)
                    .required("kind", out.kind)
                    .required("root", out.root)
                    .optional("identifier", out.identifier)
                    .required("startedAt", out.started_at)
                    .optional("exitCode", code)
                    .optional("step", out.step)
                    .on_unknown([&extra](std::string_view key, json::Node value) { return keep(extra, key, value); })
                    .read();
  // A code is the only ending the file can tell; null or missing is still running.
  out.exit = code ? registry::Exit::with(code) : registry::Exit::running();
  return status;
}

// Reads every run it can; the others are left out, named by their place and, when it can be read,
// their ordinal, which stays taken.
json::Status read_runs(json::Node runs, Persisted& out) {
  const auto* array = runs.value().if_array();
  if (array == nullptr) return std::unexpected(json::invalid_type(runs, "a sequence"));
  out.runs.clear();
  out.run_extra.clear();
  std::size_t place = 0;
  for (const auto& element : *array) {
    ++place;
    PersistedRun run;
    Kept extra;
    if (auto status = read_run(runs.child(element), run, extra); !status) {
      std::string named = fmt::format("run {}", place);
      const json::Value* ordinal = element.if_object() != nullptr ? json::find_member(element, "ordinal") : nullptr;
      if (ordinal != nullptr && ordinal->if_unsigned() != nullptr) {
        named += fmt::format(" (ordinal {})", *ordinal->if_unsigned());
        out.next = std::max(out.next, *ordinal->if_unsigned());
      }
      out.left_out.push_back(named + ": " + status.error().text());
      out.incomplete = true;
      continue;
    }
    if (!extra.empty()) out.run_extra.insert_or_assign(run.ordinal, std::move(extra));
    out.runs.push_back(std::move(run));
  }
  return {};
}

std::string shown(const std::filesystem::path& path) { return util::text::escaped_for_log(path.string()); }

void warn_unwritten(const std::filesystem::path& path, const CoreError& error) {
  diagnostics::warned("[runs] could not write " + shown(path) + ": " + util::text::escaped_for_log(error.to_string()));
}

// Nothing of it could be read: empty, and set aside before the next write unless it holds
// nothing at all.
Persisted unreadable(const std::filesystem::path& path, std::string_view why, bool holds_something = true) {
  diagnostics::warned("[runs] " + shown(path) + " is unreadable, starting fresh: " + util::text::escaped_for_log(why));
  Persisted document;
  document.incomplete = holds_something;
  return document;
}

// A file read incomplete is moved aside before it is written over, so that what this version
// could not read is still there for the user (or a later version). False when that failed: then
// nothing may be written.
bool set_aside_if_incomplete(const std::filesystem::path& path, const Persisted& document) {
  if (!document.incomplete) return true;
  auto aside = util::set_aside_unreadable(path);
  if (!aside) {
    diagnostics::warned("[runs] " + shown(path) + " was not read whole and could not be set aside, so it was not written: " +
                        util::text::escaped_for_log(aside.error().to_string()));
    return false;
  }
  diagnostics::warned("[runs] " + shown(path) + " was not read whole; it was kept as " + shown(*aside));
  return true;
}

}  // namespace

json::Status read_json(json::Node node, Persisted& out) {
  // The next ordinal a run left out keeps taken must survive the reading of `next`, in any order.
  std::uint64_t next = 0;
  auto status = json::ObjectReader(node, "struct Persisted")
                    .optional("next", next)
                    .optional_with("runs", [&out](json::Node runs) { return read_runs(runs, out); })
                    .on_unknown([&out](std::string_view key, json::Node value) { return keep(out.extra, key, value); })
                    .read();
  out.next = std::max(out.next, next);
  return status;
}

std::string to_text(const Persisted& document) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["next"] = document.next;
  json["runs"] = nlohmann::ordered_json::array();
  for (const auto& run : document.runs) {
    nlohmann::ordered_json one = run;
    if (auto kept = document.run_extra.find(run.ordinal); kept != document.run_extra.end()) {
      for (const auto& [key, value] : kept->second) {
        if (!one.contains(key)) one[key] = value;
      }
    }
    json["runs"].push_back(std::move(one));
  }
  for (const auto& [key, value] : document.extra) {
    if (!json.contains(key)) json[key] = value;
  }
  return json::write(json, json::Layout::pretty);
}

Persisted load_raw_in(const std::filesystem::path& path) {
  auto text = util::fs::read_file(path);
  if (!text) {
    const int error = text.error().os_error;
    if (error == ENOENT || error == ENOTDIR) return {};
    return unreadable(path, text.error().description());
  }
  if (!util::utf8::is_valid(*text)) return unreadable(path, "stream did not contain valid UTF-8");
  // One absurd number costs only the run that holds it.
  auto parsed = json::parse_with_huge_numbers(*text);
  if (!parsed) return unreadable(path, parsed.error().text(), !util::text::is_blank(*text));
  auto read = json::read_value<Persisted>(json::root_node(*parsed));
  if (!read) return unreadable(path, read.error().text());
  for (const auto& run : read->left_out) {
    diagnostics::warned("[runs] " + shown(path) + " keeps a run that cannot be read, left out: " +
                        util::text::escaped_for_log(run));
  }
  return std::move(*read);
}

std::expected<void, CoreError> save(const std::filesystem::path& path, const Persisted& document) {
  if (auto made = util::fs::create_folders(path.parent_path()); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  if (auto written = util::fs::replace_file(path, to_text(document), {.temp_stem = "runs"}); !written) {
    return std::unexpected(util::to_core_error(written.error()));
  }
  return {};
}

void note_in(const std::filesystem::path& path, const PersistedRun& run) {
  Persisted document = load_raw_in(path);
  if (!set_aside_if_incomplete(path, document)) return;
  auto same = std::find_if(document.runs.begin(), document.runs.end(),
                           [&](const PersistedRun& noted) { return noted.ordinal == run.ordinal; });
  if (same != document.runs.end()) {
    *same = run;
  } else {
    document.runs.push_back(run);
  }
  std::stable_sort(document.runs.begin(), document.runs.end(),
                   [](const PersistedRun& a, const PersistedRun& b) { return a.ordinal < b.ordinal; });
  document.next = std::max(document.next, run.ordinal);
  if (auto saved = save(path, document); !saved) warn_unwritten(path, saved.error());
}

void forget_in(const std::filesystem::path& path, std::uint64_t ordinal) {
  Persisted document = load_raw_in(path);
  const auto before = document.runs.size();
  std::erase_if(document.runs, [&](const PersistedRun& run) { return run.ordinal == ordinal; });
  if (document.runs.size() == before) return;
  document.run_extra.erase(ordinal);
  if (!set_aside_if_incomplete(path, document)) return;
  if (auto saved = save(path, document); !saved) warn_unwritten(path, saved.error());
}

}  // namespace mq::runs::persisted
