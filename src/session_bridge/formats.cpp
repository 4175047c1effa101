// The pieces the transcript readers share: the record stream, member look-ups, ordering and the
// text tests.
#include "session_bridge/formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "util/json_parse.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::session_bridge::formats {

std::expected<Records, util::IoError> Records::open(const Path& file) {
  auto fd = util::open_fd(file.c_str(), O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  return Records(std::move(*fd));
}

// Serves lines from the buffer and reads another block only when it holds no complete line. A line
// longer than one block grows in the buffer over several reads.
std::optional<std::string> Records::next_line() {
  for (;;) {
    if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
      std::string line = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      return line;
    }
    if (m_ended) {
      if (m_buffer.empty()) return std::nullopt;
      // The last line may lack a newline. It is handed out once, and emptying the buffer makes the
      // next call report the end.
      return std::exchange(m_buffer, {});
    }
    char block[8192];
    const ssize_t got = ::read(m_fd.get(), block, sizeof block);
    // A signal interrupted the read before any data came, so it is tried again rather than taken
    // as an error.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // A read error ends the sequence; what was read so far is dropped with it.
      m_ended = true;
      // Without this the partial line would come out on the next call, because an ended stream
      // returns whatever the buffer holds.
      m_buffer.clear();
      return std::nullopt;
    }
    if (got == 0) {
      m_ended = true;
      // Goes round once more so that text left after the last newline is still returned.
      continue;
    }
    m_buffer.append(block, static_cast<std::size_t>(got));
  }
}

std::optional<util::json::Value> Records::next() {
  while (auto line = next_line()) {
    while (!line->empty() && line->back() == '\r') line->pop_back();
    if (!util::utf8::is_valid(*line)) continue;
    auto parsed = util::json::parse(*line);
    // A line that does not parse, such as one cut off halfway, costs only itself; the loop moves
    // on to the next.
    if (!parsed) continue;
    return parsed->root();
  }
  return std::nullopt;
}

const std::string* string_member(const util::json::Value& object, std::string_view key) {
  const util::json::Value* value = find_member(object, key);
  return value == nullptr ? nullptr : value->if_string();
}

// Passes each record to the format's own message_of and keeps the results in file order. A file in
// which no record qualifies gives an empty list, which differs from the "no record for the root"
// outcome.
ReadOutcome messages_of(const Path& file, MessageOf message_of) {
  auto records = Records::open(file);
  if (!records) return std::unexpected(records.error());
  Messages messages;
  while (auto record = records->next()) {
    if (auto message = message_of(*record)) messages.push_back(std::move(*message));
  }
  return std::optional<Messages>(std::move(messages));
}

// Reads each time once, before sorting, so a file written to meanwhile cannot change its place in
// the middle of the sort.
std::vector<Path> newest_first(std::vector<Path> files) {
  struct Timed {
    Path path;
    std::optional<std::int64_t> nanoseconds;
  };
  std::vector<Timed> timed;
  timed.reserve(files.size());
  for (auto& file : files) {
    struct stat info{};
    std::optional<std::int64_t> when;
    if (::stat(file.c_str(), &info) == 0) {
      // Seconds and nanoseconds are joined into one number, so two files written within the same
      // second are still ordered.
      when = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    }
    timed.push_back({std::move(file), when});
  }
  std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
    // A file with a time goes before one without. Two without compare equal, and the stable sort
    // keeps their given order.
    if (!a.nanoseconds || !b.nanoseconds) return a.nanoseconds.has_value() && !b.nanoseconds;
    return *a.nanoseconds > *b.nanoseconds;
  });
  std::vector<Path> ordered;
  ordered.reserve(timed.size());
  for (auto& each : timed) ordered.push_back(std::move(each.path));
  return ordered;
}

namespace {

std::string_view without_trailing_separators(std::string_view text) {
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  return text;
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Trimming turns "/" into an empty text on both sides, so the file system root still matches
// itself. Nothing else is normalized: "/w/./repo" differs from "/w/repo".
bool same_root(std::string_view cwd, const Path& root) {
  // Records are valid UTF-8, so a root with invalid bytes could never equal a cwd unless those
  // bytes were replaced first.
  const std::string root_text = util::utf8::decode_lossy(root.native());
  return without_trailing_separators(cwd) == without_trailing_separators(root_text);
}

bool opens_with_tag(std::string_view text) {
  text = util::text::trim_start(text);
  if (text.size() < 2 || text[0] != '<' || !is_lower(text[1])) return false;
  std::size_t at = 2;
  while (at < text.size() && (is_lower(text[at]) || is_digit(text[at]) || text[at] == '_' || text[at] == '-')) ++at;
  // Text that ends inside the name still counts as a tag: "<a" passes, while "<b/>" fails below
  // because of the slash.
  if (at == text.size()) return true;
  const char next = text[at];
  return next == ' ' || next == '>' || next == '\r' || next == '\n';
}

std::string text_of(const util::json::Array& items, std::span<const std::string_view> kinds) {
  std::string joined;
  bool first = true;
  for (const auto& item : items) {
    const std::string* type = string_member(item, "type");
    if (type == nullptr || std::find(kinds.begin(), kinds.end(), *type) == kinds.end()) continue;
    const std::string* text = string_member(item, "text");
    if (text == nullptr) continue;
    // The flag is used instead of testing for an empty result, so an empty first text still gets
    // its separator: "" and "a" give "\na".
    if (!first) joined += '\n';
    joined += *text;
    first = false;
  }
  return joined;
}

}  // namespace mq::session_bridge::formats
