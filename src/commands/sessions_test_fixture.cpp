// The session command tests' fixture.
#include "commands/sessions_test_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "lib/event_switch.h"
#include "paths/paths.h"
#include "pty/neighbours.h"
#include "pty/registry.h"
#include "threads/registry.h"
#include "util/json_write.h"

namespace mq::commands::testing {

using namespace std::chrono_literals;

namespace {
// Each test gets its own home folder under the system's temporary directory, and the application
// finds it through QUILLARET_HOME. A test writes a profile first, then a thread that names it, and
// then sends commands through the dispatcher. What the commands cause is read back from the
// shell's recorded events or from files. Sessions run on detached threads, so tests poll those
// readers through wait_for instead of reading once. The event switch and the neighbours table
// outlive the fixture object, so SetUp and TearDown both set them.
const std::string fake_agent = std::string(MQ_SOURCE_DIR) + "/tests/standins/fake-agent";
}  // namespace

void SessionCommands::SetUp() {
  // The process id keeps test processes running at once apart, and the test name does so within
  // one process.
  m_home = stdfs::temp_directory_path() /
           ("mq-sessions-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // A run that died before TearDown may have left a folder of the same name.
  stdfs::remove_all(m_home);
  // Creates m_home too, as the parent of the worktree.
  stdfs::create_directories(worktree());
  ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
  lib::events::turn_on();
  pty::neighbours() = pty::absent_neighbours();
}

void SessionCommands::TearDown() {
  // Sessions end first, while the application and the home folder they use still exist.
  m_app.app().get<pty::registry::SessionRegistry>().shutdown_all();
  // Session and delivery threads are detached; as at exit, they must not reach the application
  // that this fixture destroys next.
  lib::events::turn_off();
  pty::neighbours() = pty::absent_neighbours();
  stdfs::remove_all(m_home);
}

// With id "a" and no extra, the file holds id, name and command, then "args":[] and
// "resume":{"kind":"none"}. The id goes into the JSON unescaped and also names the file, so it
// must be plain text.
void SessionCommands::profile(const std::string& id, const std::string& extra) {
  stdfs::create_directories(m_home / "agents");
  std::string text;
  text += R"({"id":")" + id + R"(","name":")" + id + R"(","command":)";
  util::json::append_string(text, fake_agent);
  text += extra.empty() ? std::string("}") : "," + extra + "}";
  // Position size - 1 is just before the closing brace, so the default becomes the last member. A
  // default is added only when extra does not bring that member itself.
  if (extra.find("\"args\"") == std::string::npos) text.insert(text.size() - 1, R"(,"args":[])");
  if (extra.find("\"resume\"") == std::string::npos) text.insert(text.size() - 1, R"(,"resume":{"kind":"none"})");
  // The temporary stream closes at the end of the statement, so the file is complete before any
  // command reads it.
  std::ofstream(m_home / "agents" / (id + ".json")) << text;
}

void SessionCommands::thread(const std::string& id, const std::string& profile) {
  stdfs::create_directories(m_home / "threads");
  std::string text = R"({"id":")" + id + R"(","name":"hilo","roots":[{"repo":"r","worktree":)";
  util::json::append_string(text, worktree().string());
  text += R"(,"role":"governed"}],"agentProfileId":")" + profile + R"(","createdAt":"2026-01-01T00:00:00Z"})";
  std::ofstream(m_home / "threads" / (id + ".json")) << text;
  // A failed assertion marks the test as failed but returns only from this helper, not from the
  // test body.
  ASSERT_TRUE(m_app.app().get<threads::registry::ThreadRegistry>().reload(m_home / "threads").has_value());
}

std::string SessionCommands::call(std::string_view name, const std::string& arguments) {
  const auto answered = m_app.dispatch(name, arguments);
  return (answered.resolved ? "ok " : "err ") + answered.json;
}

std::string SessionCommands::output_of(std::string_view event) {
  std::string all;
  for (const auto& emitted : m_app.shell().events()) {
    // Joining the events lets wait_output find text that was split over two of them.
    if (emitted.event == event) all += emitted.payload["data"].get<std::string>();
  }
  return all;
}

bool SessionCommands::wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look, for a condition that came true during the final sleep.
  return condition();
}

bool SessionCommands::wait_output(std::string_view needle) {
  return wait_for([&] { return output_of("session_output").find(needle) != std::string::npos; });
}

std::size_t SessionCommands::events_named(std::string_view event) {
  std::size_t count = 0;
  for (const auto& emitted : m_app.shell().events()) count += emitted.event == event ? 1 : 0;
  return count;
}

std::string SessionCommands::payload_of(std::string_view event) {
  for (const auto& emitted : m_app.shell().events()) {
    if (emitted.event == event) return emitted.payload.dump();
  }
  return {};
}

std::string SessionCommands::last_state() {
  std::string state;
  for (const auto& emitted : m_app.shell().events()) {
    if (emitted.event == "thread_state_changed") state = emitted.payload["state"].get<std::string>();
  }
  return state;
}

std::size_t SessionCommands::count_of(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  // Matches do not overlap: "aa" is counted once in "aaa". The search advances by the needle's
  // length, so the needle must not be empty.
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

// A file that cannot be opened reads as empty text, so a test can poll for a log that does not
// exist yet.
std::string SessionCommands::read_text(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::pair<std::int64_t, std::string>> SessionCommands::log_chunks(const stdfs::path& file) {
  std::vector<std::pair<std::int64_t, std::string>> chunks;
  std::istringstream lines(read_text(file));
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    // Only the first space separates: "12 a b" gives 12 and "a b".
    chunks.emplace_back(std::stoll(line.substr(0, space)), line.substr(space + 1));
  }
  return chunks;
}

std::string SessionCommands::escaped(std::string_view bytes) {
  std::string out;
  for (const unsigned char byte : bytes) {
    // The backslash (0x5C) is escaped as well, so a literal "\x" in the input cannot be mistaken
    // for an escape. ESC followed by A becomes \x1bA.
    if (byte >= 0x20 && byte < 0x7F && byte != 0x5C) {
      out += static_cast<char>(byte);
    } else {
      constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace mq::commands::testing
