// The chain runner's executable and its profiles.
#include "runs/profiles.h"

#include <array>
#include <set>

#include "preferences/preferences.h"
#include "util/json_read.h"
#include "util/process.h"
#include "util/utf8.h"

namespace mq::runs {

// Runs the configured runner executable with different arguments and turns its exit code and
// output into a list of profiles, a yes or no on one profile, or the verdict on a run. Every
// question goes through `ask_with`, which shares one time limit held by `answer_limit`. Profile
// documents are read strictly, and whatever is wrong comes back as an error; verdicts are read
// leniently, and whatever is wrong becomes `Undecided`. `vzk_profile_check` resolves the
// executable first, so an undeclared or missing one is reported before anything is started.
std::expected<std::filesystem::path, CoreError> questioned_exe() {
  const auto preferences = preferences::with_missing_resolved(preferences::load());
  if (!preferences.kestrune_exe) return std::unexpected(CoreError::vzk_exe_undeclared());
  // An unset flag counts as present; only an explicit true stops here.
  if (preferences.kestrune_exe_missing.value_or(false)) {
    return std::unexpected(CoreError::vzk_exe_missing(*preferences.kestrune_exe));
  }
  return std::filesystem::path(*preferences.kestrune_exe);
}

// Returns the preference as stored, without the missing check of `questioned_exe`, so the path may
// name a file that is gone.
std::optional<std::filesystem::path> configured_vzk_exe() {
  auto exe = preferences::load().kestrune_exe;
  if (!exe) return std::nullopt;
  return std::filesystem::path(*exe);
}

std::expected<void, CoreError> vzk_profile_check(const std::string& profile) {
  auto exe = questioned_exe();
  if (!exe) return std::unexpected(std::move(exe).error());
  return profiles::check(*exe, profile);
}

}  // namespace mq::runs

