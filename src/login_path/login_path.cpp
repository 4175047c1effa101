// Asking the login shell for its PATH.
#include "login_path/login_path.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "util/process.h"
#include "util/utf8.h"

namespace mq::login_path {
namespace {

// Finds out which PATH the login shell builds and puts it in front of the one this process
// inherited. adopt picks the shell, ask runs it and checks its answer, extract_path finds the
// value, and merged joins the two lists. The environment is written only after a value was found,
// so a failure on the way leaves PATH as it was.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const auto at = text.find(separator);
    // Without a separator the rest of the text is the last piece, so "a::b" gives "a", "" and "b",
    // and empty text gives one empty piece.
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::string shell_for(const char* shell_variable) {
  if (shell_variable == nullptr) return "/bin/sh";
  const std::string_view shell(shell_variable);
  if (shell.empty() || shell.front() != '/' || !util::utf8::is_valid(shell)) return "/bin/sh";
  return std::string(shell);
}

std::expected<std::string, std::string> ask(const std::string& shell, std::chrono::milliseconds limit) {
  // The markers fence off what the profile scripts print before and after the listing.
  const std::string script =
      "echo " + std::string(begin_marker) + "; /usr/bin/env; echo " + std::string(end_marker);
  util::process::Command command{.program = shell, .args = {"-ilc", script}};
  command.time_limit = limit;
  // A shell that did not answer in time gets no grace.
  command.kill_grace = std::chrono::milliseconds(0);
  auto answered = util::process::run(command);
  if (!answered) return std::unexpected("the login shell could not be started");
  if (answered->termination.stopped != util::process::StopReason::none) {
    return std::unexpected("it did not answer in time");
  }
  if (!util::utf8::is_valid(answered->out)) return std::unexpected("its answer could not be read");
  auto path = extract_path(answered->out);
  if (!path) return std::unexpected("no PATH in its answer");
  return std::move(*path);
}

std::optional<std::string> extract_path(std::string_view output) {
  bool begun = false;
  for (std::string_view line : split(output, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!begun) {
      begun = line == begin_marker;
      continue;
    }
    if (line == end_marker) return std::nullopt;
    if (line.starts_with("PATH=")) {
      line.remove_prefix(5);
      // An empty value ends the search, even if another PATH line follows.
      if (line.empty()) return std::nullopt;
      return std::string(line);
    }
  }
  return std::nullopt;
}

std::string merged(std::string_view login, std::string_view inherited) {
  std::vector<std::string_view> pieces = split(login, ':');
  for (const std::string_view piece : split(inherited, ':')) {
    // The search covers pieces added by this loop too, so a repeated inherited entry goes in once.
    if (piece.empty() || std::ranges::find(pieces, piece) != pieces.end()) continue;
    pieces.push_back(piece);
  }
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += ':';
    joined += pieces[i];
  }
  return joined;
}

Adoption adopt() {
  if (::isatty(0) == 1) return Skipped{};
  auto login = ask(shell_for(std::getenv("SHELL")));
  if (!login) return Failed{.reason = std::move(login).error()};
  const char* inherited = std::getenv("PATH");
  // An unset or non-UTF-8 PATH counts as empty, which leaves the login value alone.
  const std::string_view current = inherited != nullptr && util::utf8::is_valid(inherited) ? inherited : "";
  ::setenv("PATH", merged(*login, current).c_str(), 1);
  return Adopted{};
}

}  // namespace mq::login_path
