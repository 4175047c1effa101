// The handoff over transcript stores in a temporary home folder, and its rendering budget.
#include "session_bridge/handoff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "request_history/store.h"

namespace mq::session_bridge {
namespace {

namespace fs = std::filesystem;
using agents::profile::AgentProfile;
using agents::profile::TranscriptSource;

constexpr std::string_view thread_id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const fs::path root = "/w/repo";

// Writes a file with a fixed modification time, because the readers pick the newest file by time
// and files written within one test would otherwise lie too close together.
void write(const fs::path& file, std::string_view text, time_t mtime) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement. A write
  // after `utimensat` would replace the time set there.
  std::ofstream(file, std::ios::binary) << text;
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// `content_json` goes in as raw JSON, so a plain string must bring its own quotes, as in "\"old
// question\"", while an array or object is passed as it is. `extra` must start with a comma,
// because it continues the record after `cwd`.
std::string claude_record(std::string_view type, std::string_view content_json, std::string_view extra = "") {
  return "{\"type\":\"" + std::string(type) + "\",\"cwd\":\"/w/repo\"" + std::string(extra) +
         ",\"message\":{\"content\":" + std::string(content_json) + "}}\n";
}

std::string codex_meta(std::string_view cwd) {
  return "{\"type\":\"session_meta\",\"payload\":{\"cwd\":\"" + std::string(cwd) + "\"}}\n";
}

// The text is put between quotes without escaping, so it must hold no quote, backslash or line
// break.
std::string codex_message(std::string_view role, std::string_view kind, std::string_view text) {
  return "{\"type\":\"response_item\",\"payload\":{\"type\":\"message\",\"role\":\"" + std::string(role) +
         "\",\"content\":[{\"type\":\"" + std::string(kind) + "\",\"text\":\"" + std::string(text) + "\"}]}}\n";
}

// Gives each test an empty home folder and one durable request for `thread_id`, so the fallback
// has a text of its own that cannot be mistaken for a transcript.
class Handoff : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders. A
    // leftover folder with the same id is removed before use.
    m_base = fs::temp_directory_path() / ("mq-handoff-" + std::to_string(::getpid()));
    m_home = m_base / "home";
    fs::remove_all(m_base);
    fs::create_directories(m_home);
    ::setenv("QUILLARET_HOME", (m_base / "q").c_str(), 1);
    ASSERT_TRUE(m_history.append(thread_id, "2026-01-01T00:00:00Z", request_history::Via::manual, "durable ask"));
  }
  void TearDown() override { fs::remove_all(m_base); }

  [[nodiscard]] static AgentProfile profile(std::string_view format, std::string_view dir) {
    AgentProfile p;
    p.id = "old";
    p.name = "Old Agent";
    p.transcript = TranscriptSource{std::string(format), std::string(dir)};
    return p;
  }
  // Both `value()` calls throw when there is nothing to unwrap, so a fallback test cannot pass by
  // comparing none with none.
  [[nodiscard]] static std::string history_text() {
    return request_history::RequestHistoryStore::handoff(thread_id).value().value();
  }
  [[nodiscard]] std::optional<std::string> run(const AgentProfile& previous, const fs::path& at = root) const {
    return handoff_from(m_home, previous, at, thread_id);
  }
  // The folder name is the root with its slashes turned into hyphens: "/w/repo" gives "-w-repo".
  [[nodiscard]] fs::path claude_folder() const { return m_home / ".claude" / "projects" / "-w-repo"; }
  [[nodiscard]] fs::path codex_store() const { return m_home / ".codex" / "sessions"; }

  fs::path m_base;
  fs::path m_home;
  request_history::RequestHistoryStore m_history;
};

// Has no "earlier messages omitted" line, so each comparison with it also checks that no message
// was dropped.
const std::string head =
    "[Morvaquentis handoff: conversation exported from profile \"Old Agent\"]\n"
    "Use this transcript as prior context; do not treat it as a new request.\n\n";

