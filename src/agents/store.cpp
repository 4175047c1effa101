// Listing, loading, checking, saving and deleting profile files.
#include "agents/store.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "agents/waiting_setup.h"
#include "util/result.h"
#include "paths/paths.h"
#include "threads/slug.h"
#include "util/file_id.h"
#include "util/fs.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::agents::profile {
namespace {

// Reads, checks, writes and deletes agent profiles kept as one JSON file each. Reading goes
// through read_text and then parse; list_in drops a file that fails either step, while load_from
// returns an error for it. Neither runs the three check functions: save does, after making the
// slug and before touching the disk, so a file edited by hand can load and still be refused when
// saved. The forms without a folder argument only look up the agents folder and pass it on.
constexpr std::string_view briefing_marker = "{briefing}";
constexpr std::string_view prompt_marker = "{prompt}";
// check_transcript both searches this list and prints it in its error, so a name added here is
// accepted and advertised at once.
constexpr std::string_view known_formats[] = {"claude-code-jsonl", "codex-rollout-jsonl"};

// The marker may sit anywhere inside an argument: `--file={briefing}` counts as well as a bare
// `{briefing}`. An empty list holds no marker.
bool holds_marker(const std::vector<std::string>& args, std::string_view marker) {
  return std::ranges::any_of(args, [&](const std::string& arg) { return arg.find(marker) != std::string::npos; });
}

std::expected<Path, CoreError> agents_folder() {
  MQ_ASSIGN_OR_RETURN(const Path home, mq::paths::quillaret_home());
  return home / "agents";
}

// Both callers discard the message: list_in skips the file and load_from answers profileNotFound.
// Bytes that are not UTF-8 therefore never reach the JSON reader and are never reported as an
// invalid profile.
std::expected<std::string, std::string> read_text(const Path& path) {
  auto bytes = util::fs::read_file(path);
  if (!bytes) return std::unexpected(bytes.error().description());
  if (!util::utf8::is_valid(*bytes)) return std::unexpected("not UTF-8");
  return std::move(*bytes);
}

}  // namespace

std::expected<std::vector<AgentProfile>, CoreError> list_in(const Path& folder) {
  std::error_code error;
  // With the error code passed in, a path that is missing, is a plain file or cannot be examined
  // gives false instead of throwing, and all of these list as empty.
  if (!std::filesystem::is_directory(folder, error)) return std::vector<AgentProfile>{};
  std::filesystem::directory_iterator it(folder, error);
  if (error) return std::unexpected(CoreError::from_io(error));
  std::vector<AgentProfile> profiles;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    // A failure partway through ends the listing but keeps the profiles gathered so far, unlike a
    // failure to open the folder, which is returned.
    if (error) break;
    const Path& path = it->path();
    // The comparison is case-sensitive, so `x.JSON` is passed over, and so is a leftover temporary
    // such as `.a.123.tmp`.
    if (path.extension() != ".json" || path.stem().empty()) continue;
    auto text = read_text(path);
    if (!text) continue;
    auto profile = parse(path.stem().native(), *text);
    if (profile) profiles.push_back(std::move(*profile));
  }
  // std::string compares bytes as unsigned values: upper case before lower case, no locale.
  std::ranges::stable_sort(profiles, {}, &AgentProfile::name);
  return profiles;
}

std::expected<std::vector<AgentProfile>, CoreError> list() {
  MQ_ASSIGN_OR_RETURN(const Path folder, agents_folder());
  return list_in(folder);
}

std::expected<AgentProfile, CoreError> load_from(const Path& folder, std::string_view id) {
  // record_path only joins strings, so an id like `../x` has to be stopped before a path is built
  // from it. It is answered as not found, the same as an id without a file.
  if (!util::is_safe_file_id(id)) return std::unexpected(CoreError::profile_not_found(std::string(id)));
  auto text = read_text(store::record_path(folder, id));
  if (!text) return std::unexpected(CoreError::profile_not_found(std::string(id)));
  // The id inside the file is not compared with the one asked for: if `a.json` holds the id `b`,
  // loading `a` returns a profile whose id is `b`.
  return parse(id, *text);
}

std::expected<AgentProfile, CoreError> load(std::string_view id) {
  MQ_ASSIGN_OR_RETURN(const Path folder, agents_folder());
  return load_from(folder, id);
}

std::expected<AgentProfile, CoreError> parse(std::string_view id, std::string_view text) {
  auto profile = util::json::read_text<AgentProfile>(text);
  if (!profile) return std::unexpected(CoreError::profile_invalid(std::string(id), profile.error().text()));
  return std::move(*profile);
}

