// Seeding shipped profiles into the user's profile folder.
#include "agents/seed.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "agents/store.h"
#include "paths/paths.h"
#include "util/result.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace mq::agents::profile {
namespace {

// Copies shipped profiles into the user's folder without overwriting what the user changed.
// `seed_into` walks the shipped folder and, where a target exists, asks `is_an_older_version`
// whether it still matches a superseded profile. `copy_over` then replaces the target in one step.
bool is_folder(const Path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The user's file and the older versions are parsed under the same stem, so they can be compared
// as records.
std::optional<AgentProfile> parsed_file(const Path& path, std::string_view id) {
  auto bytes = util::fs::read_file(path);
  if (!bytes || !util::utf8::is_valid(*bytes)) return std::nullopt;
  auto profile = parse(id, *bytes);
  if (!profile) return std::nullopt;
  return std::move(*profile);
}

// Whether the user's file is one the program shipped before: it parses and equals an older
// shipped version. Everything that cannot be read keeps the user's file.
bool is_an_older_version(const Path& shipped, const Path& target, const std::string& stem) {
  const auto user = parsed_file(target, stem);
  if (!user) return false;
  std::error_code error;
  // A profile with no superseded folder ends up here with an error, and the user's file stays.
  std::filesystem::directory_iterator it(shipped / "_superseded" / stem, error);
  if (error) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return false;
    if (it->path().extension() != ".json") continue;
    const auto older = parsed_file(it->path(), stem);
    // Compares parsed profiles, not bytes: a file that was merely laid out anew still counts as
    // the older version and is replaced.
    if (older && *older == *user) return true;
  }
  return false;
}

std::expected<void, CoreError> copy_over(const Path& source, const Path& target, const std::string& stem) {
  // Lies in the target's own folder so that the rename stays within one file system. The process
  // id keeps two running programs apart: stem "x" in process 42 gives ".x.42.seed.tmp".
  const Path temporary = target.parent_path() / ("." + stem + "." + std::to_string(::getpid()) + ".seed.tmp");
  std::error_code error;
  std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return std::unexpected(CoreError::from_io(error));
  std::filesystem::rename(temporary, target, error);
  if (error) {
    // A second error code, so that the clean-up does not overwrite the rename's error returned
    // below.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(CoreError::from_io(error));
  }
  return {};
}

}  // namespace

std::optional<Path> shipped_profiles_dir(const Path& resource_dir) {
  // An empty `resource_dir` would make this the relative path "agents", looked up in the current
  // working directory.
  if (!resource_dir.empty() && is_folder(resource_dir / "agents")) return resource_dir / "agents";
  const Path source_tree = MQ_SOURCE_AGENTS_DIR;
  if (is_folder(source_tree)) return source_tree;
  return std::nullopt;
}

std::expected<std::vector<std::string>, CoreError> seed_into(const Path& shipped, const Path& user_folder) {
  if (auto made = util::fs::create_folders(user_folder); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  std::error_code error;
  std::filesystem::directory_iterator it(shipped, error);
  if (error) return std::unexpected(CoreError::from_io(error));
  std::vector<std::string> written;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const Path& source = it->path();
    // Also passes over the `_superseded` folder, which lies among the shipped profiles.
    if (source.extension() != ".json") continue;
    const std::string stem = source.stem().native();
    const Path target = user_folder / source.filename();
    // A target whose metadata cannot be read (in practice: none there) is written.
    std::error_code missing;
    const auto status = std::filesystem::status(target, missing);
    const bool absent = missing || status.type() == std::filesystem::file_type::not_found;
    // An edited file matches no older version and is kept, as is one that cannot be parsed.
    if (!absent && !is_an_older_version(shipped, target, stem)) continue;
    MQ_TRY(copy_over(source, target, stem));
    written.push_back(stem);
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::ranges::sort(written);
  return written;
}

std::expected<std::vector<std::string>, CoreError> seed_defaults(const Path& shipped) {
  MQ_ASSIGN_OR_RETURN(const Path home, mq::paths::quillaret_home());
  return seed_into(shipped, home / "agents");
}

}  // namespace mq::agents::profile
