// The Claude Code store: a folder per working root, named by the root's slug, of ".jsonl"
// conversation files.
#include "session_bridge/formats.h"

#include <sys/stat.h>

#include <array>
#include <system_error>

#include "util/text.h"
#include "util/utf8.h"

namespace mq::session_bridge::formats::claude_code_jsonl {
namespace {

// Plain range tests work for any scalar and ignore the locale; std::isalnum is undefined for
// values beyond unsigned char.
bool is_ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Only a JSON true counts. A missing member, a null or the string "true" all read as false.
bool is_true(const util::json::Value* value) {
  return value != nullptr && value->if_bool() != nullptr && *value->if_bool();
}

// Regular files (links followed) whose extension is exactly "jsonl"; none when the folder cannot
// be listed.
std::vector<Path> conversation_files(const Path& folder) {
  std::vector<Path> files;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return files;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    // A failure while advancing ends the listing but keeps the files found so far.
    if (error) break;
    const Path& path = entries->path();
    if (path.extension() != ".jsonl") continue;
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    files.push_back(path);
  }
  return files;
}

// Turns one record into a message, or none when it is not part of the visible conversation.
// messages_of calls it for each record of the matched file.
std::optional<Message> message_of(const util::json::Value& record) {
  const std::string* type = string_member(record, "type");
  if (type == nullptr || (*type != "user" && *type != "assistant")) return std::nullopt;
  if (is_true(find_member(record, "isMeta")) || is_true(find_member(record, "isSidechain"))) return std::nullopt;
  const util::json::Value* message = find_member(record, "message");
  const util::json::Value* content = message == nullptr ? nullptr : find_member(*message, "content");
  if (content == nullptr) return std::nullopt;
  std::string text;
  if (const std::string* plain = content->if_string()) {
    text = *plain;
  } else if (const util::json::Array* items = content->if_array()) {
    static constexpr std::array<std::string_view, 1> kinds{"text"};
    // Items of other kinds add nothing, so a record holding only tool results yields an empty text
    // and is dropped by the blank test below.
    text = text_of(*items, kinds);
  } else {
    return std::nullopt;
  }
  if (util::text::is_blank(text)) return std::nullopt;
  const bool user = *type == "user";
  // Only user text is tested for a leading tag; an assistant message that starts with one is kept.
  if (user && opens_with_tag(text)) return std::nullopt;
  return Message{user ? Message::Role::user : Message::Role::assistant, std::move(text)};
}

// The `cwd` of the first record that has one as a string.
std::optional<std::string> first_cwd(Records& records) {
  while (auto record = records.next()) {
    if (const std::string* cwd = string_member(*record, "cwd")) return *cwd;
  }
  return std::nullopt;
}

}  // namespace

// The mapping loses information: "/w/a b" and "/w/a-b" both become "-w-a-b". The folder name alone
// therefore does not prove the root, and read also checks the recorded cwd.
std::string slug(std::string_view root_text) {
  std::string out;
  out.reserve(root_text.size());
  while (!root_text.empty()) {
    const util::utf8::Step step = util::utf8::decode_step(root_text);
    out += step.valid && is_ascii_alnum(step.scalar) ? static_cast<char>(step.scalar) : '-';
    // Advancing by the decoded length gives one "-" per character: the two bytes of "ñ" are
    // consumed in one step.
    root_text.remove_prefix(step.length);
  }
  return out;
}

ReadOutcome read(const Path& store, const Path& root) {
  const Path folder = store / slug(root.native());
  for (const Path& file : newest_first(conversation_files(folder))) {
    auto records = Records::open(file);
    if (!records) continue;
    const auto cwd = first_cwd(*records);
    // A file without any cwd, or with another root's, is passed over and the next older one is
    // tried.
    if (!cwd || !same_root(*cwd, root)) continue;
    // The file is opened again because first_cwd has already consumed records from this stream.
    // The first match is final: even if it holds no messages, older files are not tried.
    return messages_of(file, message_of);
  }
  return std::optional<Messages>();
}

}  // namespace mq::session_bridge::formats::claude_code_jsonl
