// Whether a task's owned-resource glob covers a changed path of its governance worktree.
// Pure functions of two texts: no state, no files, no failure.
#pragma once

#include <string>
#include <string_view>

namespace mq::governance::close {

// The glob covers the path when it is the same text; or, for "<folder>/**", when the path is the
// folder or lies anywhere below it; or, for a glob with "*", "?" or "[", when `fnmatch::go`
// matches the two as Unicode characters. Nothing else matches.
[[nodiscard]] bool matches(std::string_view glob, std::string_view path);

namespace fnmatch {

// Shell-style matching of a whole text against a whole pattern, case-sensitive, with no escape
// character and nothing special about "/": "*" is any run (across "/" too), "?" one character,
// "[...]" one character of a class ("!" or "^" first negates; "a-z" ranges). "[]" never matches;
// a "[" with no "]" after it is a literal "[".
[[nodiscard]] bool go(std::u32string_view pattern, std::u32string_view text);

}  // namespace fnmatch
}  // namespace mq::governance::close
