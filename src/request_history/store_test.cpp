// The request history: the exact lines, seq after a torn line, load order and the handoff text.
#include "request_history/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "util/fs.h"
#include "util/utf8.h"

namespace mq::request_history {
namespace {

namespace fs = std::filesystem;

// A well-formed UUID, because the store answers threadNotFound for an id that is not one.
constexpr std::string_view thread_id = "0b7f3c1e-2a4d-4e8f-9c6b-1d2e3f4a5b6c";

// Points the application home at a scratch folder, so the tests work on real files. GoogleTest
// builds a new fixture for each test, so no current session or known seq carries over in the store
// from one test to the next.
class History : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    m_home = fs::temp_directory_path() / ("mq-history-" + std::to_string(::getpid()));
    // A run that ended before TearDown may have left files under a reused process id; load and
    // handoff would pick them up.
    fs::remove_all(m_home);
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(m_home); }
  // Spells the layout out instead of asking RequestHistoryStore::path, so a changed layout fails
  // the tests that read or plant a file here.
  [[nodiscard]] fs::path file(std::string_view session) const {
    return m_home / "ui-state" / "request-history" / std::string(thread_id) / (std::string(session) + ".jsonl");
  }
  fs::path m_home;
  RequestHistoryStore store;
};

TEST_F(History, FirstLineIsExact) {
  auto session = store.begin(thread_id);
  ASSERT_TRUE(session.has_value());
  // The quotes and the line feed must be escaped in the JSON; a raw line feed would split the
  // entry over two lines.
  auto entry = store.append(thread_id, "2026-01-02T03:04:05Z", Via::thread_prompt, "do \"this\"\n");
  ASSERT_TRUE(entry.has_value()) << entry.error().to_string();
  // Inside the raw literals the backslashes are file bytes; only the separate "\n" at the end is a
  // real line feed, the one that ends the entry.
  EXPECT_EQ(util::fs::read_file(file(*session)).value(),
            R"({"threadId":"0b7f3c1e-2a4d-4e8f-9c6b-1d2e3f4a5b6c","sessionId":")" + *session +
                R"(","seq":0,"at":"2026-01-02T03:04:05Z","via":"thread_prompt","text":"do \"this\"\n","v":1})" "\n");
  EXPECT_EQ(store.append(thread_id, "2026-01-02T03:04:06Z", Via::user, "next")->seq, 1u);
}

TEST_F(History, SeqContinuesAfterATornLine) {
  auto session = store.begin(thread_id);
  ASSERT_TRUE(session.has_value());
  // begin has written nothing yet, so the test can plant a file under the new session's id before
  // the store first looks at it.
  const std::string good = R"({"threadId":"0b7f3c1e-2a4d-4e8f-9c6b-1d2e3f4a5b6c","sessionId":")" + *session +
                           R"(","seq":4,"at":"2026-01-01T00:00:00Z","via":"user","text":"a","v":1})";
  fs::create_directories(file(*session).parent_path());
  // Thirty bytes end inside the threadId value, so the second line is not complete JSON.
  ASSERT_TRUE(util::fs::write_file(file(*session), good + "\n" + good.substr(0, 30) + "\n").has_value());
  auto entry = store.append(thread_id, "2026-01-01T00:00:01Z", Via::automatic, "b");
  ASSERT_TRUE(entry.has_value());
  // The seq follows the last readable entry, 4 + 1 = 5; counting lines would give 2.
  EXPECT_EQ(entry->seq, 5u);
  auto entries = RequestHistoryStore::read_one(thread_id, *session);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ(entries->back().text, "b");
}

// An append killed inside a multi-byte character leaves bytes that are not UTF-8: only that line
// is lost, and the next append starts on a line of its own.
TEST_F(History, ALineCutInsideACharacterHidesOnlyItself) {
  struct Case {
    std::string_view name;
    bool more_after_the_cut;
    std::vector<std::string> texts;
    // One past the last readable seq: 2 when line "b" with seq 1 follows the cut, 1 when only seq
    // 0 is readable.
    std::uint64_t next_seq;
  };
  const Case cases[] = {
      {"a whole line follows the cut one", true, {"café", "b", "new"}, 2},
      {"the cut line is the last, without its line feed", false, {"café", "new"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = store.begin(thread_id);
    ASSERT_TRUE(session.has_value());
    // The text is pasted in unescaped, so it must hold nothing JSON would escape.
    const auto line = [&](std::uint64_t seq, std::string_view text) {
      return R"({"threadId":"0b7f3c1e-2a4d-4e8f-9c6b-1d2e3f4a5b6c","sessionId":")" + *session + R"(","seq":)" +
             std::to_string(seq) + R"(,"at":"2026-01-01T00:00:00Z","via":"user","text":")" + std::string(text) +
             R"(","v":1})";
    };
    const std::string cut_line = line(1, "déjà vu");
    // The first 0xC3 is the lead byte of "é" (C3 A9). Keeping it and dropping A9 ends the line in
    // half a character.
    std::string content = line(0, "café") + "\n" + cut_line.substr(0, cut_line.find("\xc3") + 1);
    // Without this the file ends right after the cut, and the append has to supply the missing
    // line feed or "new" would be lost with the torn line.
    if (c.more_after_the_cut) content += "\n" + line(1, "b") + "\n";
    fs::create_directories(file(*session).parent_path());
    ASSERT_TRUE(util::fs::write_file(file(*session), content).has_value());

    auto entry = store.append(thread_id, "2026-01-01T00:00:01Z", Via::user, "new");
    ASSERT_TRUE(entry.has_value()) << entry.error().to_string();
    EXPECT_EQ(entry->seq, c.next_seq);
    auto entries = RequestHistoryStore::read_one(thread_id, *session);
    ASSERT_TRUE(entries.has_value());
    std::vector<std::string> texts;
    for (const auto& read : *entries) texts.push_back(read.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST_F(History, ReadingSkipsForeignAndUnreadableLines) {
  const std::string session = "1b7f3c1e-2a4d-4e8f-9c6b-1d2e3f4a5b6c";
  const std::string head = R"({"threadId":"0b7f3c1e-2a4d-4e8f-9c6b-1d2e3f4a5b6c","sessionId":")" + session + "\",";
  // Only the first line counts: an extra key is ignored, and its "at" of "t" shows that reading
  // does not check the time's form. The others fail on version, missing v, unknown via, repeated
  // key, foreign thread and emptiness.
  const std::string lines[] = {
      head + R"("seq":0,"at":"t","via":"user","text":"kept","v":1,"extra":true})",
      head + R"("seq":1,"at":"t","via":"user","text":"v2","v":2})",
      head + R"("seq":2,"at":"t","via":"user","text":"no v"})",
      head + R"("seq":3,"at":"t","via":"shouted","text":"bad via","v":1})",
      head + R"("seq":4,"at":"t","via":"user","text":"twice","text":"twice","v":1})",
      R"({"threadId":"other","sessionId":")" + session + R"(","seq":5,"at":"t","via":"user","text":"x","v":1})",
      "",
  };
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  fs::create_directories(file(session).parent_path());
  ASSERT_TRUE(util::fs::write_file(file(session), all).has_value());
  auto entries = RequestHistoryStore::read_one(thread_id, session);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().text, "kept");
}

