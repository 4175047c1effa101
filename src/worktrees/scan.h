// Finding the slot folders of a project: every directory two levels under `<base>/.worktrees`
// whose first level names an offered repository, and why every other entry there is not one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "worktrees/subject.h"

namespace mq::worktrees::orphans {

struct Candidate {
  std::string repo_dir;  // as the subject spells it
  Path path;
};

struct Ignored {
  std::string path;  // displayed text
  std::string why;
  friend bool operator==(const Ignored&, const Ignored&) = default;
};

struct Scan {
  std::vector<Candidate> candidates;  // by path text, byte by byte
  std::vector<Ignored> ignored;       // by path, byte by byte
};

// Links are never followed nor entered. A missing `.worktrees` gives an empty scan; folders that
// cannot be listed become ignored entries. Never fails. Any thread.
[[nodiscard]] Scan scan(const Subject& subject);

// A path as the window shows it: bytes that are not UTF-8 replaced.
[[nodiscard]] std::string displayed(const Path& path);

}  // namespace mq::worktrees::orphans