namespace mq::runs::profiles {
namespace {

namespace json = util::json;

// The order must match the indexes that `read_json` fills in `PhasesDoc`: `read_document` pairs
// name i with phase i, so swapping two entries here alone would mislabel adapters and models.
constexpr std::array<std::string_view, 4> phase_names{"architect", "transcriber", "developer", "reviewer"};

struct PhaseDoc {
  std::string adapter;
  std::string model;
};

json::Status read_json(json::Node node, PhaseDoc& out) {
  return json::ObjectReader(node, "struct PhaseDoc").required("adapter", out.adapter).required("model", out.model).read();
}

struct PhasesDoc {
  std::array<PhaseDoc, 4> phases;
};

// All four phases are required; a profile lacking one fails, and with it the whole document.
json::Status read_json(json::Node node, PhasesDoc& out) {
  return json::ObjectReader(node, "struct PhasesDoc")
      .required("architect", out.phases[0])
      .required("transcriber", out.phases[1])
      .required("developer", out.phases[2])
      .required("reviewer", out.phases[3])
      .read();
}

// The profiles in the order of the text; an id given twice spoils the document.
struct Ordered {
  // A vector of pairs rather than a map, because a map would sort the ids and lose the order of
  // the text.
  std::vector<std::pair<std::string, PhasesDoc>> profiles;
};

json::Status read_json(json::Node node, Ordered& out) {
  const auto* object = node.value().if_object();
  if (object == nullptr) return std::unexpected(json::invalid_type(node, "an object of profiles by id"));
  std::set<std::string> seen;
  for (const auto& member : *object) {
    // The insert fails on a repeated id, and the error points at the end of the second key.
    // Without this check both entries would be appended and two profiles would share one id.
    if (!seen.insert(member.key).second) {
      return std::unexpected(node.error_at(member.key_end, "two profiles share the id `" + member.key + "`"));
    }
    PhasesDoc phases;
    if (auto status = read_json(node.child(member.value), phases); !status) return status;
    out.profiles.emplace_back(member.key, std::move(phases));
  }
  return {};
}

struct Document {
  std::string path;
  std::string default_profile;
  Ordered profiles;
};

json::Status read_json(json::Node node, Document& out) {
  return json::ObjectReader(node, "struct Document")
      .required("path", out.path)
      .required("default", out.default_profile)
      .required("profiles", out.profiles)
      .read();
}

// An answer without an exit code is worded as "signal", so error messages have something to show
// in place of a number.
std::string code_text(const RunnerAnswer& answer) {
  return answer.code ? std::to_string(*answer.code) : std::string("signal");
}

}  // namespace

// Hands out a reference to the one static limit, so assigning through it changes the limit of
// every later `ask_with` in the process.
std::chrono::milliseconds& answer_limit() {
  static std::chrono::milliseconds limit{10000};
  return limit;
}

// An error means that the runner could not be run or ran out of time. A nonzero exit is still an
// answer, so callers must look at `code` themselves.
std::expected<RunnerAnswer, util::IoError> ask_with(const std::filesystem::path& exe,
                                                   const std::vector<std::string>& args) {
  util::process::Command command{.program = exe.string(), .args = args};
  command.time_limit = answer_limit();
  // A runner that does not answer has no files of ours to tidy: it is killed at once.
  command.kill_grace = std::chrono::milliseconds(0);
  auto ran = util::process::run(command);
  if (!ran) return std::unexpected(ran.error().io);
  // Running out of time arrives as a successful `run`, so it has to be turned into an error here;
  // otherwise callers would treat the partial output as an answer.
  if (ran->termination.stopped == util::process::StopReason::time_limit) {
    return std::unexpected(util::IoError::other("it did not answer in 10 seconds"));
  }
  // Output that is not valid UTF-8 is decoded lossily instead of failing, so the texts can go into
  // JSON and messages.
  return RunnerAnswer{.stdout_text = util::utf8::decode_lossy(ran->out),
                      .stderr_text = util::utf8::decode_lossy(ran->err),
                      .code = ran->termination.exit_code};
}

void to_json(nlohmann::ordered_json& json, const VzkProfiles& profiles) {
  json = nlohmann::ordered_json::object();
  json["default"] = profiles.default_profile;
  json["path"] = profiles.path;
  json["profiles"] = nlohmann::ordered_json::array();
  for (const auto& profile : profiles.profiles) {
    nlohmann::ordered_json phases = nlohmann::ordered_json::array();
    for (const auto& phase : profile.phases) {
      phases.push_back({{"phase", phase.phase}, {"adapter", phase.adapter}, {"model", phase.model}});
    }
    json["profiles"].push_back({{"id", profile.id}, {"phases", std::move(phases)}});
  }
}

// Converts the document as parsed into the public form, turning the four fixed phase slots into a
// list of named phases. Extra checks, such as whether the default exists, are left to `discover`.
std::expected<VzkProfiles, std::string> read_document(std::string_view text) {
  auto read = json::read_text<Document>(text);
  if (!read) return std::unexpected(read.error().text());
  VzkProfiles out{.default_profile = read->default_profile, .path = read->path, .profiles = {}};
  for (auto& [id, doc] : read->profiles.profiles) {
    VzkProfile profile{.id = id, .phases = {}};
    for (std::size_t i = 0; i < phase_names.size(); ++i) {
      profile.phases.push_back(
          ProfilePhase{.phase = std::string(phase_names[i]), .adapter = doc.phases[i].adapter, .model = doc.phases[i].model});
    }
    out.profiles.push_back(std::move(profile));
  }
  return out;
}

// Limits a text to 2000 bytes, not characters, plus the ellipsis. If a three-byte character
// occupies bytes 1999 to 2001, byte 2000 is a continuation byte, so the cut moves back to 1999 and
// the character is dropped whole.
std::string clipped(std::string_view text) {
  constexpr std::size_t limit = 2000;
  if (text.size() <= limit) return std::string(text);
  std::size_t cut = limit;
  // Back up over continuation bytes to the start of the character that straddles the limit.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

// Gives back only a document with at least one profile whose default is among them; each way of
// falling short has its own error.
std::expected<VzkProfiles, CoreError> discover(const std::filesystem::path& exe) {
  const std::string path = exe.string();
  auto answer = ask_with(exe, {"profiles", "--json"});
  if (!answer) return std::unexpected(CoreError::profiles_not_executable(path, answer.error().description()));
  // Exit code 2 must be tested before the general nonzero case, which would otherwise swallow it.
  if (answer->code == 2) return std::unexpected(CoreError::profiles_incompatible(path, answer->stderr_text));
  // An absent code also compares unequal to 0, so a runner ended by a signal lands here too.
  if (answer->code != 0) {
    return std::unexpected(CoreError::profiles_exit_code(
        {.path = path, .code = code_text(*answer), .stdout_text = answer->stdout_text, .stderr_text = answer->stderr_text}));
  }
  auto document = read_document(answer->stdout_text);
  if (!document) {
    return std::unexpected(CoreError::profiles_not_a_document(
        {.path = path, .reason = document.error(), .stdout_text = clipped(answer->stdout_text)}));
  }
  // Tested before the default, since with no profiles the default could never be found and the
  // error would blame the wrong thing.
  if (document->profiles.empty()) return std::unexpected(CoreError::profiles_empty(path));
  std::string ids;
  bool listed = false;
  for (const auto& profile : document->profiles) {
    // Builds the list for the error message, with the separator only from the second id on: "a",
    // then "a, b".
    ids += (ids.empty() ? "" : ", ") + profile.id;
    listed = listed || profile.id == document->default_profile;
  }
  if (!listed) return std::unexpected(CoreError::profiles_default_missing(document->default_profile, ids));
  return std::move(*document);
}

// The exit code alone decides; standard output is ignored, and standard error is clipped into the
// error.
std::expected<void, CoreError> check(const std::filesystem::path& exe, const std::string& profile) {
  const std::string path = exe.string();
  auto answer = ask_with(exe, {"profiles", "--check", profile});
  if (!answer) return std::unexpected(CoreError::profiles_not_executable(path, answer.error().description()));
  if (answer->code == 0) return {};
  return std::unexpected(CoreError::profile_check_failed(
      {.path = path, .code = code_text(*answer), .stderr_text = clipped(answer->stderr_text)}));
}

}  // namespace mq::runs::profiles

namespace mq::runs::verdict {

// Looks for a known outcome first and falls back to the profile id noted in the record. Text that
// is not JSON, or has neither, gives an empty `Undecided`.
Verdict from_answer(std::string_view text) {
  // The `false` turns off exceptions, so a parse failure yields a discarded value that the next
  // line catches.
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return Undecided{};
  if (value.is_object()) {
    const auto outcome = value.find("outcome");
    if (outcome != value.end() && outcome->is_string()) {
      const auto& name = outcome->get_ref<const std::string&>();
      // Any other outcome name is not taken as decided and falls through to the profile lookup
      // below.
      if (name == "APPROVED" || name == "BLOCKED" || name == "ESCALATED" || name == "NO_CONVERGENCE") {
        Decided decided{.outcome = name, .iterations = std::nullopt};
        const auto iterations = value.find("iterations");
        // A negative, fractional or textual count is left unset; the outcome still stands without
        // it.
        if (iterations != value.end() && iterations->is_number_unsigned()) {
          decided.iterations = iterations->get<std::uint64_t>();
        }
        return decided;
      }
    }
  }
  const auto pointer = nlohmann::json::json_pointer("/launch/profile/id");
  // `contains` is false when any step of the path is absent, which keeps `at` from throwing.
  if (value.contains(pointer) && value.at(pointer).is_string()) {
    return Undecided{.recorded_profile = value.at(pointer).get<std::string>()};
  }
  return Undecided{};
}

// Failure to run, a timeout and a nonzero exit all become `Undecided`, so callers cannot tell them
// from a run without an outcome.
Verdict of(const std::filesystem::path& exe, const std::filesystem::path& record) {
  auto answer = profiles::ask_with(exe, {"show", util::utf8::decode_lossy(record.string()), "--json"});
  if (!answer || answer->code != 0) return Undecided{};
  return from_answer(answer->stdout_text);
}

}  // namespace mq::runs::verdict
