// The recorded conversation id and the resume arguments.
#include "agents/resume.h"

#include <system_error>

#include "agents/paths.h"
#include "util/fs.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::agents::resume {
namespace {

// Finds the conversation id an agent left in its session folder and turns it into launch
// arguments. `recorded_session_id` treats whatever it cannot use as no id, and
// `launch_resume_args` then yields no arguments for an id profile, so the launch starts afresh.
constexpr std::uintmax_t max_id_bytes = 4096;

}  // namespace

std::optional<std::string> recorded_session_id(const profile::AgentProfile& profile,
                                               const std::filesystem::path& folder) {
  if (!profile.session_id_file) return std::nullopt;
  const auto file = paths::resolve_inside(folder, *profile.session_id_file);
  if (!file) return std::nullopt;
  std::error_code error;
  // The error-code overloads keep a missing or unreadable file from throwing.
  if (!std::filesystem::is_regular_file(*file, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(*file, error);
  // The size is checked before reading, so a huge file is never loaded: 4096 bytes pass, 4097 do
  // not.
  if (error || size == 0 || size > max_id_bytes) return std::nullopt;
  const auto read = util::fs::read_file(*file);
  if (!read || !util::utf8::is_valid(*read)) return std::nullopt;
  std::string trimmed(util::text::trim(*read));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::vector<std::string> resume_args(const std::vector<std::string>& args, std::string_view session_id) {
  constexpr std::string_view marker = "{sessionId}";
  std::vector<std::string> filled;
  filled.reserve(args.size());
  for (std::string arg : args) {
    // The search goes on behind the inserted id, so an id that itself holds the marker is not
    // filled again without end. With "--r={sessionId}" and "abc" the marker is at 4 and the next
    // search starts at 7.
    for (auto at = arg.find(marker); at != std::string::npos; at = arg.find(marker, at + session_id.size())) {
      arg.replace(at, marker.size(), session_id);
    }
    filled.push_back(std::move(arg));
  }
  return filled;
}

std::vector<std::string> launch_resume_args(const profile::ResumeStrategy& resume,
                                            const std::optional<std::string>& session_id, bool launched_before) {
  using Kind = profile::ResumeStrategy::Kind;
  // cwd looks only at `launched_before` and id only at `session_id`.
  switch (resume.kind) {
    case Kind::none: return {};
    case Kind::cwd: return launched_before ? resume.args : std::vector<std::string>{};
    case Kind::id: return session_id ? resume_args(resume.args, *session_id) : std::vector<std::string>{};
  }
  return {};
}

}  // namespace mq::agents::resume
