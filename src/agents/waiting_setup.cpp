// Waiting-setup paths under the home folder, the JSON merge and the setup's file writes.
#include "agents/waiting_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "util/fs.h"
#include "util/json.h"
#include "util/path.h"
#include "util/text.h"

namespace mq::agents::waiting_setup {
namespace {

// Enough for any sane chain of links; a loop of links ends here instead of spinning.
constexpr int max_link_hops = 40;

// Turns `~/` texts into paths under home, and reads, merges and writes JSON settings files.
// resolve_under_home judges the text alone, while real_under_home starts from its answer, follows
// links on disk and refuses a path whose real place lies outside the real home. read_json supplies
// an object even for a blank file, so merge has something to add to, and write_atomically stores
// bytes by replacing the whole file. is_link uses lstat because stat would describe the target
// instead of the link.
bool is_link(const Path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// `path` with the links at its end followed (also dangling ones, whose target a write would
// create), then the rest resolved through its deepest existing ancestor.
std::optional<Path> real_location(Path path) {
  for (int hop = 0; is_link(path); ++hop) {
    // Forty links may be followed; if the path is still a link after that, there is no answer.
    if (hop == max_link_hops) return std::nullopt;
    std::error_code error;
    const Path target = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    // A relative target counts from the folder holding the link: `/h/a/l` pointing to `../b`
    // becomes `/h/a/../b`.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  auto resolved = util::path::resolve(path);
  if (!resolved) return std::nullopt;
  return *resolved;
}

}  // namespace

std::optional<Path> resolve_under_home(const Path& home, std::string_view text) {
  if (text != "~" && !text.starts_with("~/") && !text.starts_with("~\\")) return std::nullopt;
  Path result = home;
  // Drops the tilde and its separator. A bare `~` needs its own case because substr(2) on one
  // character would throw.
  const Path rest{std::string(text.size() > 1 ? text.substr(2) : std::string_view())};
  // `~//etc` leaves `/etc`, and appending that to home would replace home altogether.
  if (rest.has_root_path()) return std::nullopt;
  for (const auto& part : rest) {
    if (part.empty() || part == ".") continue;
    // Refused wherever it appears, even in `~/a/../b`, which would stay inside by its text: if `a`
    // is a link, its parent on disk may be elsewhere.
    if (part == "..") return std::nullopt;
    result /= part;
  }
  return result;
}

std::optional<Path> real_under_home(const Path& home, std::string_view text) {
  const auto lexical = resolve_under_home(home, text);
  if (!lexical) return std::nullopt;
  // Home is resolved too because it may itself be reached through a link; its unresolved form
  // would then not be a prefix of the real path.
  const auto real_home = util::path::resolve(home);
  const auto real = real_location(*lexical);
  if (!real_home || !real || !util::path::is_within(*real, *real_home)) return std::nullopt;
  return real;
}

std::expected<nlohmann::json, CoreError> read_json(const Path& path) {
  auto text = util::fs::read_file(path);
  if (!text || util::text::is_blank(*text)) return nlohmann::json::object();
  auto parsed = util::json::parse(*text);
  if (!parsed) {
    return std::unexpected(CoreError::io_error(
        fmt::format("{} no es JSON válido ({}). No se ha tocado: la única copia de lo que haya ahí es ésa.",
                    path.string(), parsed.error().text())));
  }
  return util::json::to_sorted_json(parsed->root());
}

nlohmann::json merge(const nlohmann::json& current, const nlohmann::json& ours, std::string_view marker) {
  if (current.is_array() && ours.is_array()) {
    nlohmann::json merged = nlohmann::json::array();
    for (const auto& element : current) {
      // Drops earlier entries of ours, known by the marker anywhere in their JSON text, before the
      // new ones are appended. With marker `mq`, merging `["mq 2"]` into `["x","mq 1"]` gives
      // `["x","mq 2"]`. Repeating it adds no duplicates as long as our entries carry the marker.
      // The marker must not be empty, since that matches every element.
      if (util::json::write(element).find(marker) == std::string::npos) merged.push_back(element);
    }
    for (const auto& element : ours) merged.push_back(element);
    return merged;
  }
  if (current.is_object() && ours.is_object()) {
    // Starting from a copy keeps the keys that only the current object has; keys in both are
    // merged level by level.
    nlohmann::json merged = current;
    for (const auto& [key, value] : ours.items()) {
      const auto found = current.find(key);
      merged[key] = found == current.end() ? value : merge(*found, value, marker);
    }
    return merged;
  }
  // Plain values and values of differing kinds cannot be combined, so ours wins: an object in
  // place of our array is replaced whole.
  return ours;
}

std::expected<void, CoreError> write_atomically(const Path& path, std::string_view bytes) {
  const auto parent = util::path::parent(path);
  if (!parent || parent->empty()) {
    return std::unexpected(CoreError::io_error(fmt::format("{} no tiene directorio padre", path.string())));
  }
  if (auto made = util::fs::create_folders(*parent); !made) return std::unexpected(util::to_core_error(made.error()));
  if (auto written = util::fs::replace_file(path, bytes, {.temp_suffix = ".setup.tmp"}); !written) {
    return std::unexpected(util::to_core_error(written.error()));
  }
  return {};
}

}  // namespace mq::agents::waiting_setup
