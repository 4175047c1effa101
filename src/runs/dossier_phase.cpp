// One phase of a run record.
#include "runs/dossier_phase.h"

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runs/dossier_json.h"
#include "runs/subjects.h"
#include "util/fd.h"
#include "util/fs.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::runs::dossier {
namespace {

namespace j = loose;

// A trace at least this long, 256 KiB, is read from this many bytes before its end, so a long log
// does not have to be loaded whole.
constexpr std::uint64_t tail_bytes = 262'144;

// The file whose presence ends a phase: build_phase calls a phase live until it exists. A role
// other than the two named here falls through to verdict.json.
std::string result_file(const std::string& role) {
  if (role == "architect") return "spec.json";
  if (role == "developer") return "report.json";
  return "verdict.json";
}

// Despite the name, any valid JSON passes, so a line holding just 7 gives a number. Callers rely
// on the loose readers, which find nothing in a value that is not an object.
std::optional<nlohmann::json> object_line(std::string_view line) {
  const auto trimmed = util::text::trim(line);
  if (trimmed.empty()) return std::nullopt;
  // With false as the last argument a parse error gives a discarded value instead of throwing, so
  // plain text or a half-written last line is skipped.
  auto value = nlohmann::json::parse(trimmed, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The order of the keys decides: an input with both a pattern and a command gives the pattern. An
// empty string counts as missing, so the search goes on to the next key.
std::optional<std::string> first_text(const nlohmann::json& input) {
  for (const char* key : {"file_path", "pattern", "command", "description"}) {
    if (auto text = j::text(input, key)) return text;
  }
  return std::nullopt;
}

// The agent's last signals; none when nothing at all is known.
std::optional<VzkNow> signals(const std::vector<std::string>& lines, const std::filesystem::path& trace,
                              std::chrono::system_clock::time_point now) {
  VzkNow out;
  for (const auto& line : lines) {
    const auto value = object_line(line);
    if (!value) continue;
    // Any line that parses counts as a signal, even one of a type that none of the branches below
    // handles.
    out.no_signal = false;
    const auto type = j::text(*value, "type");
    if (type == "system" && j::text(*value, "subtype") == "task_started") {
      // Lines run from oldest to newest and each match overwrites the one before, so the last one
      // stands when the loop ends.
      if (auto description = j::text(*value, "description")) out.last_subagent = clip(*description, 400);
    } else if (type == "assistant") {
      const auto& content = j::member(j::member(*value, "message"), "content");
      if (!content.is_array()) continue;
      for (const auto& item : content) {
        const auto item_type = j::text(item, "type");
        if (item_type == "text") {
          const auto& text = j::member(item, "text");
          if (!text.is_string()) continue;
          const auto words = joined_words(text.get_ref<const std::string&>());
          // A text of nothing but white space leaves the earlier words in place.
          if (!words.empty()) out.last_text = clip(words, 400);
        } else if (item_type == "tool_use") {
          auto name = j::text(item, "name");
          if (!name) continue;
          auto hint = first_text(j::member(item, "input"));
          out.last_tool = LastTool{.name = *name, .hint = hint ? std::optional(clip(*hint, 120)) : std::nullopt};
        }
      }
    }
  }
  // The silence is measured from the trace's last modification, not from times inside its lines,
  // so it is known even when no line could be parsed.
  struct stat status {};
  if (::stat(trace.c_str(), &status) == 0) {
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    // A modification time later than now leaves the silence unset; the negative difference would
    // turn into a huge number in the unsigned cast.
    if (changed <= now) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - changed).count();
      out.silent_for_ms = static_cast<std::uint64_t>(ms);
    }
  }
  if (!out.silent_for_ms && !out.last_tool && !out.last_text && !out.last_subagent && out.no_signal) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

// Gives the whole lines at the end of a file, or none when it cannot be opened or read. The first
// line is dropped even when reading began at the start of the file, so a file of one line gives an
// empty list.
std::vector<std::string> tail_lines(const std::filesystem::path& file) {
  util::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return {};
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // A shorter file is not sought at all, since the unsigned subtraction would wrap below zero.
  if (size >= tail_bytes && ::lseek(fd.get(), static_cast<off_t>(size - tail_bytes), SEEK_SET) < 0) return {};
  auto bytes = util::fs::read_all(fd.get());
  if (!bytes) return {};
  const std::string text = util::utf8::decode_lossy(*bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line = text.substr(start, end - start);
    // Only a line ended by a newline loses its carriage return; an unfinished last piece is kept
    // as it stands.
    if (!last && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // For the last piece this goes one past the size and ends the loop. A newline at the very end
    // of the text adds no empty line.
    start = end + 1;
  }
  // The first line may be cut by where the reading started; it is never trusted.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

VzkPhase build_phase(const std::filesystem::path& dir, const std::string& name, std::uint64_t iteration,
                     const std::string& role, std::uint64_t attempt, const Tables& tables,
                     std::chrono::system_clock::time_point now) {
  VzkPhase phase{.dir = name, .iteration = iteration, .role = role, .attempt = attempt};
  std::error_code error;
  // The error is not looked at: a result file that cannot be examined counts as absent, so the
  // phase is live.
  phase.live = !std::filesystem::is_regular_file(dir / result_file(role), error);
  std::vector<std::string> blocking;
  // The verdict belongs to the iteration, so a developer phase carries the same verdict as the
  // reviewer phase of its iteration.
  if (const auto found = tables.history.find(iteration); found != tables.history.end()) {
    phase.verdict = found->second.verdict;
    blocking = found->second.blocking;
  }
  if (role == "reviewer") {
    if (const auto verdict = read_json(dir / "verdict.json")) {
      if (const auto& findings = j::member(*verdict, "findings"); findings.is_array()) {
        for (const auto& item : findings) {
          // An item that is not an object still adds a finding, with every field empty, so the
          // number of findings matches the file.
          Finding finding{.blocking = false,
                          .severity = j::text(item, "severity"),
                          .criterion = j::text(item, "criterion"),
                          .file = j::text(item, "file"),
                          .line = j::count(item, "line"),
                          .summary = j::text(item, "summary")};
          // Whether a finding blocks comes from the history in the tables, not from verdict.json;
          // one without a criterion cannot block.
          finding.blocking = finding.criterion && std::find(blocking.begin(), blocking.end(), *finding.criterion) != blocking.end();
          phase.findings.push_back(std::move(finding));
        }
      }
    }
  }
  if (const auto found = tables.spend.find({iteration, role, attempt}); found != tables.spend.end()) {
    phase.spend = found->second;
  }
  const auto trace = dir / "stdout.log";
  // The trace is read only when it has something to give: the spend state.json lacks, or signals.
  const auto lines = !phase.spend || phase.live ? tail_lines(trace) : std::vector<std::string>{};
  if (!phase.spend) {
    // There is no early exit, so the last result line with at least one usable figure wins, and
    // one without any does not erase an earlier spend.
    for (const auto& line : lines) {
      const auto value = object_line(line);
      if (!value || !value->is_object() || j::text(*value, "type") != "result") continue;
      VzkSpend spend{.cost_usd = j::number(*value, "total_cost_usd"),
                     .duration_ms = j::count(*value, "duration_ms"),
                     .turns = j::count(*value, "num_turns")};
      if (spend.any()) phase.spend = spend;
    }
  }
  // A live phase has had its trace read above whether or not its spend was known, so the same
  // lines serve both uses.
  if (phase.live) phase.now = signals(lines, trace, now);
  return phase;
}

}  // namespace mq::runs::dossier
