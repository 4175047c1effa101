// Briefing files, role instructions and how the chosen document reaches the agent.
#include "developments/briefing.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "developments/catalog.h"
#include "diagnostics/diagnostics.h"
#include "governance/engine/briefing.h"
#include "paths/paths.h"
#include "util/file_id.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/result.h"
#include "util/utf8.h"

namespace mq::briefing {

// Chooses the single document a thread's agent starts with and puts it in the form the profile
// asks for. prepare_briefing first renews or removes the briefing file, depending on whether the
// thread has a level, and then prefers the role instructions found in the development record.
// launch_args and launch_env take the chosen path and answer for different vehicle kinds, so at
// most one of them yields something. write and remove both get their path from path_for, which
// refuses names that would leave the folder.
std::expected<std::filesystem::path, CoreError> path_for(std::string_view name) {
  MQ_ASSIGN_OR_RETURN(const std::filesystem::path home, paths::morvaquentis_home());
  const std::filesystem::path folder = home / "briefings";
  const std::string file = std::string(name) + ".md";
  // One plain component: no separator of either kind, no NUL, not "." or "..".
  const std::filesystem::path path = folder / file;
  // The check sees the name with its suffix. So ".." becomes "...md" and an empty name becomes
  // ".md", both plain file names that pass, while "../t1" still holds a separator and is refused.
  if (!util::is_safe_file_id(file) || !util::path::parent(path) ||
      !util::path::same_path(*util::path::parent(path), folder)) {
    return std::unexpected(CoreError::from_io(
        fmt::format("'{}' no puede nombrar un briefing: la ruta saldría de {}", name, folder.string())));
  }
  return path;
}

std::expected<std::filesystem::path, CoreError> write(std::string_view name, std::string_view contents) {
  MQ_ASSIGN_OR_RETURN(std::filesystem::path path, path_for(name));
  // Comes after path_for, so a refused name does not even create the folder.
  if (auto made = util::fs::create_folders(path.parent_path()); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  // The temporary carries a process-wide counter beside the process id, so two starts of one
  // thread's session never write the same temporary.
  if (auto replaced = util::fs::replace_file(path, contents); !replaced) {
    return std::unexpected(util::to_core_error(replaced.error()));
  }
  return path;
}

std::expected<void, CoreError> remove(std::string_view name) {
  MQ_ASSIGN_OR_RETURN(const std::filesystem::path path, path_for(name));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(CoreError::from_io(errno));
  return {};
}

std::vector<std::string> launch_args(const agents::profile::AgentProfile& profile,
                                     const std::optional<std::filesystem::path>& path) {
  using Kind = agents::profile::BriefingVehicle::Kind;
  if (!path || !profile.briefing || profile.briefing->kind != Kind::arg) return {};
  const std::string shown = util::utf8::decode_lossy(path->native());
  constexpr std::string_view marker = "{briefing}";
  std::vector<std::string> args;
  for (const auto& arg : profile.briefing->args) {
    std::string out;
    std::size_t at = 0;
    // The search runs over the original argument and goes on after the last marker, so a path that
    // itself contains "{briefing}" is not expanded again. The marker has 10 characters: in
    // "{briefing}:{briefing}" the finds are at 0 and 11, `at` becomes 10 and then 21, and the tail
    // is empty.
    for (auto found = arg.find(marker); found != std::string::npos; found = arg.find(marker, at)) {
      out.append(arg, at, found - at);
      out += shown;
      at = found + marker.size();
    }
    // Copies what follows the last marker, or the whole argument when it has none.
    out.append(arg, at);
    args.push_back(std::move(out));
  }
  return args;
}

std::optional<std::pair<std::string, std::string>> launch_env(const agents::profile::AgentProfile& profile,
                                                              const std::optional<std::filesystem::path>& path) {
  using Kind = agents::profile::BriefingVehicle::Kind;
  if (!path || !profile.briefing || profile.briefing->kind != Kind::env) return std::nullopt;
  return std::pair{profile.briefing->name, path->string()};
}

}  // namespace mq::briefing

namespace mq {

std::optional<std::filesystem::path> role_instructions(const threads::model::Thread& thread) {
  if (!thread.development_id) return std::nullopt;
  auto home = paths::quillaret_home();
  if (!home) return std::nullopt;
  // Development records lie under the home asked for above, which comes from another function than
  // the one path_for uses for briefings.
  auto record = developments::catalog::read(*home / "developments", *thread.development_id);
  if (!record || !record->threads) return std::nullopt;
  for (const auto& entry : *record->threads) {
    if (entry.id != thread.id) continue;
    // The entry with the thread's id settles the answer: without instructions the search stops
    // here and the caller falls back to the level's file.
    if (!entry.instructions) return std::nullopt;
    return std::filesystem::path(*entry.instructions);
  }
  return std::nullopt;
}

namespace {

// The briefing file of the thread's level, written now; none (after a warning) when it cannot be.
std::optional<std::filesystem::path> level_document(const threads::model::Thread& thread, const std::string& level) {
  auto criterion = governance::engine::briefing_for(level, std::nullopt);
  if (!criterion) {
    diagnostics::warned(fmt::format("[briefing] the engine did not give the criterion for '{}': {}", level,
                                    criterion.error().to_string()));
    return std::nullopt;
  }
  // The call worked but the engine has no criterion for this level. Like a failed call, this
  // returns before writing, so an older briefing file stays on disk but is not handed over.
  if (!*criterion) {
    diagnostics::warned(fmt::format(
        "[briefing] '{}' declares the level '{}', which this engine does not publish; starting without a briefing",
        thread.id, level));
    return std::nullopt;
  }
  auto written = briefing::write(thread.id, **criterion);
  if (!written) {
    diagnostics::warned(
        fmt::format("[briefing] could not be written for '{}': {}", thread.id, written.error().to_string()));
    return std::nullopt;
  }
  return std::move(*written);
}

}  // namespace

std::optional<std::filesystem::path> prepare_briefing(const threads::model::Thread& thread) {
  std::optional<std::filesystem::path> level;
  // Without a level an earlier briefing file is out of date and goes. Should the removal fail,
  // `level` is still empty, so the old file does not reach the agent.
  if (!thread.spec_level) {
    (void)briefing::remove(thread.id);
  } else {
    level = level_document(thread, *thread.spec_level);
  }
  // Looked up after the level's file is written, so a thread with both gets its briefing file
  // renewed even though only the instructions are returned.
  auto instructions = role_instructions(thread);
  if (!instructions) return level;
  if (level) {
    diagnostics::warned(fmt::format(
        "[briefing] '{}' lleva las instrucciones de su rol; el criterio de su nivel no cabe en la via del perfil y no viaja",
        thread.id));
  }
  return instructions;
}

}  // namespace mq
