// Keeping credentials that a repository address may carry out of what is stored or shown.
#pragma once

#include <string>
#include <string_view>

namespace mq::projects {

// `url` without the user information of a scheme address ("https://user:secret@host/r" gives
// "https://host/r"); any other text (an scp-style "git@host:path", a local path) is unchanged.
[[nodiscard]] std::string without_userinfo(std::string_view url);

// `text` with the user information of every scheme address in it removed, for messages that
// quote an address (git's and the engine's outputs).
[[nodiscard]] std::string redact_userinfo(std::string_view text);

}  // namespace mq::projects
