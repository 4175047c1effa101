// The reader thread of a pseudo-terminal session: terminal output to decoded, merged events.
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "pty/session_parts.h"
#include "util/utf8.h"

namespace mq::pty::session {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view cursor_query = "\x1b[6n";
constexpr std::string_view cursor_answer = "\x1b[1;1R";

// Answers the first cursor query of a block; a query split across two reads is not seen.
void answer_cursor(Writer& writer, std::string_view block) {
  if (block.size() < cursor_query.size() || block.find(cursor_query) == std::string_view::npos) return;
  auto guard = writer.lock.lock();
  if (!guard) return;
  [[maybe_unused]] auto written = write_within(writer.master.get(), cursor_answer, std::chrono::seconds(2));
}

// Text waiting for the end of the merge window. The webview's channel takes some ten thousand
// events a second in all, so a session that streams sends at most one event per window instead
// of one per read.
class Merger {
 public:
  Merger(const std::string& id, const SessionSink& sink, PumpOptions options)
      : m_id(id), m_sink(sink), m_options(options) {}

  void add(std::string text) {
    const auto now = Clock::now();
    if (m_pending.empty() && (!m_last || now - *m_last > m_options.merge_window)) {
      send(std::move(text), now);
      return;
    }
    if (!m_pending.empty() && m_pending.size() + text.size() > m_options.merge_limit) send(std::move(m_pending), now);
    m_pending += text;
    if (m_pending.size() >= m_options.merge_limit) send(std::move(m_pending), now);
  }
  // Milliseconds until the pending text is due; -1 (wait for ever) when nothing is pending.
  [[nodiscard]] int timeout() const {
    if (m_pending.empty()) return -1;
    const auto left = *m_last + m_options.merge_window - Clock::now();
    return std::max<int>(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  }
  void flush() {
    if (!m_pending.empty()) send(std::move(m_pending), Clock::now());
  }

 private:
  void send(std::string text, Clock::time_point now) {
    m_pending.clear();
    m_last = now;
    m_sink(Output{.id = m_id, .text = std::move(text)});
  }

  const std::string& m_id;
  const SessionSink& m_sink;
  PumpOptions m_options;
  std::string m_pending;
  std::optional<Clock::time_point> m_last;
};

}  // namespace

void pump(int master, int stop, const std::string& id, const SessionSink& sink, Writer* answer, PumpOptions options) {
  util::utf8::Decoder decoder;
  Merger merger(id, sink, options);
  char block[8192];
  while (true) {
    pollfd watched[2] = {{.fd = master, .events = POLLIN, .revents = 0}, {.fd = stop, .events = POLLIN, .revents = 0}};
    const int ready = ::poll(watched, 2, merger.timeout());
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      merger.flush();
      continue;
    }
    if (watched[1].revents != 0) break;
    if (watched[0].revents == 0) continue;
    const ssize_t got = ::read(master, block, sizeof block);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    const std::string_view bytes(block, static_cast<std::size_t>(got));
    if (answer != nullptr) answer_cursor(*answer, bytes);
    std::string text = decoder.feed(bytes);
    if (!text.empty()) merger.add(std::move(text));
  }
  // Whatever is pending goes out before the reader's end is signalled; an incomplete character
  // left at the end is dropped.
  merger.flush();
}

}  // namespace mq::pty::session
