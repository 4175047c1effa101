// Finding the session's engine and probing its version, on a thread of its own.
#include "governance/engines/resolve.h"

#include "diagnostics/diagnostics.h"
#include "governance/engine/runner.h"
#include "launch/launch.h"
#include "util/process.h"
#include "util/text.h"
#include "util/time.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <pthread.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>

// Finds the engine program a session would start, asks it for its version and turns the answer
// into an engine record. The inherited environment and the session's variables are merged into one
// list, which is then split in two: the raw PATH for the search and the valid UTF-8 pairs for the
// version probe. A search that finds nothing is a normal result, recorded with what was searched.
// At launch all of this, and the writing of the record, happens on a detached thread, so the
// caller waits for none of it and failures end as warnings.
extern char** environ;

namespace mq::governance::engines {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps names unique: a later value replaces the earlier one in its place, so the order of first
// appearance stays.
void set_over(Pairs& environment, const std::string& name, const std::string& value) {
  auto same = std::ranges::find_if(environment, [&](const auto& pair) { return pair.first == name; });
  if (same != environment.end()) {
    same->second = value;
  } else {
    environment.emplace_back(name, value);
  }
}

// This process's environment as raw pairs, read now.
Pairs inherited() {
  Pairs pairs;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    // Entries without a name are skipped. The split is at the first equals sign, so `A=b=c` gives
    // the name `A` and the value `b=c`.
    if (equals == std::string_view::npos || equals == 0) continue;
    set_over(pairs, std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return pairs;
}

// The version the program prints, run with exactly `environment`.
std::optional<std::string> probe_version(const std::string& program, const Pairs& environment) {
  // A hit in an empty PATH entry is relative to this folder; it must not be looked up again.
  util::process::Command command{.program = program.find('/') == std::string::npos ? "./" + program : program,
                                 .args = {"--version"}};
  // Cleared, then set: every inherited name goes, and the child's own list comes back.
  for (const auto& [name, value] : inherited()) command.env_remove.push_back(name);
  command.env_set = environment;
  auto output = util::process::run(command);
  // A program killed by a signal has no exit code of 0 and ends here too, whatever it printed
  // before.
  if (!output || output->termination.exit_code != 0) return std::nullopt;
  const std::string decoded = util::utf8::decode_lossy(output->out);
  const auto trimmed = util::text::trim(decoded);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

ChildEnvironment childs_environment(const SessionVariables& variables) {
  Pairs environment = inherited();
  for (const auto& [name, value] : variables) set_over(environment, name, value);
  ChildEnvironment child;
  for (auto& [name, value] : environment) {
    if (name == "PATH") child.lookup.emplace_back(name, value);
    // PATH is held to this check only for `full`. One with a byte that is not UTF-8 is still
    // searched as it stands through `lookup`, but the probe runs without it.
    if (util::utf8::is_valid(name) && util::utf8::is_valid(value)) child.full.emplace_back(name, value);
  }
  return child;
}

EngineRecord resolve(const std::string& thread_id, const std::string& profile_id, const SessionVariables& variables) {
  // Being set is enough: a session PATH with an empty value still counts as the profile's own.
  const bool own_path = std::ranges::any_of(variables, [](const auto& pair) { return pair.first == "PATH"; });
  EngineRecord record{
      .thread_id = thread_id,
      .resolved_at = util::time::now_iso8601(),
      .environment = {.profile = profile_id,
                      .path_source = own_path ? PathSource::profile : PathSource::inherited},
  };
  const ChildEnvironment child = childs_environment(variables);
  auto found = launch::resolve_in(engine::program_name, child.lookup);
  if (!found) {
    record.outcome = Outcome::unresolved;
    record.searched = std::move(found.error().searched);
    return record;
  }
  record.outcome = Outcome::resolved;
  record.path = util::utf8::decode_lossy(found->path.native());
  // The probe gets the native bytes, because the decoded form stored in the record may no longer
  // name the file. A failed probe leaves the version empty and the outcome resolved.
  record.version = probe_version(found->path.native(), child.full);
  return record;
}

// The arguments are taken by value and moved into the thread, which may outlive the caller and so
// must not refer to its strings.
void record_at_launch(std::string thread_id, std::string profile_id, SessionVariables variables) {
  try {
    std::thread([thread_id = std::move(thread_id), profile_id = std::move(profile_id),
                 variables = std::move(variables)] {
      ::pthread_setname_np(::pthread_self(), "record-engine");
      const EngineRecord record = resolve(thread_id, profile_id, variables);
      if (auto written = write(record); !written) {
        diagnostics::warned(fmt::format("[engine] the engine record of thread '{}' could not be written: {}",
                                        thread_id, written.error().to_string()));
      }
    }).detach();
  } catch (const std::system_error&) {
    diagnostics::warned("[engine] the engine record thread could not be started");
  }
}

}  // namespace mq::governance::engines
