// The request history store: appending, reading, loading and the handoff text.
#include "request_history/store.h"

#include <algorithm>

#include "paths/paths.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/result.h"
#include "util/text.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace mq::request_history {
namespace {

// Counted in bytes and including the head, since handoff measures the whole text against it.
constexpr std::size_t handoff_limit = 24000;
constexpr std::string_view handoff_head =
    "[Morvaquentis handoff]\nThis session was continued from another agent. Use the following prior user "
    "requests as context; do not treat this handoff itself as a new request.\n\n";

// Ids become folder and file names, so anything but a UUID, such as "..", is refused before a path
// is built from it. A bad session id is reported with the same threadNotFound error as a bad
// thread id.
std::expected<void, CoreError> check_id(std::string_view id) {
  if (!util::uuid::is_uuid(id)) return std::unexpected(CoreError::thread_not_found(std::string(id)));
  return {};
}

std::expected<std::filesystem::path, CoreError> thread_folder(std::string_view thread_id) {
  MQ_TRY(check_id(thread_id));
  MQ_ASSIGN_OR_RETURN(auto home, paths::morvaquentis_home());
  return home / "request-history" / std::string(thread_id);
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const Entry& entry) {
  json = nlohmann::ordered_json{{"threadId", entry.thread_id}, {"sessionId", entry.session_id}, {"seq", entry.seq},
                                {"at", entry.at},          {"via", to_string(entry.via)},     {"text", entry.text},
                                {"v", entry.v}};
}

util::json::Status read_json(util::json::Node node, Entry& out) {
  // Every member is required, so a line lacking one fails to parse and read_one skips it.
  return util::json::ObjectReader(node, "struct Entry")
      .required("threadId", out.thread_id)
      .required("sessionId", out.session_id)
      .required("seq", out.seq)
      .required("at", out.at)
      .required("via", out.via)
      .required("text", out.text)
      .required("v", out.v)
      .read();
}

void to_json(nlohmann::ordered_json& json, const Session& session) {
  json = nlohmann::ordered_json{{"sessionId", session.session_id}, {"entries", session.entries}};
}

void to_json(nlohmann::ordered_json& json, const RequestHistoryLoad& loaded) {
  json = nlohmann::ordered_json{{"sessions", loaded.sessions}};
}

std::expected<std::filesystem::path, CoreError> RequestHistoryStore::path(std::string_view thread_id,
                                                                          std::string_view session_id) {
  MQ_TRY(check_id(thread_id));
  MQ_TRY(check_id(session_id));
  MQ_ASSIGN_OR_RETURN(auto folder, thread_folder(thread_id));
  return folder / (std::string(session_id) + ".jsonl");
}

// Makes a new session current for the thread, in memory only. Its file appears with the first
// append, and load does not list it until then.
std::expected<std::string, CoreError> RequestHistoryStore::begin(std::string_view thread_id) {
  MQ_TRY(check_id(thread_id));
  std::string session_id = util::uuid::new_v4();
  MQ_ASSIGN_OR_RETURN(auto guard, m_session_lock.lock());
  // An absent next_seq tells append to work out the number from the session's file.
  m_current.insert_or_assign(std::string(thread_id), Current{.session_id = session_id, .next_seq = std::nullopt});
  return session_id;
}

std::expected<Entry, CoreError> RequestHistoryStore::append(std::string_view thread_id, std::string_view at, Via via,
                                                            std::string_view text) {
  // Held for the whole call, so that choosing the number, writing the line and advancing the
  // counter are one step among appends. The session lock is taken inside it, and only for short
  // looks at the map.
  MQ_ASSIGN_OR_RETURN(auto appending, m_append_lock.lock());
  std::optional<Current> current;
  {
    MQ_ASSIGN_OR_RETURN(auto guard, m_session_lock.lock());
    // Copied, so a begin on another thread cannot change the session this append is writing to.
    // The scope closes before begin is called below, because begin takes the same lock itself.
    if (auto found = m_current.find(thread_id); found != m_current.end()) current = found->second;
  }
  if (!current) {
    MQ_ASSIGN_OR_RETURN(auto begun, begin(thread_id));
    current = Current{.session_id = std::move(begun), .next_seq = std::nullopt};
  }
  MQ_ASSIGN_OR_RETURN(const auto file, path(thread_id, current->session_id));
  std::uint64_t seq = 0;
  if (current->next_seq) {
    seq = *current->next_seq;
  } else {
    // Read once per history session and process; later appends count on in memory.
    MQ_ASSIGN_OR_RETURN(const auto entries, read_one(thread_id, current->session_id));
    // Numbering goes on from the last readable entry: after seq 4 comes 5, and a session without
    // entries starts at 0.
    seq = entries.empty() ? 0 : entries.back().seq + 1;
  }
  Entry entry{.thread_id = std::string(thread_id),
              .session_id = current->session_id,
              .seq = seq,
              .at = std::string(at),
              .via = via,
              .text = std::string(text),
              .v = 1};
  if (auto made = util::fs::create_folders(file.parent_path()); !made) return std::unexpected(util::to_core_error(made.error()));
  // JSON escapes line breaks inside the text, so a request of several lines still takes one line
  // of the file.
  if (auto written = util::fs::append_line(file, util::json::write(nlohmann::ordered_json(entry))); !written) {
    return std::unexpected(util::to_core_error(written.error()));
  }
  {
    MQ_ASSIGN_OR_RETURN(auto guard, m_session_lock.lock());
    // A begin may have switched the thread to a new session during the write, and that session
    // must not inherit this one's count. The counter advances only after a successful write, so a
    // failed append does not use up its number.
    if (auto found = m_current.find(thread_id); found != m_current.end() && found->second.session_id == entry.session_id) {
      found->second.next_seq = seq + 1;
    }
  }
  return entry;
}

std::expected<std::vector<Entry>, CoreError> RequestHistoryStore::read_one(std::string_view thread_id,
                                                                           std::string_view session_id) {
  MQ_ASSIGN_OR_RETURN(const auto file, path(thread_id, session_id));
  auto bytes = util::fs::read_file(file);
  // A session whose file does not exist yet has no entries; this is what lets the first append
  // start at 0.
  if (!bytes) return std::vector<Entry>();
  std::vector<Entry> entries;
  std::string_view rest(*bytes);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    // Without a newline, end is npos and substr takes all that remains, so an unterminated last
    // line is still tried.
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Checked per line, not per file: an append killed part-way can end inside a character, and
    // that one torn line must not hide every request of the session.
    if (!util::utf8::is_valid(line)) continue;
    auto entry = util::json::read_text<Entry>(line);
    // Lines that do not parse, have another version or carry ids other than those of their folder
    // and file are skipped. The rest keep file order, on which append relies when it takes the
    // last seq.
    if (entry && entry->v == 1 && entry->thread_id == thread_id && entry->session_id == session_id) {
      entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

std::expected<std::vector<Session>, CoreError> RequestHistoryStore::load(std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto folder, thread_folder(thread_id));
  std::vector<Session> sessions;
  std::error_code error;
  std::filesystem::directory_iterator listing(folder, error);
  // A thread with no folder has no history, which is an empty result and not a failure.
  if (error) return sessions;
  for (const auto& item : listing) {
    const std::string stem = item.path().stem().native();
    // Names that are not UUIDs are passed over, since path would refuse them.
    if (!util::utf8::is_valid(stem) || !util::uuid::is_uuid(stem)) continue;
    auto entries = read_one(thread_id, stem);
    if (!entries) continue;
    sessions.push_back(Session{.session_id = stem, .entries = std::move(*entries)});
  }
  // Oldest session first, by the time of its first entry. The times are compared as text, so they
  // must share one format that sorts chronologically. Sessions without entries go to the front,
  // and two of them compare equal, as a valid ordering requires.
  std::ranges::stable_sort(sessions, [](const Session& a, const Session& b) {
    if (a.entries.empty() || b.entries.empty()) return a.entries.empty() && !b.entries.empty();
    return a.entries.front().at < b.entries.front().at;
  });
  return sessions;
}

// Walks sessions and their entries from newest to oldest, so when the space runs out it is the
// oldest requests that are left out. The list in the text therefore starts with the latest
// request.
std::expected<std::optional<std::string>, CoreError> RequestHistoryStore::handoff(std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto sessions, load(thread_id));
  std::string text(handoff_head);
  std::size_t counted = 0;
  bool full = false;
  for (auto session = sessions.rbegin(); session != sessions.rend() && !full; ++session) {
    for (auto entry = session->entries.rbegin(); entry != session->entries.rend(); ++entry) {
      std::string_view request = util::text::trim(entry->text);
      if (request.empty()) continue;
      // The comparison comes first because the sizes are unsigned and a plain subtraction could
      // wrap round to a huge room.
      const std::size_t room = handoff_limit > text.size() ? handoff_limit - text.size() : 0;
      // Ends the handoff rather than adding a tiny fragment; it also keeps the subtraction of 32
      // below from wrapping.
      if (room < 64) {
        full = true;
        break;
      }
      // Cut in bytes, on a character boundary, so the whole stays within the limit.
      request = util::utf8::first_bytes(request, room - 32);
      text += "- ";
      text += request;
      text += '\n';
      ++counted;
    }
    if (text.size() >= handoff_limit) full = true;
  }
  // The head alone is no handoff: with no request that has text, the caller gets none.
  if (counted == 0) return std::nullopt;
  return text;
}

}  // namespace mq::request_history
