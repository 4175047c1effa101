// The chain-runner plan and argument list, the program start and the run events.
#include "runs/invocation.h"

#include <cstdlib>

#include "diagnostics/diagnostics.h"
#include "lib/app.h"
#include "paths/paths.h"
#include "preferences/preferences.h"
#include "runs/dossier.h"
#include "runs/subjects.h"
#include "util/result.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::runs {
namespace {

std::string text_of(const std::filesystem::path& path) { return util::utf8::decode_lossy(path.string()); }

// A failed emission is logged and goes no further, so the callers cannot tell and the run carries
// on. Payloads become JSON through the to_json overloads below.
void emit(const lib::App& app, std::string_view event, nlohmann::ordered_json payload) {
  if (auto failed = app.emit(event, std::move(payload))) {
    diagnostics::warned("[ipc] a run event could not be emitted: " + *failed);
  }
}

}  // namespace

// The checks run in a fixed order: the kind, then the profile, then the preferences and the home
// directory. A missing profile is therefore reported before anything is loaded.
std::expected<VzkPlan, CoreError> VzkPlan::resolve(commands::RunKind kind, const std::string& subject_text,
                                                   const std::optional<std::string>& second_part,
                                                   const std::optional<std::string>& profile, bool profile_may_be_absent,
                                                   commands::RunMode mode) {
  // The mode is kept for every kind; the other fields stay at their defaults unless the run is a
  // chain-runner one.
  VzkPlan plan{.mode = mode};
  if (kind != commands::RunKind::vzk) return plan;
  // A blank profile counts as none, so it leads to the error below unless the caller allows a plan
  // without a profile.
  if (profile && !util::text::is_blank(*profile)) plan.profile = *profile;
  if (!plan.profile && !profile_may_be_absent) return std::unexpected(CoreError::profile_not_chosen());
  const auto preferences = preferences::with_missing_resolved(preferences::load());
  plan.exe = preferences.kestrune_exe;
  // A missing program is no error here: it is passed on in the plan, and a preference that says
  // nothing counts as not missing.
  plan.exe_missing = preferences.kestrune_exe_missing.value_or(false);
  MQ_ASSIGN_OR_RETURN(const auto home, paths::morvaquentis_home());
  // Only the path is worked out; nothing is written or checked at this point.
  plan.subject = home / "vzk" / (subject_file_stem(subject_text, second_part) + ".md");
  return plan;
}

// Takes the command over unchanged and removes nothing from the environment, unlike vzk_spec.
Invocation Invocation::of(const commands::CommandSpec& spec) {
  return Invocation{.command = spec.command, .args = spec.args, .env = spec.env, .removed = {}};
}

// Works on a copy, so the invocation it is called on keeps its arguments. The role architect with
// the file /tmp/a.md appends "--instruct" and "architect=/tmp/a.md" after whatever is already
// there.
Invocation Invocation::instructing(const std::vector<chain::Instruction>& instructions) const {
  Invocation out = *this;
  for (const auto& instruction : instructions) {
    out.args.push_back("--instruct");
    out.args.push_back(instruction.role + "=" + text_of(instruction.file));
  }
  return out;
}

