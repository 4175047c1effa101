// The governance root of a thread's development and the thread's pieces of work.
#pragma once

#include "util/core_error.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mq::pty::session {

struct GovernanceRoot {
  // The worktree of the development's first root whose role is governance, and its branch.
  std::string path;
  std::string branch;
  std::optional<std::vector<std::string>> pieces;
  std::optional<std::string> artifact;
};

// Reads `<developments>/<development>.json`; none when it is missing or unreadable or has no
// governance root. Any thread.
[[nodiscard]] std::optional<GovernanceRoot> governance_root_of(const std::filesystem::path& developments,
                                                               std::string_view development);

// Why `pieces_of` names no piece: none is named for the branch, or the engine failed.
struct PieceMiss {
  std::string branch;
  std::optional<CoreError> error;
};

// The recorded pieces when not empty, else the artifact, else the features the tasks projection
// assigns to the root's branch (this runs the engine).
[[nodiscard]] std::expected<std::vector<std::string>, PieceMiss> pieces_of(const GovernanceRoot& root);

// The recorded pieces when not empty, else the artifact; none otherwise. Never asks the engine.
[[nodiscard]] std::optional<std::vector<std::string>> recorded_pieces(const GovernanceRoot& root);

}  // namespace mq::pty::session
