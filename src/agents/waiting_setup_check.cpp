// Checking and repairing a profile's waiting setup, and running its verify command.
#include "agents/waiting_setup.h"

#include <fmt/format.h>

#include "util/fs.h"
#include "util/json.h"
#include "util/process.h"
#include "util/utf8.h"
#include "util/result.h"

namespace mq::agents::waiting_setup {
namespace {

using profile::WaitingSetupStep;

// Judges a profile's setup steps and carries them out. Checking and repairing both find a step's
// file through real_under_home, so the file that is judged is the file that is written, and a
// merge step is judged by running the same merge that repairing would write. check turns a failure
// into an unsatisfied step or an unknown verdict and goes on, while repair stops at the first
// failing step. After the last step repair changes a copy of the profile and passes that copy to
// check, so the status it returns describes the profile it returns.
constexpr std::string_view outside_home = "fuera del directorio personal";

std::string_view verified_name(Verified verified) {
  switch (verified) {
    case Verified::yes: return "yes";
    case Verified::no: return "no";
    case Verified::unknown: break;
  }
  return "unknown";
}

std::string pretty(const nlohmann::json& value) { return util::json::write(value, util::json::Layout::pretty) + "\n"; }

std::string describe(const WaitingSetupStep& step) {
  if (step.kind == WaitingSetupStep::Kind::file) return fmt::format("Escribir {}", step.path);
  return fmt::format("Añadir lo nuestro a {}, conservando el resto", step.path);
}

// Two locations are worked out: the real one is read for the test, the lexical one is shown. For a
// refused step no file is read, and the path is shown as the profile wrote it.
StepStatus status_of(const WaitingSetupStep& step, const Path& home) {
  const auto lexical = resolve_under_home(home, step.path);
  const auto real = real_under_home(home, step.path);
  if (!lexical || !real) {
    return {fmt::format("{} — {}, no se aplicará", step.path, outside_home), false, step.path};
  }
  const auto met = satisfied(step, *real);
  // A merge step over a file that is not valid JSON gives an error here, which is shown as not
  // satisfied.
  return {describe(step), met.value_or(false), lexical->string()};
}

// The profile must have a waiting setup, which is dereferenced untested; check returns early
// without one.
bool profile_ready(const profile::AgentProfile& profile) {
  const auto& setup = *profile.waiting_setup;
  if (profile.waiting_file != setup.file) return false;
  // A setup without a working file makes no demand on the profile's own working_file.
  return !setup.working_file || profile.working_file == setup.working_file;
}

Verified verify(const profile::WaitingVerify& verify, std::chrono::milliseconds limit) {
  // A verify command that never ends would hold the check forever: it gets a bounded time, and
  // its whole process group is stopped after that.
  util::process::Command command{.program = verify.command, .args = verify.args};
  command.time_limit = limit;
  command.kill_grace = std::chrono::milliseconds(500);
  const auto ran = util::process::run(command);
  // A command that failed to start, ended badly or ran out of time gives unknown, even if it had
  // already printed the wanted text.
  if (!ran || !ran->termination.success()) return Verified::unknown;
  // Lossy decoding lets output with invalid UTF-8 still be searched.
  return util::utf8::decode_lossy(ran->out).find(verify.contains) != std::string::npos ? Verified::yes : Verified::no;
}

std::expected<void, CoreError> apply(const WaitingSetupStep& step, const Path& home) {
  const auto real = real_under_home(home, step.path);
  if (!real) {
    return std::unexpected(
        CoreError::io_error(fmt::format("{} cae {}, así que no se ha aplicado", step.path, outside_home)));
  }
  if (step.kind == WaitingSetupStep::Kind::file) return write_atomically(*real, step.content);
  // An empty marker is found in every element, so the merge would drop all of the user's own
  // array entries.
  if (step.marker.empty()) {
    return std::unexpected(
        CoreError::io_error(fmt::format("{} no declara un marcador, así que no se ha aplicado", step.path)));
  }
  // A parse failure returns here, before anything is written, so the user's file keeps its bytes.
  MQ_ASSIGN_OR_RETURN(const auto current, read_json(*real));
  const auto merged = merge(current, util::json::to_sorted_json(step.value), step.marker);
  return write_atomically(*real, pretty(merged));
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const StepStatus& status) {
  json = nlohmann::ordered_json{{"describe", status.describe}, {"satisfied", status.satisfied}, {"path", status.path}};
}

void to_json(nlohmann::ordered_json& json, const SetupStatus& status) {
  json = nlohmann::ordered_json{
      {"profileReady", status.profile_ready}, {"steps", status.steps}, {"verified", verified_name(status.verified)}};
}

std::expected<bool, CoreError> satisfied(const WaitingSetupStep& step, const Path& path) {
  if (step.kind == WaitingSetupStep::Kind::file) {
    const auto text = util::fs::read_file(path);
    // The validity test comes before the comparison, so a file that is not UTF-8 never counts as
    // satisfied.
    return text && util::utf8::is_valid(*text) && *text == step.content;
  }
  if (step.marker.empty()) return false;
  // A missing file reads as an empty object, so a step whose value is {} is satisfied without the
  // file existing.
  MQ_ASSIGN_OR_RETURN(const auto current, read_json(path));
  // Compared as written, so that key order does not count and 1 and 1.0 stay different.
  return util::json::write(merge(current, util::json::to_sorted_json(step.value), step.marker)) ==
         util::json::write(current);
}

SetupStatus check(const profile::AgentProfile& profile, const Path& home, std::chrono::milliseconds verify_limit) {
  if (!profile.waiting_setup) return {};
  const auto& setup = *profile.waiting_setup;
  SetupStatus status;
  for (const auto& step : setup.steps) status.steps.push_back(status_of(step, home));
  status.profile_ready = profile_ready(profile);
  if (setup.verify) status.verified = verify(*setup.verify, verify_limit);
  return status;
}

std::expected<std::pair<profile::AgentProfile, SetupStatus>, CoreError> repair(const profile::AgentProfile& profile,
                                                                               const Path& home,
                                                                               std::chrono::milliseconds verify_limit) {
  if (!profile.waiting_setup) {
    return std::unexpected(CoreError::io_error("este perfil no declara cómo se instala su supervisión"));
  }
  const auto& setup = *profile.waiting_setup;
  for (const auto& step : setup.steps) MQ_TRY(apply(step, home));
  profile::AgentProfile updated = profile;
  updated.waiting_file = setup.file;
  // Without a working file in the setup, the profile keeps the one it had.
  if (setup.working_file) updated.working_file = setup.working_file;
  SetupStatus status = check(updated, home, verify_limit);
  return std::pair{std::move(updated), std::move(status)};
}

}  // namespace mq::agents::waiting_setup
