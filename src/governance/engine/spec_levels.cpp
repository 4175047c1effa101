// Specification levels with their per-language cache, and role skills.
#include "governance/engine/spec_levels.h"

#include "governance/engine/failure.h"
#include "governance/engine/runner.h"
#include "launch/launch.h"
#include "util/json_fields.h"
#include "util/result.h"
#include "util/utf8.h"

#include <map>
#include <mutex>

namespace mq::governance::engine {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;
using Json = nlohmann::ordered_json;
namespace json = util::json;

namespace {

// Fetches the specification levels by running the engine, and keeps good results in a process-wide
// map keyed by language; it also obtains the skills text of a role. spec_levels looks in the cache
// first, and on a miss it checks for the engine, runs it, has read_spec_levels parse the output
// and stores the result. The two field tables drive both read_json and to_json, so a key changed
// there changes the accepted input and the emitted output together. skills_for uses none of that
// state and reports its failures as a note instead of an error.
constexpr std::string_view expected_projection = "spec-levels/1";

// Entries are only added by successful runs and live as long as the process: an engine upgraded
// meanwhile is seen at the next start.
class LevelsCache {
 public:
  // Returns a copy made under the lock, so the caller holds no reference into the map while
  // another thread replaces the entry.
  std::optional<SpecLevels> find(const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) return std::nullopt;
    return found->second;
  }
  void store(const std::string& key, const SpecLevels& levels) {
    std::lock_guard lock(m_mutex);
    // When two threads ran the engine for the same key, the later store replaces the earlier one.
    m_entries.insert_or_assign(key, levels);
  }

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex.
  std::map<std::string, SpecLevels> m_entries;
};

constexpr auto level_fields = std::tuple{
    json::required("id", &SpecLevel::id),
    json::required("rank", &SpecLevel::rank),
    json::required("name", &SpecLevel::name),
    json::required("sections", &SpecLevel::sections),
    json::required("briefing", &SpecLevel::briefing),
};

// The engine's problems are passed on as it wrote them.
constexpr auto levels_fields = std::tuple{
    json::required("projection", &SpecLevels::projection),
    json::required("lang", &SpecLevels::language),
    json::required("requested", &SpecLevels::requested),
    json::required("fallback", &SpecLevels::fallback),
    json::required("levels", &SpecLevels::levels),
    json::optional("problems", &SpecLevels::problems),
};

LevelsCache& cache() {
  // Built on first use; C++ makes this initialisation thread-safe, so concurrent first callers
  // share one cache.
  static LevelsCache instance;
  return instance;
}

}  // namespace

Status read_json(Node node, SpecLevel& out) {
  return ObjectReader(node, "struct SpecLevel").fields(out, level_fields).read();
}

Status read_json(Node node, SpecLevels& out) {
  return ObjectReader(node, "struct SpecLevels").fields(out, levels_fields).read();
}

std::expected<SpecLevels, CoreError> read_spec_levels(std::string_view bytes) {
  auto levels = util::json::read_text<SpecLevels>(bytes);
  if (!levels) return std::unexpected(unreadable("spec-levels", levels.error()));
  // Reached only once the report has parsed, so one with another projection that also lacks a
  // required key is reported as unreadable, not as a mismatch.
  if (levels->projection != expected_projection) {
    return std::unexpected(CoreError::engine_failed("`quillaret spec-levels` habla '" + levels->projection +
                                                    "' y esta versión entiende '" +
                                                    std::string(expected_projection) + "'"));
  }
  return std::move(*levels);
}

std::expected<SpecLevels, CoreError> spec_levels(const std::optional<std::string>& lang) {
  const std::string key = lang.value_or("");
  // A hit returns before the presence check, so cached levels are served without consulting the
  // engine.
  if (auto cached = cache().find(key)) return std::move(*cached);
  MQ_TRY(require_present());
  std::vector<std::string> args{"spec-levels", "--json"};
  if (lang) args.insert(args.end(), {"--lang", *lang});
  MQ_ASSIGN_OR_RETURN(const auto output, run_report("spec-levels", args));
  MQ_ASSIGN_OR_RETURN(auto levels, read_spec_levels(output));
  // Failures have already returned, so they are not cached and the next call tries again.
  cache().store(key, levels);
  return levels;
}

Json to_json(const SpecLevel& level) { return json::write_fields(level, level_fields); }
Json to_json(const SpecLevels& report) { return json::write_fields(report, levels_fields); }

SkillsOutcome skills_for(const std::filesystem::path& root, std::string_view role) {
  const std::string command = "quillaret skills --for " + std::string(role) + " -d " +
                              util::utf8::decode_lossy(root.native());
  if (!launch::exists(program_name)) {
    return SkillsOutcome{.document = {}, .note = command + "\nnot installed, so this role travels without a document"};
  }
  auto engine = engine_command();
  engine.args = {"skills", "--for", std::string(role), "-d", root.string()};
  auto output = util::process::run(engine);
  if (!output) {
    return SkillsOutcome{.document = {}, .note = command + "\ncould not be run: " + output.error().io.description()};
  }
  // A run ended by a signal has no exit code; an empty optional differs from 0, so it lands here
  // too.
  if (output->termination.exit_code != 0) {
    auto err = trimmed_text(output->err);
    return SkillsOutcome{.document = {}, .note = err.empty() ? command : command + "\n" + err};
  }
  return SkillsOutcome{.document = std::move(output->out), .note = std::nullopt};
}

}  // namespace mq::governance::engine
