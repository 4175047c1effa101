// Tests of the pieces-done facts set after a governance model is read.
#include "thread_governance/pieces_done.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mq::governance {
namespace {

namespace fs = std::filesystem;
using git::testing::TempDir;
using git::testing::write_file;

// Points QUILLARET_HOME at a temporary folder for the length of each test. refresh_pieces_done
// looks the developments folder up for itself instead of taking it as a parameter, so the
// environment is the way to make it read the records that development() writes. The variable
// belongs to the whole process, so two of these tests must not run at once in one process.
class PiecesDone : public ::testing::Test {
 protected:
  PiecesDone() {
    // The old value is copied before setenv runs, because a pointer from getenv may stop being
    // valid once the variable is set again.
    if (const char* home = std::getenv("QUILLARET_HOME")) m_saved_home = home;
    ::setenv("QUILLARET_HOME", m_home.path().c_str(), 1);
  }
  ~PiecesDone() override {
    // A variable that was unset at the start is removed again rather than left empty, so later
    // tests in the process meet the environment they would have had.
    if (m_saved_home) ::setenv("QUILLARET_HOME", m_saved_home->c_str(), 1);
    else ::unsetenv("QUILLARET_HOME");
  }

  // A development whose governance root is `worktree`, with `more` keys (pieces, artifact).
  void development(const std::string& id, const std::string& worktree, const std::string& more = "") {
    // `more` is pasted into the JSON as it stands, so it must be empty or end in a comma. The
    // governed root is listed ahead of the governance one, so a lookup that took the first root
    // instead of going by role would fail here.
    write_file(m_home.path() / "developments" / (id + ".json"),
               R"({"id":")" + id + R"(","name":"n",)" + more + R"("roots":[)" +
                   R"({"repo":"/code","worktree":"/code-wt","role":"governed","branch":"b"},)" +
                   R"({"repo":"/gov","worktree":")" + worktree + R"(","role":"governance","branch":"g"}]})");
  }
  static threads::model::Thread thread(const std::string& id, std::optional<std::string> development) {
    threads::model::Thread t;
    t.id = id;
    t.development_id = std::move(development);
    return t;
  }

  TempDir m_home;
  std::optional<std::string> m_saved_home;
};

std::string shown(std::optional<bool> done) {
  if (!done) return "unknown";
  return *done ? "yes" : "no";
}

TEST_F(PiecesDone, SetsTheFactOfEachThreadTheRootGoverns) {
  const std::string root = "/w/gov";
  development("d1", root, R"("pieces":["A","B"],)");
  // Has only an artifact, and spells the root with a trailing slash that must still match. A is
  // done, so t2 gets yes, while B being open makes t1 no.
  development("d2", root + "/", R"("artifact":"A",)");
  development("d3", "/w/other", R"("artifact":"A",)");
  development("d5", root, R"("pieces":[],)");
  // X is not in the model, so the answer is unknown. The artifact A is done but is not used
  // instead, since recorded pieces take precedence over it.
  development("d6", root, R"("pieces":["X"],"artifact":"A",)");
  development("d7", "/w/./gov", R"("pieces":["A","C"],)");
  model::GovernanceModel model;
  model.features = {model::GovernanceFeature{.id = "A", .status = "done"},
                    model::GovernanceFeature{.id = "B", .status = "open"},
                    model::GovernanceFeature{.id = "C", .status = "done"}};
  int runs = 0;
  Cache cache([&](const fs::path&) -> ModelResult {
    ++runs;
    return model;
  });
  std::string log;
  // Both callbacks write to one log, so the expected string also pins the order: threads as
  // listed, and each fact set before that thread's recompute.
  ThreadFacts facts{
      .list_threads = [&]() -> std::expected<std::vector<threads::model::Thread>, CoreError> {
        // t3 belongs to another root, t4 to no development, and t8 names one without a record. All
        // three are passed over with neither a fact nor a recompute.
        return std::vector<threads::model::Thread>{thread("t1", "d1"), thread("t2", "d2"), thread("t3", "d3"),
                                                   thread("t4", std::nullopt), thread("t5", "d5"),
                                                   thread("t6", "d6"), thread("t7", "d7"), thread("t8", "missing")};
      },
      .set_pieces_done = [&](const std::string& id, std::optional<bool> done) { log += id + "=" + shown(done) + " "; },
      .recompute = [&](const std::string& id) { log += "recompute " + id + "; "; },
  };
  refresh_pieces_done(cache, root, facts);
  EXPECT_EQ(log,
            "t1=no recompute t1; t2=yes recompute t2; t5=unknown recompute t5; t6=unknown recompute t6; "
            "t7=yes recompute t7; ");
  EXPECT_EQ(runs, 1);  // the later lookups are cache hits
}

TEST_F(PiecesDone, ModelErrorsAndUnreadableListsChangeNothingElse) {
  development("d1", "/w/gov", R"("pieces":["A"],)");
  // The failed read still leads to a call with no value, so an earlier yes or no does not outlive
  // the model it came from.
  Cache failing([](const fs::path&) -> ModelResult { return std::unexpected(CoreError::engine_failed("x")); });
  std::string log;
  ThreadFacts facts{
      .list_threads = [&]() -> std::expected<std::vector<threads::model::Thread>, CoreError> {
        return std::vector<threads::model::Thread>{thread("t1", "d1")};
      },
      .set_pieces_done = [&](const std::string& id, std::optional<bool> done) { log += id + "=" + shown(done) + " "; },
      .recompute = [&](const std::string&) {},
  };
  refresh_pieces_done(failing, "/w/gov", facts);
  EXPECT_EQ(log, "t1=unknown ");
  log.clear();
  // An unreadable list ends the refresh before any thread is visited, so nothing is logged, not
  // even an unknown.
  facts.list_threads = []() -> std::expected<std::vector<threads::model::Thread>, CoreError> {
    return std::unexpected(CoreError::poisoned());
  };
  refresh_pieces_done(failing, "/w/gov", facts);
  EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace mq::governance