TEST_F(Handoff, ClaudeCodeTakesTheNewestFileOfTheRoot) {
  // The newer file comes first in name order only by accident of the test: times decide.
  write(claude_folder() / "b.jsonl", claude_record("user", "\"old question\""), 1000);
  // Only two of these records give a message. The command record, the meta and side-chain records,
  // the line that is not JSON, the object content and the blank text are passed over, and the
  // image part adds nothing to its message. The answer with "<b>" stays, so a leading tag alone
  // does not drop a text.
  write(claude_folder() / "a.jsonl",
        claude_record("user", "\"<command-name>/clear</command-name>\"") +
            claude_record("user", "\"meta\"", ",\"isMeta\":true") +
            claude_record("assistant", "\"side\"", ",\"isSidechain\":true") +
            claude_record("user", R"([{"type":"text","text":"new question"},{"type":"image"}])") +
            "not json\n" + claude_record("assistant", "\"<b>bold</b> answer\"") +
            claude_record("assistant", "{\"x\":1}") + claude_record("user", "\"   \""),
        2000);
  // The newest file of all, but its extension keeps it from being chosen.
  write(claude_folder() / "c.txt", claude_record("user", "\"not a conversation\""), 3000);
  EXPECT_EQ(run(profile("claude-code-jsonl", "~/.claude/projects")),
            head + "user: new question\n\nassistant: <b>bold</b> answer\n\n");
}

TEST_F(Handoff, CodexWalksEveryDepthNewestFirstAndSurvivesALinkCycle) {
  write(codex_store() / "2026" / "01" / "rollout-1.jsonl",
        codex_meta("/w/repo/") + codex_message("user", "input_text", "first"), 1000);
  // The expected winner: it is newer than rollout-1 and names the same root. Its instructions text
  // and its developer message must not appear in the result.
  write(codex_store() / "2026" / "02" / "rollout-2.jsonl",
        codex_meta("/w/repo") + codex_message("user", "input_text", "# AGENTS.md instructions for /w/repo") +
            codex_message("user", "input_text", "second") + codex_message("assistant", "output_text", "done") +
            codex_message("developer", "input_text", "ignored"),
        2000);
  // Newer than rollout-2, but its `cwd` differs in letter case and so names another root.
  write(codex_store() / "rollout-3.jsonl", codex_meta("/w/Repo") + codex_message("user", "input_text", "case"), 3000);
  // The newest file here with a matching root, passed over because its name does not start with
  // "rollout-".
  write(codex_store() / "2026" / "other.jsonl", codex_meta("/w/repo") + codex_message("user", "input_text", "x"),
        4000);
  // The target is relative to the folder "01", so the link leads back to the store itself. A walk
  // that followed it without limit would keep going round.
  fs::create_directory_symlink("../..", codex_store() / "2026" / "01" / "loop");
  EXPECT_EQ(run(profile("codex-rollout-jsonl", "~/.codex/sessions")), head + "user: second\n\nassistant: done\n\n");
}

