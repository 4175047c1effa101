// Reading a run record: the record folder, state.json, the phase folders and the totals.
#include "runs/dossier.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <tuple>

#include "runs/dossier_json.h"
#include "runs/dossier_phase.h"
#include "util/fs.h"
#include "util/time.h"
#include "util/utf8.h"

namespace mq::runs::dossier {
namespace {

namespace j = loose;

// "+"? digits, within 64 bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
  // A lone "+" is empty after this and is refused below; in "++1" the second sign is not a digit,
  // so that is refused too.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a range error above 64 bits, so 18446744073709551616 gives nullopt instead
  // of a wrapped number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct PhaseName {
  std::uint64_t iteration = 0;
  std::string role;
  std::uint64_t attempt = 0;
};

// Splits at the first dash, then at the first dot after it: "3-developer.2" gives iteration 3,
// role developer, attempt 2, and "3-developer" gives attempt 0. A dot with no digits after it
// makes the whole name invalid.
std::optional<PhaseName> phase_name(std::string_view name) {
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto iteration = decimal(name.substr(0, dash));
  if (!iteration) return std::nullopt;
  std::string_view rest = name.substr(dash + 1);
  std::uint64_t attempt = 0;
  if (const auto dot = rest.find('.'); dot != std::string_view::npos) {
    auto parsed = decimal(rest.substr(dot + 1));
    if (!parsed) return std::nullopt;
    attempt = *parsed;
    rest = rest.substr(0, dot);
  }
  // The match is exact and case-sensitive; read() passes over folders with any other role.
  if (rest != "architect" && rest != "developer" && rest != "reviewer") return std::nullopt;
  return PhaseName{.iteration = *iteration, .role = std::string(rest), .attempt = attempt};
}

// The lambda takes unsigned char because std::tolower is undefined for negative char values.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Accepts two layouts: a "phases" list whose items carry their own adapter, or a "roles" list that
// shares the adapter named on the launch itself. Items without a name are skipped.
std::optional<VzkLaunch> launch_of(const nlohmann::json& launch) {
  if (!launch.is_object()) return std::nullopt;
  VzkLaunch out{.profile = j::text(j::member(launch, "profile"), "id"), .phases = {}};
  const auto& phases = j::member(launch, "phases");
  // An empty "phases" array counts as absent, so "roles" still gets its turn.
  if (phases.is_array() && !phases.empty()) {
    for (const auto& phase : phases) {
      auto name = j::text(phase, "phase");
      if (!name) continue;
      out.phases.push_back(VzkLaunchPhase{.phase = *name,
                                          .adapter = j::text(phase, "adapter_id"),
                                          .adapter_version = j::text(phase, "adapter_version"),
                                          .model = j::text(phase, "model"),
                                          .measured_model = j::text(phase, "measured_model")});
    }
  } else if (const auto& roles = j::member(launch, "roles"); roles.is_array()) {
    for (const auto& role : roles) {
      auto name = j::text(role, "role");
      if (!name) continue;
      out.phases.push_back(VzkLaunchPhase{.phase = *name,
                                          .adapter = j::text(launch, "adapter_id"),
                                          .adapter_version = j::text(launch, "adapter_version"),
                                          .model = j::text(role, "model"),
                                          .measured_model = std::nullopt});
    }
  }
  if (!out.profile && out.phases.empty()) return std::nullopt;
  return out;
}

// The total stays unset until a first figure arrives, which keeps "nothing recorded" distinct from
// a recorded zero.
void add_to(std::optional<double>& total, const std::optional<double>& figure) {
  if (figure) total = total.value_or(0.0) + *figure;
}

void add_to(std::optional<std::uint64_t>& total, const std::optional<std::uint64_t>& figure) {
  if (!figure) return;
  const std::uint64_t sum = total.value_or(0) + *figure;
  // Unsigned addition wraps, and a wrapped sum is smaller than either operand: UINT64_MAX - 1 plus
  // 3 gives 1, which is below 3, so the total is pinned at UINT64_MAX.
  total = sum < *figure ? UINT64_MAX : sum;
}

}  // namespace

