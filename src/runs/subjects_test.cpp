/*
 * Exercises the free functions over hand-built threads, roots and developments. Root selection and
 * requirement texts are checked on plain values in memory, while the catalog lookup and the task
 * writing go through temporary folders on disk. The tests share no state, so they can run in any
 * order.
 */
#include "runs/subjects.h"

#include <gtest/gtest.h>

#include "git/test_repo.h"

namespace mq::runs {
namespace {

using commands::RunKind;
using commands::RunMode;
using threads::model::Role;
using threads::model::Root;

TEST(Subjects, RootsOfAThread) {
  const Root gov{.repo = "/g", .worktree = "/w/g", .role = Role::governance};
  const Root a{.repo = "/a", .worktree = "/w/a", .role = Role::governed};
  const Root b{.repo = "/b", .worktree = "/w/b", .role = Role::governed};
  // The governance root sits second in the list here, so the pick has to go by role and not by
  // position.
  EXPECT_EQ(governance_root({a, gov}).value(), std::filesystem::path("/w/g"));
  EXPECT_EQ(governance_root({a}).error(), CoreError::root_missing_no_governance());
  EXPECT_EQ(the_governed_root({gov, a}).value(), a);
  EXPECT_EQ(the_governed_root({a, gov, b}).error(), CoreError::governed_root_ambiguous());
  EXPECT_EQ(the_governed_root({gov}).error(), CoreError::governed_root_missing());
}

TEST(Subjects, ADevelopmentsRootsCountUnlessTheCatalogLostIt) {
  git::testing::TempDir dir;
  git::testing::write_file(dir.path() / "d1.json",
                           R"({"id": "d1", "name": "D", "roots": [{"repo": "/r", "worktree": "/w/dev", "role": "governed", "branch": "b"}]})");
  // The own root and the development's root share a repository and differ in worktree, which is
  // how the assertions tell which of the two was used.
  threads::model::Thread thread{.id = "t", .name = "T", .roots = {Root{.repo = "/r", .worktree = "/w/own"}}};
  thread.development_id = "d1";
  auto found = roots_of(thread, dir.path());
  ASSERT_TRUE(found) << found.error().to_string();
  EXPECT_EQ(found->roots.at(0).worktree, "/w/dev");
  EXPECT_EQ(found->developments.size(), 1U);
  // No record in the folder carries this id, so the lookup still succeeds and falls back to the
  // thread's own root.
  thread.development_id = "gone";
  EXPECT_EQ(roots_of(thread, dir.path()).value().roots.at(0).worktree, "/w/own");
}

TEST(Subjects, RequirementTexts) {
  threads::model::Thread thread{.id = "t", .name = "thread name", .description = " \n body text\n "};
  thread.development_id = "d1";
  developments::model::Development development{.id = "d1", .name = " two   spaced\twords "};
  EXPECT_EQ(task_for(RunKind::vzk, RunMode::fresh, thread, {development}), "two spaced words\n\nbody text");
  EXPECT_EQ(task_for(RunKind::vzk, RunMode::resume, thread, {development}), std::nullopt);
  EXPECT_EQ(task_for(RunKind::build, RunMode::fresh, thread, {development}), std::nullopt);
  // A description of white space alone trims to nothing, so neither the empty line nor a body
  // follows the title.
  thread.description = " \t\n";
  EXPECT_EQ(task_for(RunKind::vzk, RunMode::chain, thread, {}), "thread name");
  DeclaredByModel declared{.depends_on = {"T1", "T2"}};
  // The empty task text leaves no gap: "ID" is followed directly by the description, then by the
  // dependencies, one per line.
  EXPECT_EQ(requirement_body("ID", "", "desc\n\n  \n", declared), "ID\n\ndesc\n\nT1\nT2");
  EXPECT_EQ(Subject{}.requirement(thread, {}), "thread name");
}

TEST(Subjects, FileStemAndWriting) {
  EXPECT_EQ(subject_file_stem("t1", std::nullopt), "t1");
  // The slash, the space and the accented letter each become one "_", so a character of two UTF-8
  // bytes still gives a single replacement.
  EXPECT_EQ(subject_file_stem("t1", "a/b c.é-_"), "t1-a_b_c._-_");
  git::testing::TempDir dir;
  // A regular file where a parent folder is needed makes creating the folders fail, whatever
  // rights the test runs with.
  git::testing::write_file(dir.path() / "blocker", "a file where a folder should be");
  const auto path = dir.path() / "blocker" / "vzk" / "t.md";
  auto written = write_task(path, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), "requirementUnwritable");
  EXPECT_EQ(*written.error().text("path"), path.string());
  ASSERT_TRUE(write_task(dir.path() / "vzk" / "t.md", "text"));
  EXPECT_EQ(git::testing::read_file(dir.path() / "vzk" / "t.md"), "text");
}

}  // namespace
}  // namespace mq::runs
