// The noted chain-runner runs and their file.
#include "runs/persisted.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>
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

// What an ordinal or `next` must be: the counter could go no further than the largest.
const std::string& ordinal_expected() {
  static const std::string expected = fmt::format("an ordinal of at most {}", registry::max_ordinal);
  return expected;
}

json::Status read_ordinal(json::Node node, std::uint64_t& out) {
  return json::read_integer(node, out, registry::max_ordinal, ordinal_expected());
}

json::Status read_run(json::Node node, PersistedRun& out, Kept& extra) {
  std::optional<std::int32_t> code;
  auto status = json::ObjectReader(node, "struct PersistedRun")
                    .required_with("ordinal", [&out](json::Node value) { return read_ordinal(value, out.ordinal); })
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

// A run left out: named by its place and, when it has a whole number there, its ordinal, which
// stays taken when the counter could reach it.
void leave_out(const json::Value& element, std::size_t place, std::string_view why, Persisted& out) {
  std::string named = fmt::format("run {}", place);
  const json::Value* ordinal = element.if_object() != nullptr ? json::find_member(element, "ordinal") : nullptr;
  if (ordinal != nullptr && ordinal->if_unsigned() != nullptr) {
    named += fmt::format(" (ordinal {})", *ordinal->if_unsigned());
    if (*ordinal->if_unsigned() <= registry::max_ordinal) out.next = std::max(out.next, *ordinal->if_unsigned());
  }
  out.left_out.push_back(named + ": " + std::string(why));
  out.incomplete = true;
}

// Reads every run it can; the others are left out. Of two runs with one ordinal the first is
// read: the file keeps at most one per ordinal, and the table of runs is keyed by it.
json::Status read_runs(json::Node runs, Persisted& out) {
  const auto* array = runs.value().if_array();
  if (array == nullptr) return std::unexpected(json::invalid_type(runs, "a sequence"));
  out.runs.clear();
  out.run_extra.clear();
  std::set<std::uint64_t> read;
  std::size_t place = 0;
  for (const auto& element : *array) {
    ++place;
    PersistedRun run;
    Kept extra;
    if (auto status = read_run(runs.child(element), run, extra); !status) {
      leave_out(element, place, status.error().text(), out);
      continue;
    }
    if (!read.insert(run.ordinal).second) {
      leave_out(element, place, "an earlier run of the file has that ordinal", out);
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
  // Kept by a second name, not moved: a process killed before the new file is written still finds
  // the runs where they were.
  auto aside = util::keep_aside_unreadable(path);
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
  // A `next` that cannot be read hides no run: the runs alone say which ordinals are taken.
  const auto read_next = [&out, &next](json::Node value) {
    if (auto status = read_ordinal(value, next); !status) {
      next = 0;
      out.bad_next = status.error().text();
      out.incomplete = true;
    }
    return json::Status{};
  };
  auto status = json::ObjectReader(node, "struct Persisted")
                    .optional_with("next", read_next)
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
  std::string_view body = *text;
  // Some editors put one before the text; it is not part of the document.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  // One absurd number costs only the run that holds it.
  auto parsed = json::parse_with_huge_numbers(body);
  if (!parsed) return unreadable(path, parsed.error().text(), !util::text::is_blank(body));
  auto read = json::read_value<Persisted>(json::root_node(*parsed));
  if (!read) return unreadable(path, read.error().text());
  if (read->bad_next) {
    diagnostics::warned("[runs] " + shown(path) + " holds a next that cannot be read, counting on from its runs: " +
                        util::text::escaped_for_log(*read->bad_next));
  }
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

std::uint64_t highest_taken(const Persisted& document) {
  std::uint64_t highest = document.next;
  for (const auto& run : document.runs) highest = std::max(highest, run.ordinal);
  return highest;
}

CoreError no_ordinal_left() {
  return CoreError::from_io(fmt::format("no run number is left: every one up to {} is taken", registry::max_ordinal));
}

namespace {

void note_into(const std::filesystem::path& path, Persisted document, const PersistedRun& run) {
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
  document.next = highest_taken(document);
  if (auto saved = save(path, document); !saved) warn_unwritten(path, saved.error());
}

}  // namespace

void note_in(const std::filesystem::path& path, const PersistedRun& run) { note_into(path, load_raw_in(path), run); }

std::expected<std::uint64_t, CoreError> note_new_in(const std::filesystem::path& path, PersistedRun run) {
  Persisted document = load_raw_in(path);
  const std::uint64_t taken = highest_taken(document);
  if (run.ordinal <= taken) {
    if (taken >= registry::max_ordinal) return std::unexpected(no_ordinal_left());
    run.ordinal = taken + 1;
  }
  note_into(path, std::move(document), run);
  return run.ordinal;
}

void forget_in(const std::filesystem::path& path, std::uint64_t ordinal) {
  Persisted document = load_raw_in(path);
  // The ordinal forgotten stays taken, even when the file's own `next` could not be read.
  document.next = highest_taken(document);
  const auto before = document.runs.size();
  std::erase_if(document.runs, [&](const PersistedRun& run) { return run.ordinal == ordinal; });
  if (document.runs.size() == before) return;
  document.run_extra.erase(ordinal);
  if (!set_aside_if_incomplete(path, document)) return;
  if (auto saved = save(path, document); !saved) warn_unwritten(path, saved.error());
}

}  // namespace mq::runs::persisted