std::string clip(std::string_view text, std::size_t max) {
  if (util::utf8::count_chars(text) <= max) return std::string(text);
  // The limit counts characters, not bytes, and the ellipsis comes on top of it, so a cut text has
  // max + 1 characters.
  return std::string(util::utf8::first_chars(text, max)) + "…";
}

// state.json is read before the folders because build_phase takes the filled tables; the totals
// come last, from the built phases.
VzkRunState read(const std::filesystem::path& root, std::chrono::system_clock::time_point now) {
  VzkRunState state;
  // A clock before the epoch is stamped as the epoch; build_phase still gets the unclamped now.
  state.read_at = util::time::iso8601_seconds(std::max(now, std::chrono::system_clock::time_point{}));
  const auto record = vzk_record(root);
  if (!record) return state;
  state.has_dossier = true;

  Tables tables;
  // If the document can't be read or is not an object, its fields stay unset and the tables empty,
  // but the phase folders are still listed.
  if (const auto document = read_json(*record / "state.json"); document && document->is_object()) {
    state.shape = j::text(*document, "shape");
    state.ceiling = j::count(*document, "ceiling");
    state.outcome = j::text(*document, "outcome");
    if (const auto& history = j::member(*document, "history"); history.is_array()) {
      for (const auto& entry : history) {
        const auto iteration = j::count(entry, "iteration");
        if (!iteration) continue;
        Tables::Verdict verdict{.verdict = j::text(entry, "verdict"), .blocking = {}};
        if (const auto& blocking = j::member(entry, "blocking"); blocking.is_array()) {
          for (const auto& item : blocking) {
            if (auto criterion = j::text(item, "criterion")) verdict.blocking.push_back(*criterion);
          }
        }
        // When an iteration occurs twice in the history, the later entry replaces the earlier one.
        tables.history.insert_or_assign(*iteration, std::move(verdict));
      }
    }
    if (const auto& spend = j::member(*document, "spend"); spend.is_array()) {
      for (const auto& entry : spend) {
        const auto iteration = j::count(entry, "iteration");
        const auto role = j::text(entry, "role");
        if (!iteration || !role) continue;
        // The key follows the folder names: role in lower case, as phase_name demands, and attempt
        // 0 when none is given. A later duplicate wins here too.
        tables.spend.insert_or_assign(
            std::make_tuple(*iteration, lower(*role), j::count(entry, "attempt").value_or(0)),
            VzkSpend{.cost_usd = j::number(entry, "cost_usd"),
                     .duration_ms = j::count(entry, "duration_ms"),
                     .turns = j::count(entry, "turns")});
      }
    }
    state.launch = launch_of(j::member(*document, "launch"));
  }

  struct Found {
    PhaseName name;
    std::string dir;
  };
  std::vector<Found> found;
  std::error_code error;
  std::filesystem::directory_iterator entries(*record, error);
  if (!error) {
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
      // A failure part way through ends the scan without throwing and keeps the folders already
      // found.
      if (error) break;
      std::error_code kind_error;
      if (!std::filesystem::is_directory(it->path(), kind_error)) continue;
      const std::string dir = util::utf8::decode_lossy(it->path().filename().string());
      if (auto name = phase_name(dir)) found.push_back(Found{.name = std::move(*name), .dir = dir});
    }
  }
  // Directory order is unspecified, so sort by number, which puts iteration 10 after 9. Attempt
  // precedes the folder name: "1-reviewer" comes before "1-developer.1".
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.name.iteration, a.name.attempt, a.dir) < std::tie(b.name.iteration, b.name.attempt, b.dir);
  });

  VzkSpend total;
  for (const auto& phase : found) {
    auto built = build_phase(*record / phase.dir, phase.dir, phase.name.iteration, phase.name.role, phase.name.attempt,
                             tables, now);
    // Only phases that have a folder count towards the total; a spend entry in state.json without
    // one adds nothing.
    if (built.spend) {
      add_to(total.cost_usd, built.spend->cost_usd);
      add_to(total.duration_ms, built.spend->duration_ms);
      add_to(total.turns, built.spend->turns);
    }
    state.phases.push_back(std::move(built));
  }
  // With no figure from any phase the total stays unset rather than becoming an empty object.
  if (total.any()) state.total = total;
  return state;
}

}  // namespace mq::runs::dossier
