/*
 * Exercises the profile and verdict questions end to end by pointing them at a wrapper executable
 * that is told through MQ_VZK_MODE how to answer. The Profiles tests go from a mode to the
 * document, or to the error kind and its detail texts. The Verdict tests feed answer texts
 * straight to the parser first and then ask the same question through a child process. The answer
 * limit and the environment are shared by the whole process, so a test that changes one puts it
 * back before it ends.
 */
#include "runs/profiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "git/test_repo.h"
#include "runs/testing/vzk_standin.h"

namespace mq::runs::profiles {
namespace {

using git::testing::TempDir;
using testing::vzk_wrapper;

TEST(Profiles, DiscoverAgainstTheRunnersAnswers) {
  struct Case {
    std::string mode;
    std::string kind;  // empty: a document
  };
  // A signal and exit code 1 share one kind; the "code" text checked further down tells them
  // apart.
  const std::vector<Case> cases = {
      {"", ""},
      {"profiles-big", ""},
      {"profiles-empty", "profilesEmpty"},
      {"profiles-default-missing", "profilesDefaultMissing"},
      {"profiles-invalid", "profilesNotADocument"},
      {"profiles-duplicate", "profilesNotADocument"},
      {"exit2", "profilesIncompatible"},
      {"exit1", "profilesExitCode"},
      {"signal", "profilesExitCode"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const auto exe = vzk_wrapper(dir.path(), "MQ_VZK_MODE=" + c.mode);
    auto found = discover(exe);
    if (c.kind.empty()) {
      // The streamed message is evaluated only when the assertion fails, so error() is not touched
      // on a found document.
      ASSERT_TRUE(found) << c.mode << ": " << found.error().to_string();
      continue;
    }
    ASSERT_FALSE(found) << c.mode;
    EXPECT_EQ(found.error().kind(), c.kind) << c.mode;
    if (const auto* path = found.error().text("path")) {
      EXPECT_EQ(*path, exe.string()) << c.mode;
    }
  }
  auto ordered = discover(vzk_wrapper(dir.path(), "MQ_VZK_MODE="));
  ASSERT_TRUE(ordered);
  // "b" comes first although "a" sorts before it, so a sorted list would fail here.
  EXPECT_EQ(nlohmann::ordered_json(*ordered)["profiles"][0]["id"], "b");
  // Comparing the dumped text also pins the key order, which a comparison of values would not.
  EXPECT_EQ(nlohmann::ordered_json(*ordered)["profiles"][1]["phases"][3].dump(),
            R"({"phase":"reviewer","adapter":"claude","model":"m-a"})");
  auto missing = discover(vzk_wrapper(dir.path(), "MQ_VZK_MODE=profiles-default-missing"));
  EXPECT_EQ(*missing.error().text("ids"), "a, b");
  auto duplicate = discover(vzk_wrapper(dir.path(), "MQ_VZK_MODE=profiles-duplicate"));
  EXPECT_NE(duplicate.error().text("reason")->find("two profiles share the id `a`"), std::string::npos);
  auto failed = discover(vzk_wrapper(dir.path(), "MQ_VZK_MODE=exit1"));
  EXPECT_EQ(*failed.error().text("code"), "1");
  EXPECT_EQ(*failed.error().text("stdout"), "partial");
  EXPECT_EQ(*discover(vzk_wrapper(dir.path(), "MQ_VZK_MODE=signal")).error().text("code"), "signal");
}

TEST(Profiles, ARunnerThatDoesNotAnswerIsKilledAtTheLimit) {
  TempDir dir;
  answer_limit() = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  auto found = discover(vzk_wrapper(dir.path(), "MQ_VZK_MODE=sleep"));
  // Restored before the first assertion, because a failing ASSERT returns at once and would leave
  // 300 ms to later tests.
  answer_limit() = std::chrono::milliseconds(10000);
  // Five seconds lies between the shortened limit and the usual ten, so passing shows that the 300
  // ms were applied.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(found);
  // The text is fixed: it says 10 seconds even though the limit was 300 ms here.
  EXPECT_EQ(found.error(), CoreError::profiles_not_executable((dir.path() / "kestrune").string(), "it did not answer in 10 seconds"));
  EXPECT_EQ(discover(dir.path() / "absent").error().kind(), "profilesNotExecutable");
}

TEST(Profiles, CheckClipsARefusalAtACharacterBoundary) {
  TempDir dir;
  EXPECT_TRUE(check(vzk_wrapper(dir.path(), "MQ_VZK_MODE="), "fast"));
  auto refused = check(vzk_wrapper(dir.path(), "MQ_VZK_MODE=check-refuse"), "fast");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), "profileCheckFailed");
  EXPECT_EQ(*refused.error().text("code"), "3");
  // The character after the 1999 x's does not fit in the one byte left below 2000, so the cut
  // falls back to 1999 bytes before the ellipsis is added.
  EXPECT_EQ(*refused.error().text("stderr"), std::string(1999, 'x') + "…");
  // Exactly 2000 bytes is still within the limit, so no ellipsis appears.
  EXPECT_EQ(clipped(std::string(2000, 'z')), std::string(2000, 'z'));
}

TEST(Profiles, CheckWithoutADeclaredRunnerStartsNothing) {
  TempDir home;
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string old = std::getenv("QUILLARET_HOME") != nullptr ? std::getenv("QUILLARET_HOME") : "";
  ::setenv("QUILLARET_HOME", home.path().c_str(), 1);
  EXPECT_EQ(vzk_profile_check("fast").error(), CoreError::vzk_exe_undeclared());
  ::setenv("QUILLARET_HOME", old.c_str(), 1);
}

TEST(Verdict, FromTheAnswer) {
  struct Case {
    std::string answer;
    verdict::Verdict expected;
  };
  // An iteration count of -1 is dropped without losing the outcome, while a lower-case outcome
  // decides nothing but keeps the profile. An empty profile id stays an empty string rather than
  // becoming absent, and text after the object spoils the whole answer.
  const std::vector<Case> cases = {
      {R"({"outcome": "APPROVED", "iterations": 2})", verdict::Decided{.outcome = "APPROVED", .iterations = 2}},
      {R"({"outcome": "APPROVED", "iterations": -1})", verdict::Decided{.outcome = "APPROVED", .iterations = std::nullopt}},
      {R"({"outcome": "approved", "launch": {"profile": {"id": "fast"}}})", verdict::Undecided{.recorded_profile = "fast"}},
      {R"({"launch": {"profile": {"id": ""}}})", verdict::Undecided{.recorded_profile = ""}},
      {R"({"outcome": 3})", verdict::Undecided{}},
      {R"({"outcome": "BLOCKED"} x)", verdict::Undecided{}},
      {R"([1])", verdict::Undecided{}},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict::from_answer(c.answer), c.expected) << c.answer;
}

TEST(Verdict, OfARecordThroughTheRunner) {
  TempDir dir;
  const auto exe = vzk_wrapper(dir.path(), "MQ_VZK_MODE=");
  git::testing::write_file(dir.path() / "rec" / "record.json", R"({"outcome": "ESCALATED", "iterations": 4})");
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(verdict::of(exe, dir.path() / "rec"), (verdict::Verdict{verdict::Decided{.outcome = "ESCALATED", .iterations = 4}}));
  EXPECT_EQ(verdict::of(exe, dir.path() / "none"), (verdict::Verdict{verdict::Undecided{}}));
}

}  // namespace
}  // namespace mq::runs::profiles