// Builds one of two argument lists. A new run gives duo, the subject, --json, the profile if there
// is one, --dir and then the --with pairs; resuming gives only resume, the record, --json and the
// profile.
Invocation vzk_spec(const std::string& exe, bool resuming, const std::filesystem::path& dir,
                    const std::filesystem::path& subject, const std::vector<std::filesystem::path>& with_files,
                    const std::optional<std::string>& profile) {
  // The removed variables would point git at another repository or index than the one in the given
  // directory.
  Invocation out{.command = exe, .args = {}, .env = std::nullopt, .removed = VZK_REMOVED_ENV};
  auto& args = out.args;
  if (resuming) {
    // When no record is found the older layout's path is passed all the same, without a check that
    // it exists.
    const auto record = vzk_record(dir).value_or(dir / ".vzk" / "run");
    args = {"resume", text_of(record), "--json"};
    if (profile) args.insert(args.end(), {"--profile", *profile});
    // The subject and the extra files are not used when resuming.
    return out;
  }
  args = {"duo", text_of(subject), "--json"};
  if (profile) args.insert(args.end(), {"--profile", *profile});
  args.insert(args.end(), {"--dir", text_of(dir)});
  // Taking an error code keeps the check from throwing; a document that cannot be examined is left
  // out like one that is absent.
  std::error_code error;
  if (const auto document = dir / "quillaret.md"; std::filesystem::is_regular_file(document, error)) {
    args.insert(args.end(), {"--with", text_of(document)});
  }
  // The caller's files follow the worktree's own document, in the order given.
  for (const auto& file : with_files) args.insert(args.end(), {"--with", text_of(file)});
  return out;
}

// Turns an invocation into a request for a pseudo-terminal session and hands the sink over to it.
// Errors of the start are returned to the caller as they are.
std::expected<std::unique_ptr<pty::session::PtySession>, CoreError> spawn(const std::string& thread_id,
                                                                          const Invocation& invocation,
                                                                          const std::filesystem::path& root,
                                                                          std::optional<Size> size,
                                                                          pty::session::SessionSink sink) {
  std::vector<std::pair<std::string, std::string>> added;
  if (invocation.env) added.assign(invocation.env->begin(), invocation.env->end());
  std::vector<std::string> set_here;
  for (const auto& name : invocation.removed) {
    // A variable set to an empty value counts as set, since getenv gives null only for one that is
    // not there. This list serves the diagnostics alone; the request below names every variable to
    // remove, set or not.
    if (std::getenv(name.c_str()) != nullptr) set_here.push_back(name);
  }
  if (!set_here.empty()) diagnostics::run_env(thread_id, set_here);
  // Without a size from the caller the terminal starts with 80 columns and 24 rows.
  const Size used = size.value_or(Size{});
  return pty::session::PtySession::spawn_program(pty::session::SpawnRequest{.id = thread_id,
                                                                            .program = invocation.command,
                                                                            .args = invocation.args,
                                                                            .env = std::move(added),
                                                                            .env_remove = invocation.removed,
                                                                            .cwd = root,
                                                                            .cols = used.cols,
                                                                            .rows = used.rows,
                                                                            .sink = std::move(sink),
                                                                            .answer_cursor = true});
}

// The ordered JSON keeps its keys in the order they are assigned here.
void to_json(nlohmann::ordered_json& json, const RunOutputPayload& payload) {
  json = nlohmann::ordered_json::object();
  json["ordinal"] = payload.ordinal;
  json["threadId"] = payload.thread_id;
  json["kind"] = payload.kind;
  json["data"] = payload.data;
}

void to_json(nlohmann::ordered_json& json, const RunExitPayload& payload) {
  json = nlohmann::ordered_json::object();
  json["ordinal"] = payload.ordinal;
  json["threadId"] = payload.thread_id;
  json["kind"] = payload.kind;
  // The code is always present, as null when there is none, whereas the step is left out
  // altogether when it is unset.
  json["code"] = payload.code ? nlohmann::ordered_json(*payload.code) : nlohmann::ordered_json(nullptr);
  if (payload.step) json["step"] = *payload.step;
}

// The text and the thread id are both strings, so swapping them in a call would still compile.
void emit_output(const lib::App& app, std::uint64_t ordinal, const std::string& text, commands::RunKind kind,
                 const std::string& thread_id) {
  emit(app, "run_output", RunOutputPayload{.ordinal = ordinal, .thread_id = thread_id, .kind = kind, .data = text});
}

void emit_exit(const lib::App& app, const RunExitPayload& payload) { emit(app, "run_exit", payload); }

}  // namespace mq::runs
