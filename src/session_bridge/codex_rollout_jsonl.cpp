// The Codex store: "rollout-*.jsonl" files at any depth, each opened by a "session_meta" record.
#include "session_bridge/formats.h"

#include <sys/stat.h>

#include <array>
#include <set>
#include <system_error>
#include <utility>

#include "util/text.h"
#include "util/utf8.h"

namespace mq::session_bridge::formats::codex_rollout_jsonl {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

// The walk follows folder links and has no depth limit, so it remembers each folder it entered by
// device and inode: a link back up the tree ends there instead of recursing forever.
void collect_from(const Path& folder, std::vector<Path>& into, std::set<FolderId>& visited) {
  struct stat self{};
  // The folder is recorded before its entries are walked, so a link inside it that leads back here
  // finds it already present. stat follows links, which gives a folder and a link to it the same
  // device and inode.
  if (::stat(folder.c_str(), &self) != 0 || !visited.insert({self.st_dev, self.st_ino}).second) return;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const Path& path = entries->path();
    struct stat info{};
    // Folders are handled before the name test, so a folder named like a rollout file is walked,
    // not collected.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      collect_from(path, into, visited);
      continue;
    }
    const std::string name = path.filename().native();
    // The prefix and suffix cannot overlap, so the shortest name accepted is "rollout-.jsonl". A
    // name that is not valid UTF-8 is passed over.
    if (util::utf8::is_valid(name) && name.starts_with("rollout-") && name.ends_with(".jsonl")) {
      into.push_back(path);
    }
  }
}

// Two types must agree: the record's own must be "response_item" and its payload's "message".
// Roles other than user and assistant give no message.
std::optional<Message> message_of(const util::json::Value& record) {
  const std::string* type = string_member(record, "type");
  if (type == nullptr || *type != "response_item") return std::nullopt;
  const util::json::Value* payload = find_member(record, "payload");
  if (payload == nullptr) return std::nullopt;
  const std::string* payload_type = string_member(*payload, "type");
  const std::string* role = string_member(*payload, "role");
  if (payload_type == nullptr || *payload_type != "message" || role == nullptr) return std::nullopt;
  if (*role != "user" && *role != "assistant") return std::nullopt;
  const util::json::Value* content = find_member(*payload, "content");
  const util::json::Array* items = content == nullptr ? nullptr : content->if_array();
  // Content must be an array here; unlike the Claude Code reader, a plain string is not accepted.
  if (items == nullptr) return std::nullopt;
  // One list serves both roles, since the item kind is not checked against the role.
  static constexpr std::array<std::string_view, 2> kinds{"input_text", "output_text"};
  std::string text = text_of(*items, kinds);
  if (util::text::is_blank(text)) return std::nullopt;
  const bool user = *role == "user";
  // Drops text placed in the user's role that opens like instructions or a tag. Assistant text is
  // not tested.
  if (user && injected(text)) return std::nullopt;
  return Message{user ? Message::Role::user : Message::Role::assistant, std::move(text)};
}

// Whether the first "session_meta" record names `root` in "/payload/cwd".
bool opens_on(Records& records, const Path& root) {
  while (auto record = records.next()) {
    const std::string* type = string_member(*record, "type");
    if (type == nullptr || *type != "session_meta") continue;
    const util::json::Value* payload = find_member(*record, "payload");
    const std::string* cwd = payload == nullptr ? nullptr : string_member(*payload, "cwd");
    // The first "session_meta" record decides, whether or not it matches; later ones are not
    // consulted. Records of other types before it are skipped, and a file without one is read to
    // its end.
    return cwd != nullptr && same_root(*cwd, root);
  }
  return false;
}

}  // namespace

// The set of visited folders lasts for one call, so a second call on the same folder appends the
// same paths again.
void collect(const Path& folder, std::vector<Path>& into) {
  std::set<FolderId> visited;
  collect_from(folder, into, visited);
}

bool injected(std::string_view text) {
  const std::string_view start = util::text::trim_start(text);
  static constexpr std::string_view agents_md = "# AGENTS.md instructions for";
  if (start.starts_with(agents_md)) return true;
  // Passes the untrimmed text, because opens_with_tag trims leading white space itself.
  return opens_with_tag(text);
}

// Gathers all candidates before opening any, since the newest may lie at any depth.
ReadOutcome read(const Path& store, const Path& root) {
  std::vector<Path> candidates;
  collect(store, candidates);
  for (const Path& file : newest_first(std::move(candidates))) {
    auto records = Records::open(file);
    // A file that cannot be opened is passed over like one for another root, so it does not hide
    // an older match.
    if (!records || !opens_on(*records, root)) continue;
    // opens_on has consumed the start of the stream, so messages_of opens the file anew and reads
    // from the first record.
    return messages_of(file, message_of);
  }
  return std::optional<Messages>();
}

}  // namespace mq::session_bridge::formats::codex_rollout_jsonl