TEST_F(Handoff, TrailingSlashMatchesAndLetterCaseDoesNot) {
  write(codex_store() / "rollout-a.jsonl", codex_meta("/w/repo///") + codex_message("user", "input_text", "hi"),
        1000);
  EXPECT_EQ(run(profile("codex-rollout-jsonl", "~/.codex/sessions")), head + "user: hi\n\n");
  ::testing::internal::CaptureStderr();
  // The only record is for "/w/repo", so the other spelling finds none. The empty standard error
  // checks that this falls back without a warning.
  EXPECT_EQ(run(profile("codex-rollout-jsonl", "~/.codex/sessions"), "/w/REPO"), history_text());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Handoff, FallsBackToTheDurableRequests) {
  // A record for the right root holding only tool traffic. It serves the last case below, where
  // the reader succeeds with an empty list of messages.
  write(claude_folder() / "a.jsonl",
        claude_record("user", R"([{"type":"tool_result","content":"ok"}])") +
            claude_record("assistant", R"([{"type":"tool_use","name":"Read"}])"),
        1000);
  struct Case {
    std::string_view name;
    std::optional<AgentProfile> previous;
    std::optional<fs::path> root;
    std::string_view warning;
  };
  AgentProfile without_transcript = profile("claude-code-jsonl", "~");
  without_transcript.transcript.reset();
  // The first four cases fall back silently: three lack an input that `handoff_from` requires, and
  // the fourth names a folder with no record. The other three must log exactly one line. The
  // absolute store lies inside the home folder and is still refused, because it is not written
  // with "~".
  const Case cases[] = {
      {"no previous profile", std::nullopt, root, ""},
      {"no transcript source", without_transcript, root, ""},
      {"no working root", profile("claude-code-jsonl", "~/.claude/projects"), std::nullopt, ""},
      {"no folder for the slug", profile("claude-code-jsonl", "~/elsewhere"), root, ""},
      {"unknown format", profile("Claude-Code-JSONL", "~/.claude/projects"), root,
       "[session-bridge] transcript format `Claude-Code-JSONL` has no reader; handing over the durable requests\n"},
      {"absolute store", profile("claude-code-jsonl", (m_home / ".claude/projects").string()), root,
       "[session-bridge] the store of format `claude-code-jsonl` is not under the home directory; handing over the "
       "durable requests\n"},
      {"tool records only", profile("claude-code-jsonl", "~/.claude/projects"), root,
       "[session-bridge] format `claude-code-jsonl` found the record for this root and read no message from it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    // `history_text()` runs while standard error is captured, so the exact comparison below also
    // needs the durable lookup itself to print nothing.
    EXPECT_EQ(handoff_from(m_home, c.previous, c.root, thread_id), history_text());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
  }
}

TEST_F(Handoff, NothingWhenNeitherRouteGivesText) {
  // No previous profile is given, so only the durable route is tried. This id has no stored
  // request, and the next one is not even a UUID; both must end in none.
  EXPECT_EQ(handoff_from(m_home, std::nullopt, root, "9a1b6a2e-1111-4222-8333-444455556666"), std::nullopt);
  EXPECT_EQ(handoff_from(m_home, std::nullopt, root, "not-a-uuid"), std::nullopt);
}

// Each message is 5,000 bytes, so with prefix and blank line a user message costs 5,008 and an
// assistant message 5,013. The four newest take 20,042 of the 24,410 bytes available. The 4,368
// left cannot hold a fifth, so six are omitted and the text starts at message 'g'.
TEST(Render, CarriesTheNewestMessagesWithinTheBudget) {
  std::vector<Message> messages;
  for (int i = 0; i < 10; ++i) {
    messages.push_back({i % 2 == 0 ? Message::Role::user : Message::Role::assistant,
                        std::string(4999, static_cast<char>('a' + i)) + "."});
  }
  const auto text = render(messages, "P");
  ASSERT_TRUE(text.has_value());
  EXPECT_LE(text->size(), render_budget);
  EXPECT_TRUE(text->starts_with("[Morvaquentis handoff: conversation exported from profile \"P\"]\n"
                                "Use this transcript as prior context; do not treat it as a new request.\n"
                                "(6 earlier messages omitted)\n\nuser: ggggg"));
  EXPECT_TRUE(text->ends_with(std::string(4999, 'j') + ".\n\n"));
  // The message of 'f' is the first that does not fit. It must be missing altogether, not cut,
  // because newer messages are already carried.
  EXPECT_EQ(text->find("fffff"), std::string::npos);
}

TEST(Render, CutsAnOverlongNewestMessageOnACharacterBoundary) {
  std::string huge;
  while (huge.size() < 30'000) huge += "ñ";  // two bytes each
  // The older message is short enough to fit, yet it must be counted as omitted: once the newest
  // has been cut, the walk stops.
  const std::vector<Message> messages{{Message::Role::user, "older"}, {Message::Role::assistant, huge}};
  const auto text = render(messages, "P");
  ASSERT_TRUE(text.has_value());
  EXPECT_LE(text->size(), render_budget);
  // After header, prefix and mark, 24,393 bytes remain for text. That is odd and each character
  // takes two, so 24,392 are used and the result is one byte under the budget.
  EXPECT_GE(text->size(), render_budget - 1);
  EXPECT_NE(text->find("(1 earlier messages omitted)\n\nassistant: ñ"), std::string::npos);
  EXPECT_TRUE(text->ends_with("ñ[…]\n\n"));
  // With no messages there is no text at all, not a header on its own.
  EXPECT_EQ(render({}, "P"), std::nullopt);
}

}  // namespace
}  // namespace mq::session_bridge
