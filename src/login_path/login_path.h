// The login shell's PATH, adopted at start-up: a program started from the desktop inherits the
// PATH of whatever started it, not the one the user's profile builds.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace mq::login_path {

// Standard input is a terminal: its PATH already is the login shell's; nothing ran.
struct Skipped {
  friend bool operator==(const Skipped&, const Skipped&) = default;
};
// The process PATH now starts with the login shell's.
struct Adopted {
  friend bool operator==(const Adopted&, const Adopted&) = default;
};
// PATH is untouched; `reason` is one of the fixed texts below.
struct Failed {
  std::string reason;
  friend bool operator==(const Failed&, const Failed&) = default;
};
using Adoption = std::variant<Skipped, Adopted, Failed>;

inline constexpr std::string_view begin_marker = "__MORVAQUENTIS_LOGIN_PATH_BEGIN__";
inline constexpr std::string_view end_marker = "__MORVAQUENTIS_LOGIN_PATH_END__";

// Asks the login shell (SHELL when absolute, else /bin/sh) for its PATH, at most 5 s, and puts it
// first in the process PATH. Never fails; main thread, before any other thread runs.
[[nodiscard]] Adoption adopt();

// The shell to ask for a value of SHELL (null: unset).
[[nodiscard]] std::string shell_for(const char* shell_variable);
// Runs `shell -ilc <script>` and gives the PATH between the markers of its answer, or the reason
// it could not: "the login shell could not be started", "it did not answer in time" (after
// `limit`, the shell is killed), "its answer could not be read" (not UTF-8), "no PATH in its
// answer". Any thread.
[[nodiscard]] std::expected<std::string, std::string> ask(const std::string& shell,
                                                         std::chrono::milliseconds limit = std::chrono::seconds(5));

// The first "PATH=" line after the begin marker and before the end marker; none when there is
// none or its value is empty.
[[nodiscard]] std::optional<std::string> extract_path(std::string_view output);
// The login value's pieces as they are, then each inherited piece that is neither empty nor
// already there.
[[nodiscard]] std::string merged(std::string_view login, std::string_view inherited);

}  // namespace mq::login_path
