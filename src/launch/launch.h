// Program lookup: is a program there, and where a child's PATH would find it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mq::launch {

// A program to start: the command or path to run, and arguments placed before the caller's own.
struct Program {
  std::string program;
  std::vector<std::string> leading_args;

  friend bool operator==(const Program&, const Program&) = default;
};

// A program found by `resolve_in`.
struct Resolved {
  std::filesystem::path path;
  Program program;
};

// Nothing found: the search path that was searched, made valid UTF-8, for the caller's message.
struct NotFound {
  std::string searched;
};

// True when `program` names a regular file (links followed): an absolute path or a relative one
// of two or more components is taken as a path (relative to the current folder); anything else
// is looked up on the process's PATH as read now, without asking for an execute bit. The empty
// text is false. Never fails; any thread may call (nothing may setenv concurrently).
[[nodiscard]] bool exists(std::string_view program);

// Where a child started with `env` (the last "PATH" pair wins, else the process's PATH) would
// find `program`. A path-like program is found when a regular file is there (no execute test);
// a bare name needs a regular file with an execute bit in one of the PATH folders, in order.
// Never fails: `NotFound` carries the searched text. Any thread may call.
[[nodiscard]] std::expected<Resolved, NotFound> resolve_in(
    std::string_view program, const std::vector<std::pair<std::string, std::string>>& env);

// `program` as it is, with no leading arguments: nothing is looked up here, the operating
// system's own search applies when the program is started. Never fails; any thread.
[[nodiscard]] Program resolve(std::string_view program);

// The number of path components of a program text: a leading "/" and a leading "." count as one
// each; other "." parts, repeated and trailing separators add nothing. "tool" is 1, "./tool" and
// "bin/tool" are 2.
[[nodiscard]] std::size_t component_count(std::string_view program);

}  // namespace mq::launch
