// Reading the registers of an orphan listing or removal.
#include "worktrees/registers.h"

#include <fmt/format.h>

#include <algorithm>

#include "developments/catalog.h"
#include "paths/paths.h"
#include "threads/catalog.h"
#include "util/fs.h"
#include "util/fs_error.h"
#include "util/json.h"
#include "util/result.h"

namespace mq::worktrees::orphans {
namespace {

namespace fs = std::filesystem;

std::string unreadable_line(const std::string& path, const std::string& message) {
  return fmt::format("{}: could not be read ({})", path, message);
}

// The error carries the path of the folder, and the underlying cause goes in as its message.
CoreError unreadable_folder(const fs::path& folder, const CoreError& error) {
  return CoreError::catalog_unreadable(folder.string(), error.to_string());
}

// Fills `states` and `unreadable`. Only a folder that cannot be listed is an error; a file that
// cannot be read or parsed becomes a line and the loop goes on.
std::expected<void, CoreError> read_states(Registers& registers) {
  std::error_code error;
  fs::directory_iterator entries(registers.projects_dir, error);
  // Must come before the general error check, since a missing folder also sets `error` but only
  // means that there are no projects.
  if (error == std::errc::no_such_file_or_directory) return {};
  std::vector<fs::path> files;
  if (!error) {
    // A failed increment makes the iterator equal to the end, so the loop stops by itself and
    // `error` keeps the cause for the check after it.
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      // `extension` looks at the last suffix only, so .z.json.1.2.tmp is left out.
      if (it->path().extension() == ".json") files.push_back(it->path());
    }
  }
  // A listing that broke off halfway is not used, because a record could then look unlisted when
  // its project was merely not reached.
  if (error) return std::unexpected(unreadable_folder(registers.projects_dir, CoreError::from_io(error)));
  // Directory order is unspecified; sorting gives the unreadable lines a fixed order.
  std::ranges::sort(files);
  for (const auto& file : files) {
    auto text = util::fs::read_file(file);
    if (!text) {
      registers.unreadable.push_back(unreadable_line(file.string(), util::to_core_error(text.error()).to_string()));
      continue;
    }
    auto state = util::json::read_text<projects::machine::MachineState>(*text);
    if (!state) {
      registers.unreadable.push_back(unreadable_line(file.string(), state.error().text()));
      continue;
    }
    registers.states.push_back(std::move(*state));
  }
  // The order so far is by file path, while callers rely on the order by id.
  std::ranges::stable_sort(registers.states, {}, &projects::machine::MachineState::id);
  return {};
}

}  // namespace

std::expected<Registers, CoreError> read_registers() {
  MQ_ASSIGN_OR_RETURN(const auto home, paths::quillaret_home());
  MQ_ASSIGN_OR_RETURN(const auto projects_dir, projects::machine::projects_dir());
  return read_registers_in(home / "developments", home / "threads", projects_dir);
}

std::expected<Registers, CoreError> read_registers_in(const fs::path& developments_dir, const fs::path& threads_dir,
                                                     const fs::path& projects_dir) {
  Registers registers{.developments_dir = developments_dir, .threads_dir = threads_dir, .projects_dir = projects_dir};
  auto developments = developments::catalog::load_all(developments_dir);
  if (!developments) return std::unexpected(unreadable_folder(developments_dir, developments.error()));
  auto threads = threads::catalog::load_all(threads_dir);
  if (!threads) return std::unexpected(unreadable_folder(threads_dir, threads.error()));
  // Only the records are moved out; the `broken` lists are still read below.
  registers.developments = std::move(developments->records);
  registers.threads = std::move(threads->records);
  for (const auto& broken : developments->broken) registers.unreadable.push_back(unreadable_line(broken.path, broken.message));
  for (const auto& broken : threads->broken) {
    registers.unreadable.push_back(unreadable_line(broken.path, broken.message));
    // Keeps a thread with a damaged record from being taken for one that no longer exists.
    registers.known_thread_ids.insert(broken.file);
  }
  // Goes over `registers.threads`, as the loaded records have been moved there.
  for (const auto& thread : registers.threads) registers.known_thread_ids.insert(thread.id);
  MQ_TRY(read_states(registers));
  return registers;
}

// Walks the states in id order, so evidence lines and project ids come out in that order too.
// `lines` is appended to and not cleared, so a caller can gather evidence from several calls.
Listing projects_listing(const Registers& registers, std::vector<std::string>& lines, RecordKind kind,
                         std::string_view id) {
  Listing listing;
  for (const auto& state : registers.states) {
    const auto& ids = kind == RecordKind::development ? state.development_ids : state.thread_ids;
    if (std::ranges::find(ids, id) == ids.end()) continue;
    // The path is rebuilt from the state's id: id "a" gives a.json in the projects folder.
    lines.push_back(fmt::format("{}: lists it ({})", (registers.projects_dir / (state.id + ".json")).string(),
                                state.open ? "open" : "closed"));
    listing.project_ids.push_back(state.id);
    listing.project_open = listing.project_open || state.open;
  }
  if (listing.project_ids.empty()) {
    // The number covers the states that were read; unreadable files are not in it.
    lines.push_back(fmt::format("no record in {} lists it ({} read)", registers.projects_dir.string(),
                                registers.states.size()));
  }
  return listing;
}

}  // namespace mq::worktrees::orphans
