// The transcript stores that agents' own programs write: one reader per format and the pieces the
// readers share. Everything here only reads files; any thread may call.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/fd.h"
#include "util/fs_error.h"
#include "util/json_find.h"
#include "util/json_value.h"

namespace mq::session_bridge {

// One message of a conversation, its text as read (not trimmed).
struct Message {
  enum class Role { user, assistant };
  Role role = Role::user;
  std::string text;
  friend bool operator==(const Message&, const Message&) = default;
};

}  // namespace mq::session_bridge

namespace mq::session_bridge::formats {

using Path = std::filesystem::path;
using Messages = std::vector<Message>;

// A reader's outcome: none when the store holds no record for the root; the record's messages
// (possibly none) otherwise; an I/O error when the matched record could not be read again.
using ReadOutcome = std::expected<std::optional<Messages>, util::IoError>;

// The JSON records of a JSON-lines file, one at a time. Lines are split at "\n" with trailing
// "\r" removed; lines that are not UTF-8 or not one JSON value are skipped; a read error ends the
// sequence. The file is read in 8 KiB blocks, so stopping early reads little of a long file.
class Records {
 public:
  // Failure: the errno of open.
  [[nodiscard]] static std::expected<Records, util::IoError> open(const Path& file);
  // The next readable record, or none at the end.
  [[nodiscard]] std::optional<util::json::Value> next();

 private:
  explicit Records(util::UniqueFd fd) : m_fd(std::move(fd)) {}
  [[nodiscard]] std::optional<std::string> next_line();

  util::UniqueFd m_fd;
  std::string m_buffer;
  bool m_ended = false;
};

using util::json::find_member;

// The matched conversation file read again, whole: the message of each record that has one.
// Failure: the errno of the second open (the reader's I/O error).
using MessageOf = std::optional<Message> (*)(const util::json::Value& record);
[[nodiscard]] ReadOutcome messages_of(const Path& file, MessageOf message_of);
// The string under `key`, or null when missing or not a string.
[[nodiscard]] const std::string* string_member(const util::json::Value& object, std::string_view key);

// By modification time (links followed), newest first; files whose time cannot be read last;
// equal times keep their order.
[[nodiscard]] std::vector<Path> newest_first(std::vector<Path> files);

// Whether a recorded cwd names `root`: trailing "/" and "\" removed from both, then compared
// byte for byte (the root's invalid UTF-8 replaced).
[[nodiscard]] bool same_root(std::string_view cwd, const Path& root);

// After leading white space: "<", a lower-case ASCII letter, any run of lower-case ASCII letters,
// digits, "_" and "-", then the end or one of " ", ">", "\r", "\n".
[[nodiscard]] bool opens_with_tag(std::string_view text);

// The `text` strings, joined with "\n", of the items whose `type` is one of `kinds`.
[[nodiscard]] std::string text_of(const util::json::Array& items, std::span<const std::string_view> kinds);

}  // namespace mq::session_bridge::formats

namespace mq::session_bridge::formats::claude_code_jsonl {

// The root as text (invalid UTF-8 replaced) with every character but ASCII letters and digits
// turned into "-".
[[nodiscard]] std::string slug(std::string_view root_text);

// The conversation of `root` from the store's folder for the root's slug: the newest file whose
// first record with a `cwd` names the root.
[[nodiscard]] ReadOutcome read(const Path& store, const Path& root);

}  // namespace mq::session_bridge::formats::claude_code_jsonl

namespace mq::session_bridge::formats::codex_rollout_jsonl {

// Appends every "rollout-*.jsonl" below `folder`, at any depth, following folder links; a folder
// reached twice (a link cycle, or two links to one place) is walked once. Unreadable folders and
// entries are skipped.
void collect(const Path& folder, std::vector<Path>& into);

// After leading white space, the text begins with "# AGENTS.md instructions for", or it opens
// with a tag.
[[nodiscard]] bool injected(std::string_view text);

// The conversation of `root`: the newest rollout file whose first "session_meta" record names it.
[[nodiscard]] ReadOutcome read(const Path& store, const Path& root);

}  // namespace mq::session_bridge::formats::codex_rollout_jsonl