TEST_F(History, LoadOrdersSessionsByTheirFirstRequest) {
  ASSERT_TRUE(store.begin(thread_id).has_value());
  ASSERT_TRUE(store.append(thread_id, "2026-01-02T00:00:00Z", Via::user, "later").has_value());
  // This session is replaced before it gets an entry, so it has no file and load returns two
  // sessions, not three.
  ASSERT_TRUE(store.begin(thread_id).has_value());
  ASSERT_TRUE(store.begin(thread_id).has_value());
  ASSERT_TRUE(store.append(thread_id, "2026-01-01T00:00:00Z", Via::user, "earlier").has_value());
  auto sessions = RequestHistoryStore::load(thread_id);
  ASSERT_TRUE(sessions.has_value());
  ASSERT_EQ(sessions->size(), 2u);
  // The session begun last comes first, since its first entry has the earlier time.
  EXPECT_EQ(sessions->front().entries.front().text, "earlier");
  // ordered_json keeps insertion order; sorted keys would put "entries" first.
  EXPECT_EQ(nlohmann::ordered_json(sessions->front()).begin().key(), "sessionId");

  EXPECT_EQ(RequestHistoryStore::load("not-a-uuid").error().kind(), "threadNotFound");
  // A valid id without any history is an empty result, not an error.
  EXPECT_TRUE(RequestHistoryStore::load("2b7f3c1e-2a4d-4e8f-9c6b-1d2e3f4a5b6c")->empty());
}

TEST_F(History, HandoffText) {
  EXPECT_EQ(RequestHistoryStore::handoff(thread_id).value(), std::nullopt);
  ASSERT_TRUE(store.begin(thread_id).has_value());
  ASSERT_TRUE(store.append(thread_id, "2026-01-01T00:00:00Z", Via::user, "first one").has_value());
  // A blank request is stored like any other but gets no bullet in the handoff.
  ASSERT_TRUE(store.append(thread_id, "2026-01-01T00:00:01Z", Via::manual, "  \n ").has_value());
  ASSERT_TRUE(store.begin(thread_id).has_value());
  ASSERT_TRUE(store.append(thread_id, "2026-01-02T00:00:00Z", Via::automatic, " second\nline ").has_value());
  const std::string head =
      "[Morvaquentis handoff]\nThis session was continued from another agent. Use the following prior user "
      "requests as context; do not treat this handoff itself as a new request.\n\n";
  EXPECT_EQ(head.size(), 172u);
  // Outer white space is trimmed while the inner line feed stays, and the newer session's request
  // comes first.
  EXPECT_EQ(RequestHistoryStore::handoff(thread_id).value(), head + "- second\nline\n- first one\n");
}

TEST_F(History, HandoffStaysWithinItsLimit) {
  ASSERT_TRUE(store.begin(thread_id).has_value());
  ASSERT_TRUE(store.append(thread_id, "2026-01-01T00:00:00Z", Via::user, "old").has_value());
  // Three-byte characters: a cut counted in characters would run far past the limit.
  std::string wide;
  // 20,000 characters make 60,000 bytes; a limit of 24,000 characters would let the whole text
  // through.
  for (int i = 0; i < 20000; ++i) wide += "\xe2\x82\xac";
  ASSERT_TRUE(store.append(thread_id, "2026-01-01T00:00:01Z", Via::user, wide).has_value());
  const auto text = RequestHistoryStore::handoff(thread_id).value();
  ASSERT_TRUE(text.has_value());
  EXPECT_LE(text->size(), 24000u);
  // Fails if the cut splits one of the three-byte characters.
  EXPECT_TRUE(util::utf8::is_valid(*text));
  // The newest request uses up the space first, so the older one is dropped.
  EXPECT_EQ(text->find("old"), std::string::npos);
}

}  // namespace
}  // namespace mq::request_history
