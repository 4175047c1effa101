// The documents a chain hands to its runner beside the requirement: the frozen specifications of
// its claim and the role instruction documents of the engine.
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "governance/engine/spec_levels.h"
#include "paths/paths.h"
#include "runs/chain_start.h"
#include "util/fs.h"
#include "util/result.h"
#include "util/text.h"

namespace mq::runs {
namespace {

// A name that stays one file inside the folder it is written to.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::vector<std::filesystem::path> frozen_spec_paths(const worker::port::Claim& claim) {
  auto home = paths::morvaquentis_home();
  // Without a home folder the error is dropped and the chain goes on with no frozen
  // specifications.
  if (!home) return {};
  return frozen_spec_paths_in(*home, claim);
}

// Returns only the files that were really written, in the claim's order. One specification that
// fails does not stop the rest, so the result can be shorter than claim.specs.
std::vector<std::filesystem::path> frozen_spec_paths_in(const std::filesystem::path& home,
                                                        const worker::port::Claim& claim) {
  const auto folder = home / "runs" / claim.delivery_key / "spec";
  std::vector<std::filesystem::path> written;
  for (const auto& spec : claim.specs) {
    // The name comes from the work source (a server's, possibly): it must not reach outside.
    if (!plain_file_name(spec.name)) {
      diagnostics::warned("[chain] a frozen specification was skipped: '" + util::text::escaped_for_log(spec.name) +
                          "' is not a plain file name");
      continue;
    }
    // Made inside the loop, so a claim with no usable specification leaves no empty folder. A
    // folder or file that cannot be written is skipped without a log line, unlike a refused name.
    if (!util::fs::create_folders(folder)) continue;
    const auto file = folder / spec.name;
    if (!util::fs::write_file(file, spec.text)) continue;
    written.push_back(file);
  }
  return written;
}

// Only names the file and writes nothing. The role in the name keeps the two documents of one
// thread apart: the developer's ends in "-developer.md", the reviewer's in "-reviewer.md".
std::expected<std::filesystem::path, CoreError> instruction_path(const std::string& thread_id,
                                                                const std::optional<std::string>& identifier,
                                                                const std::string& role) {
  MQ_ASSIGN_OR_RETURN(const auto home, paths::morvaquentis_home());
  return home / "instructions" / (subject_file_stem(thread_id, identifier) + "-" + role + ".md");
}

}  // namespace mq::runs

namespace mq::runs::chain {

Instructions instructions(const std::filesystem::path& root, bool enabled, bool preview, const std::string& thread_id,
                          const std::optional<std::string>& identifier) {
  // Switched off is told apart from switched on with nothing to give: this returns
  // entry_unavailable before any role is looked up, the end of the loop no_documents.
  if (!enabled) return Instructions{.list = {}, .degradation = Degradation::entry_unavailable};
  Instructions out;
  for (const std::string role : {"developer", "reviewer"}) {
    const auto skills = governance::engine::skills_for(root, role);
    if (skills.note) {
      diagnostics::warned("[chain] " + util::text::escaped_for_log(role) + " travels without an instruction document: " +
                          util::text::escaped_for_log(*skills.note));
      // Each role stands alone: a missing reviewer document still lets the developer's travel.
      continue;
    }
    const auto file = instruction_path(thread_id, identifier, role);
    if (!file) {
      diagnostics::warned("[chain] no file could be named for the instructions of " + util::text::escaped_for_log(role));
      continue;
    }
    // The order of the test matters: a preview stops at the first operand, so nothing is written
    // and the path is listed as the place the document would go. Outside a preview a role is
    // listed only once its file is on disk.
    if (preview || write_document(*file, skills.document)) out.list.push_back(Instruction{.file = *file, .role = role});
  }
  // Set only when both roles came to nothing. With a single role missing the result carries no
  // degradation, and the log is the one place that tells.
  if (out.list.empty()) out.degradation = Degradation::no_documents;
  return out;
}

// Makes the parent folder first, since the instructions folder may not exist yet. Either failure
// is logged here with its path and comes back as false, so the caller needs only to leave the role
// out.
bool write_document(const std::filesystem::path& path, const std::string& text) {
  auto failed = [&](const util::IoError& error) {
    diagnostics::warned("[chain] the instruction document could not be written to " + util::text::escaped_for_log(path.string()) +
                        ": " + util::text::escaped_for_log(error.description()));
    return false;
  };
  if (auto made = util::fs::create_folders(path.parent_path()); !made) return failed(made.error());
  if (auto written = util::fs::write_file(path, text); !written) return failed(written.error());
  return true;
}

}  // namespace mq::runs::chain
