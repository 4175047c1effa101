// The noted chain-runner runs and their file.
#include "runs/persisted.h"

#include <algorithm>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "util/fs.h"
#include "util/json_write.h"
#include "util/utf8.h"
#include "util/text.h"

namespace mq::runs::persisted {
namespace {

namespace json = util::json;

json::Status read_run(json::Node node, PersistedRun& out) {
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
                    .read();
  // A code is the only ending the file can tell; null or missing is still running.
  out.exit = code ? registry::Exit::with(code) : registry::Exit::running();
  return status;
}

void warn_unwritten(const std::filesystem::path& path, const CoreError& error) {
  diagnostics::warned("[runs] could not write " + util::text::escaped_for_log(path.string()) + ": " + util::text::escaped_for_log(error.to_string()));
}

}  // namespace

json::Status read_json(json::Node node, Persisted& out) {
  return json::ObjectReader(node, "struct Persisted")
      .optional("next", out.next)
      .optional_with("runs",
                     [&out](json::Node runs) -> json::Status {
                       const auto* array = runs.value().if_array();
                       if (array == nullptr) return std::unexpected(json::invalid_type(runs, "a sequence"));
                       out.runs.clear();
                       for (const auto& element : *array) {
                         PersistedRun run;
                         if (auto status = read_run(runs.child(element), run); !status) return status;
                         out.runs.push_back(std::move(run));
                       }
                       return {};
                     })
      .read();
}

std::string to_text(const Persisted& document) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["next"] = document.next;
  json["runs"] = nlohmann::ordered_json::array();
  for (const auto& run : document.runs) json["runs"].push_back(run);
  return json::write(json, json::Layout::pretty);
}

Persisted load_raw_in(const std::filesystem::path& path) {
  auto text = util::fs::read_file(path);
  if (!text || !util::utf8::is_valid(*text)) return {};
  auto read = json::read_text<Persisted>(*text);
  if (!read) {
    diagnostics::warned("[runs] " + util::text::escaped_for_log(path.string()) + " is unreadable, starting fresh: " +
                        util::text::escaped_for_log(read.error().text()));
    return {};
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
  if (auto saved = save(path, document); !saved) warn_unwritten(path, saved.error());
}

}  // namespace mq::runs::persisted
