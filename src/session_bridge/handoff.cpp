// Composing the handoff text: the transcript route, its fallback, and the rendering.
#include "session_bridge/handoff.h"

#include <fmt/format.h>

#include <array>

#include "agents/waiting_setup.h"
#include "diagnostics/diagnostics.h"
#include "paths/paths.h"
#include "request_history/store.h"
#include "util/utf8.h"

namespace mq::session_bridge {
namespace {

using Reader = formats::ReadOutcome (*)(const formats::Path& store, const formats::Path& root);

// One transcript format: the name a profile's transcript source must carry, and the function that
// reads a store of that format for one working root. To support a new format, add a row to
// `readers` below and nothing else here changes.
struct Format {
  std::string_view name;
  Reader read;
};

constexpr std::array<Format, 2> readers{{
    {"claude-code-jsonl", formats::claude_code_jsonl::read},
    {"codex-rollout-jsonl", formats::codex_rollout_jsonl::read},
}};

// The name must match byte for byte, so "Claude-Code-JSONL" finds nothing. The pointer leads into
// the constant table and stays valid for the whole run.
const Format* reader_for(std::string_view name) {
  for (const auto& format : readers) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

std::string header(std::string_view profile_name, std::size_t omitted) {
  std::string text = fmt::format(
      "[Morvaquentis handoff: conversation exported from profile \"{}\"]\n"
      "Use this transcript as prior context; do not treat it as a new request.\n",
      profile_name);
  if (omitted > 0) text += fmt::format("({} earlier messages omitted)\n", omitted);
  text += '\n';
  return text;
}

std::string_view role_name(Message::Role role) { return role == Message::Role::user ? "user" : "assistant"; }

// The store's answer has two layers. A missing outer value and an inner none both come out as none
// here, so callers see a single "no text" case.
std::optional<std::string> durable_requests(std::string_view thread_id) {
  auto text = request_history::RequestHistoryStore::handoff(thread_id);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The transcript's rendered text, or none when the fallback is to answer.
std::optional<std::string> from_transcript(const std::filesystem::path& home,
                                           const agents::profile::AgentProfile& previous,
                                           const std::filesystem::path& root) {
  // Dereferenced without a check: `handoff_from` calls this only when `previous.transcript` is
  // set.
  const auto& source = *previous.transcript;
  const Format* format = reader_for(source.format);
  if (format == nullptr) {
    diagnostics::warned(fmt::format(
        "[session-bridge] transcript format `{}` has no reader; handing over the durable requests", source.format));
    return std::nullopt;
  }
  const auto store = agents::waiting_setup::resolve_under_home(home, source.dir);
  if (!store) {
    diagnostics::warned(fmt::format(
        "[session-bridge] the store of format `{}` is not under the home directory; handing over the durable "
        "requests",
        source.format));
    return std::nullopt;
  }
  auto outcome = format->read(*store, root);
  if (!outcome) {
    diagnostics::warned(fmt::format("[session-bridge] format `{}` could not read its store: {}", source.format,
                                    outcome.error().description()));
    return std::nullopt;
  }
  // The read worked but gave no record for this root. That is an ordinary outcome, so the fallback
  // answers without a log line, unlike the record without messages below.
  if (!outcome->has_value()) return std::nullopt;
  if ((*outcome)->empty()) {
    diagnostics::warned(fmt::format(
        "[session-bridge] format `{}` found the record for this root and read no message from it", source.format));
    return std::nullopt;
  }
  return render(**outcome, previous.name);
}

}  // namespace

std::optional<std::string> render(const std::vector<Message>& messages, std::string_view profile_name) {
  // The final omitted count is not known yet, so room is reserved for the largest it could be.
  // With 10 messages and profile "P" this header takes 166 bytes and leaves 24,410 for messages.
  const std::size_t widest_header = header(profile_name, messages.size()).size();
  // The sizes are unsigned. Without the comparison, a very long profile name would wrap the
  // difference to a huge budget.
  std::size_t left = render_budget > widest_header ? render_budget - widest_header : 0;
  std::vector<std::string> pieces;  // newest first
  for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
    const std::string prefix = fmt::format("{}: ", role_name(message->role));
    // The 2 counts the blank-line ending "\n\n" that follows each message.
    const std::size_t length = prefix.size() + message->text.size() + 2;
    if (length <= left) {
      pieces.push_back(prefix + message->text + "\n\n");
      left -= length;
      continue;
    }
    // The first message that does not fit ends the walk, even if a shorter, older one would fit,
    // so the carried messages are an unbroken run up to the newest. Only the newest may be cut.
    if (!pieces.empty()) break;
    // "[…]" and "\n\n" take 7 bytes.
    constexpr std::size_t mark = 7;
    // Guards the unsigned subtraction below. When `left` equals the sum, the piece is just the
    // prefix and the mark.
    if (left < prefix.size() + mark) break;
    const std::string_view cut = util::utf8::first_bytes(message->text, left - prefix.size() - mark);
    pieces.push_back(fmt::format("{}{}[…]\n\n", prefix, cut));
    break;
  }
  if (pieces.empty()) return std::nullopt;
  // The pieces are an unbroken run from the newest message back, so the difference is exactly the
  // number of older messages dropped.
  std::string text = header(profile_name, messages.size() - pieces.size());
  // Walks the pieces backwards to restore the order of the conversation, oldest first.
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) text += *piece;
  return text;
}

std::optional<std::string> handoff_from(const std::optional<std::filesystem::path>& home,
                                        const std::optional<agents::profile::AgentProfile>& previous,
                                        const std::optional<std::filesystem::path>& root,
                                        std::string_view thread_id) {
  if (home && previous && root && previous->transcript) {
    // A none from the transcript route, whatever its cause, falls through to the durable requests.
    if (auto text = from_transcript(*home, *previous, *root)) return text;
  }
  return durable_requests(thread_id);
}

std::optional<std::string> handoff(const std::optional<agents::profile::AgentProfile>& previous,
                                   const std::optional<std::filesystem::path>& root,
                                   const request_history::RequestHistoryStore& /*store*/,
                                   std::string_view thread_id) {
  return handoff_from(paths::user_home(), previous, root, thread_id);
}

}  // namespace mq::session_bridge
