// Role-thread names, statements, a development's roots and the launched development of a task.
#include "developments/derived.h"

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "developments/catalog.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "tasks/store.h"
#include "tasks/writers.h"

namespace mq::developments {
namespace {

// Checks what is derived from development records, from pure text up to files on disk. The first
// tests pass values in memory to role_thread_name, statement_of and roots_of. The last one builds
// a temporary home with development records and a task list, then asks launched_of_task about
// tasks that differ in what their development holds. Tables of cases carry a trace, so a failure
// names its case.
TEST(RoleThreadName, LabelAndFirstFourWords) {
  struct Case {
    std::string_view display, role, development, name;
  };
  // Mixed runs of white space shrink to one space and the fifth word, "every", is dropped. A name
  // of nothing but white space, the no-break space included, leaves the label without a trailing
  // space.
  const Case cases[] = {
      {"Developer", "dev", "Login  with\tpasskeys for every user", "Developer Login with passkeys for"},
      {"", "dev", "  Login ", "dev Login"},
      {"Developer", "dev", "", "Developer"},
      {"Developer", "dev", " \u00a0\t ", "Developer"},
      {"", "dev", "uno\u2003dos", "dev uno dos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.development);
    EXPECT_EQ(role_thread_name(c.display, c.role, c.development), c.name);
  }
}

TEST(StatementOf, DevelopmentNameElseThreadName) {
  threads::model::Thread thread;
  thread.name = " own name ";
  thread.description = "why";
  std::vector<model::Development> developments(2);
  developments[0].id = "d1";
  developments[0].name = "  Login flow ";
  developments[1].id = "d2";
  developments[1].name = " \t";
  struct Case {
    std::optional<std::string> development;
    std::string statement;
  };
  // The thread's own name comes back with its spaces, since just the development name is trimmed.
  // "d2" has a blank name and "gone" has no record; both fall back.
  const Case cases[] = {{std::nullopt, " own name "}, {"d1", "Login flow"}, {"d2", " own name "}, {"gone", " own name "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.development.value_or("none"));
    thread.development_id = c.development;
    const auto got = statement_of(thread, developments);
    EXPECT_EQ(got.statement, c.statement);
    EXPECT_EQ(got.description, "why");
  }
}

TEST(RootsOf, CopiesRepoWorktreeAndRole) {
  model::Development development;
  EXPECT_TRUE(roots_of(development).empty());
  development.roots = {{"/r/gov", "/w/gov", threads::model::Role::governance, "b1"},
                       {"/r/app", "/w/app", threads::model::Role::governed, "b2"}};
  const auto roots = roots_of(development);
  ASSERT_EQ(roots.size(), 2u);
  // The branch "b2" has no place in a thread root, so the comparison covers repository, worktree
  // and role.
  EXPECT_EQ(roots[1], (threads::model::Root{"/r/app", "/w/app", threads::model::Role::governed}));
}

TEST(LaunchedOfTask, OnlyALaunchedDevelopmentCounts) {
  git::testing::TempHome home;
  auto list = tasks::app_path();
  ASSERT_TRUE(list);
  ASSERT_TRUE(launched_of_task(1));  // no list at all
  EXPECT_FALSE(*launched_of_task(1));

  // A file that does not parse must not stop the catalog from giving the readable records beside
  // it.
  git::testing::write_file(home.path() / "developments" / "broken.json", "{");
  for (const auto& [id, roots] : std::vector<std::pair<std::string, std::string>>{
           {"launched", R"([{"repo":"r","worktree":"w","role":"governed","branch":"b"}])"},
           {"empty", "[]"},
           {"bare", ""}}) {
    // "bare" gets no roots key at all, which is a different record from "empty" with its list of
    // none.
    const std::string extra = roots.empty() ? "" : R"(,"roots":)" + roots;
    git::testing::write_file(home.path() / "developments" / (id + ".json"),
                             R"({"id":")" + id + R"(","name":"N")" + extra + "}");
  }
  std::filesystem::create_directories(list->parent_path());
  for (const char* text : {"one", "two", "three", "four"}) {
    ASSERT_TRUE(tasks::add_at_knowing_the_line(*list, tasks::NewTask{.text = text}));
  }
  ASSERT_TRUE(tasks::set_realized_at(*list, 1, "launched"));
  ASSERT_TRUE(tasks::set_realized_at(*list, 2, "empty"));
  ASSERT_TRUE(tasks::set_realized_at(*list, 3, "bare"));
  struct Case {
    std::uint64_t task;
    std::optional<std::string> development;
  };
  // Task 4 exists but was never tied to a development, and task 99 is past the end of the list.
  const Case cases[] = {{1, "launched"}, {2, std::nullopt}, {3, std::nullopt}, {4, std::nullopt}, {99, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    auto got = launched_of_task(c.task);
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, c.development);
  }
}

}  // namespace
}  // namespace mq::developments
