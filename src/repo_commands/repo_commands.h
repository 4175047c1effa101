// The file of declared repository commands (`commands.json` in the application home): what a
// thread's `build` and `run` start, declared once per repository.
//
// Nothing is cached: every call reads the file again. No lock; any thread may call.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "repo_commands/command_spec.h"
#include "util/core_error.h"

namespace mq::commands {

// `<application home>/commands.json`. Failure: noHomeDir.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> commands_path();

// The declarations in file order; a missing file is an empty list. Failures: ioError (unreadable,
// not UTF-8), commandsUnreadable {path, reason with line and column} when it does not parse.
[[nodiscard]] std::expected<std::vector<RepoCommands>, CoreError> load_from(const std::filesystem::path& path);

// Replaces the first entry of the same `repo` (exact text) in place, else appends; writes the
// whole list by atomic replace and returns it. Nothing is written when the file cannot be read.
[[nodiscard]] std::expected<std::vector<RepoCommands>, CoreError> save_in(const std::filesystem::path& path,
                                                                          RepoCommands entry);
[[nodiscard]] std::expected<std::vector<RepoCommands>, CoreError> save(RepoCommands entry);

// The declared command of the repository for `build` or `run`; none when nothing is declared,
// and always none for `test` and `vzk`.
[[nodiscard]] std::expected<std::optional<CommandSpec>, CoreError> lookup_in(const std::filesystem::path& path,
                                                                             const std::filesystem::path& repo,
                                                                             RunKind kind);

}  // namespace mq::commands