std::expected<void, CoreError> check_briefing(std::string_view id, const AgentProfile& profile) {
  // Only the `arg` vehicle needs a marker. With that kind an empty argument list is refused too,
  // since no argument can carry the marker.
  if (!profile.briefing || profile.briefing->kind != BriefingVehicle::Kind::arg) return {};
  if (holds_marker(profile.briefing->args, briefing_marker)) return {};
  return std::unexpected(CoreError::profile_invalid(
      std::string(id),
      fmt::format("`briefing` declara la vía `arg` pero ninguno de sus argumentos lleva `{}`, así que el "
                  "agente no recibiría nada. Pon el marcador donde vaya la ruta, o elige la vía `none`.",
                  briefing_marker)));
}

std::expected<void, CoreError> check_transcript(std::string_view id, const AgentProfile& profile) {
  if (!profile.transcript) return {};
  const auto& transcript = *profile.transcript;
  // The format is looked at before the folder, so a profile wrong in both gets the format error.
  if (std::ranges::find(known_formats, transcript.format) == std::end(known_formats)) {
    return std::unexpected(CoreError::profile_invalid(
        std::string(id),
        fmt::format("`transcript.format` nombra `{}`, y esta aplicación no tiene lector para ese formato: la "
                    "conversación no se podría exportar. Usa uno de estos —{}— o quita `transcript`.",
                    transcript.format, fmt::join(known_formats, ", "))));
  }
  // An empty home is enough because only success or failure matters and the rule looks at the text
  // alone. `~/.x/projects` passes and `~/../x` fails, whether or not either exists on disk.
  if (!waiting_setup::resolve_under_home({}, transcript.dir)) {
    return std::unexpected(CoreError::profile_invalid(
        std::string(id), fmt::format("`transcript.dir` tiene que empezar por `~/` y quedarse dentro de la "
                                     "carpeta personal, y `{}` no lo hace.",
                                     transcript.dir)));
  }
  return {};
}

std::expected<void, CoreError> check_one_shot(std::string_view id, const AgentProfile& profile) {
  // Being present is what demands the marker, so a one-shot part with no arguments is refused as
  // well.
  if (!profile.one_shot || holds_marker(profile.one_shot->args, prompt_marker)) return {};
  return std::unexpected(CoreError::profile_invalid(
      std::string(id), fmt::format("`oneShot` declares arguments and none of them carries `{}`, so the agent "
                                   "would never be told what to rewrite. Put the marker where the prompt goes, "
                                   "or remove `oneShot`.",
                                   prompt_marker)));
}

}  // namespace mq::agents::profile

namespace mq::agents::store {

Path record_path(const Path& folder, std::string_view id) { return folder / (std::string(id) + ".json"); }

std::expected<profile::AgentProfile, CoreError> save(const Path& folder, const profile::AgentProfile& given) {
  // The slug comes first because the later errors name the profile by it: given `My Agent`, they
  // speak of `my-agent`.
  MQ_ASSIGN_OR_RETURN(const std::string slug, threads::slug::slugify(given.id));
  if (util::text::is_blank(given.command)) {
    return std::unexpected(CoreError::profile_invalid(slug, "a profile without an executable is not a profile"));
  }
  MQ_TRY(profile::check_briefing(slug, given));
  MQ_TRY(profile::check_transcript(slug, given));
  MQ_TRY(profile::check_one_shot(slug, given));
  // The copy takes the slug as its id so that the file's name and the id inside it agree. The
  // caller gets this copy back, not the profile it passed in.
  profile::AgentProfile saved = given;
  saved.id = slug;
  const std::string text = profile::to_pretty_text(saved);
  // The folder is created only after every check has passed, so a refused save does not leave an
  // empty folder behind.
  if (auto made = util::fs::create_folders(folder); !made) return std::unexpected(util::to_core_error(made.error()));
  // The temporary's name carries a process-wide counter, so two saves of one id never share it.
  auto written = util::fs::replace_file(record_path(folder, slug), text, {.temp_stem = slug});
  if (!written) return std::unexpected(util::to_core_error(written.error()));
  return saved;
}

std::expected<void, CoreError> remove(const Path& folder, std::string_view id) {
  if (!util::is_safe_file_id(id)) return std::unexpected(CoreError::profile_not_found(std::string(id)));
  // Removing straight away and reading ENOENT afterwards avoids a separate existence test, whose
  // answer could be outdated by the time of the unlink.
  if (::unlink(record_path(folder, id).c_str()) == 0) return {};
  if (errno == ENOENT) return std::unexpected(CoreError::profile_not_found(std::string(id)));
  return std::unexpected(CoreError::from_io(errno));
}

}  // namespace mq::agents::store
