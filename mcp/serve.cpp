// The line loop of the tool server: request lines in, one flushed answer line out per request.
#include "mcp/server.h"

#include "util/json.h"
#include "util/text.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <istream>
#include <ostream>
#include <string_view>
#include <system_error>

namespace mq::mcp {
namespace {

constexpr std::size_t chunk_bytes = 64 * 1024;

std::string describe(const std::exception& failure) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
    return fmt::format("{} (os error {})", system->code().message(), system->code().value());
  }
  return failure.what();
}

class Loop {
 public:
  Loop(std::istream& input, std::ostream& output) : m_input(input), m_output(output) {}

  std::expected<void, std::string> run() {
    char chunk[chunk_bytes];
    for (;;) {
      // peek waits for the next bytes without asking for more than the input has, so a request
      // is answered before its sender has to write another.
      if (m_input.peek() == std::istream::traits_type::eof()) {
        if (m_input.bad()) return std::unexpected(std::string("the input could not be read"));
        if (!finish()) return std::unexpected(m_write_error);
        return {};
      }
      const std::streamsize got = m_input.readsome(chunk, sizeof chunk);
      if (m_input.bad()) return std::unexpected(std::string("the input could not be read"));
      if (!consume(std::string_view(chunk, static_cast<std::size_t>(got)))) {
        return std::unexpected(m_write_error);
      }
    }
  }

 private:
  bool consume(std::string_view chunk) {
    while (!chunk.empty()) {
      const std::size_t feed = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, feed);
      if (!m_discarding) {
        m_line.append(piece);
        if (m_line.size() > max_line_bytes) {
          m_line.clear();
          m_line.shrink_to_fit();
          m_discarding = true;
        }
      }
      if (feed == std::string_view::npos) return true;
      chunk.remove_prefix(feed + 1);
      if (!end_of_line()) return false;
    }
    return true;
  }

  // At end of input: an unfinished over-long line gets its error, a last line without line
  // feed is handled.
  bool finish() {
    if (!m_discarding && m_line.empty()) return true;
    return end_of_line();
  }

  bool end_of_line() {
    if (m_discarding) {
      m_discarding = false;
      return write(error(nullptr, -32600,
                         "request line is longer than the 1 MiB this server reads, and was "
                         "discarded"));
    }
    const std::string text = util::utf8::decode_lossy(m_line);
    m_line.clear();
    if (util::text::is_blank(text)) return true;
    auto document = util::json::parse(text);
    if (!document) return write(error(nullptr, -32700, "not JSON: " + document.error().text()));
    const auto answer = m_server.handle(util::json::to_sorted_json(document->root()));
    return !answer || write(*answer);
  }

  bool write(const Json& answer) {
    std::string line = util::json::write(answer);
    line += '\n';
    try {
      m_output.write(line.data(), static_cast<std::streamsize>(line.size()));
      m_output.flush();
    } catch (const std::exception& failure) {
      m_write_error = describe(failure);
      return false;
    }
    if (!m_output) {
      m_write_error = "the answer could not be written";
      return false;
    }
    return true;
  }

  std::istream& m_input;
  std::ostream& m_output;
  Server m_server;
  std::string m_line;
  bool m_discarding = false;
  std::string m_write_error;
};

}  // namespace

std::expected<void, std::string> serve(std::istream& input, std::ostream& output) {
  try {
    return Loop(input, output).run();
  } catch (const std::exception& failure) {
    // A stream whose exception mask is set throws its buffer's failure through peek or read.
    return std::unexpected(describe(failure));
  }
}

}  // namespace mq::mcp
