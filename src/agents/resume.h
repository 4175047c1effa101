// Whether an agent picks up its previous conversation: the conversation id it left in its session
// folder, and the resume arguments of a launch.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/profile.h"

namespace mq::agents::resume {

// The trimmed text of the profile's `sessionIdFile` inside `folder`: none without one, for a path
// that leaves the folder, a file of 0 or more than 4096 bytes, text that is not UTF-8 or only
// white space. Never fails; any thread.
[[nodiscard]] std::optional<std::string> recorded_session_id(const profile::AgentProfile& profile,
                                                             const std::filesystem::path& folder);

// Every argument with each "{sessionId}" replaced by `session_id`.
[[nodiscard]] std::vector<std::string> resume_args(const std::vector<std::string>& args, std::string_view session_id);

// The resume arguments of a launch: none for `none`; `cwd` args only in a folder launched before;
// `id` args filled with the recorded id, none without one. Not empty means the launch resumes.
[[nodiscard]] std::vector<std::string> launch_resume_args(const profile::ResumeStrategy& resume,
                                                          const std::optional<std::string>& session_id,
                                                          bool launched_before);

}  // namespace mq::agents::resume
