// Tests of the setup step's order and messages, with stand-in services.
#include "lib/setup.h"

#include "lib/testing/recording_shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mq::lib {
namespace {

// Checks the setup step from outside, by its report lines and by the order of its service calls. A
// World describes what the fake services should answer, services_for turns it into a
// SetupServices, and run_setup is run against that with this reporter. Lines of both kinds go into
// one list with an "out " or "err " prefix, so a comparison covers the channel, the text and the
// order together.
class RecordingReporter final : public Reporter {
 public:
  void print(std::string_view line) override { lines.push_back("out " + std::string(line)); }
  void warn(std::string_view line) override { lines.push_back("err " + std::string(line)); }
  std::vector<std::string> lines;
};

constexpr std::string_view no_home = "no home directory is available";

// The defaults describe a start with nothing to do: a home exists, both shipped folders are found
// and the counts are 0. Such a world produces no report line, so a case sets only the fields that
// differ.
struct World {
  bool home = true;
  std::vector<std::string> left_running;
  std::optional<std::string> reload_error;
  bool shipped_profiles = true;
  std::size_t profiles = 0;
  std::size_t projects = 0;
  bool shipped_languages = true;
  std::size_t packs = 0;
};

// Services over `world` that also log each call, to check the order.
SetupServices services_for(const World& world, std::vector<std::string>& calls) {
  // The lambdas copy `world`, so a temporary may be passed, but hold `calls` by reference, so that
  // vector must outlive the services. The two start-up services stay empty because run_setup does
  // not call them.
  SetupServices s;
  s.start_delete_worker = [&calls](App&) { calls.push_back("delete worker"); };
  // Does not log its call: the setup step asks for the home twice, once for threads and once for
  // languages.
  s.engine_home = [world]() -> SetupServices::Outcome<SetupServices::Path> {
    if (!world.home) return std::unexpected(std::string(no_home));
    return SetupServices::Path("/home/q");
  };
  s.stop_progress_records = [world, &calls](const SetupServices::Path& dir) {
    calls.push_back("stop " + dir.string());
    return world.left_running;
  };
  // The return type is spelled out because the two returns, an error and an empty success, could
  // not be deduced as one type.
  s.reload_threads = [world, &calls](App&, const SetupServices::Path&) -> SetupServices::Outcome<void> {
    calls.push_back("reload");
    if (world.reload_error) return std::unexpected(*world.reload_error);
    return {};
  };
  s.shipped_profiles_dir = [world](App&) -> std::optional<SetupServices::Path> {
    if (!world.shipped_profiles) return std::nullopt;
    return "/app/agents";
  };
  s.seed_profiles = [world](const SetupServices::Path&) -> SetupServices::Outcome<std::size_t> {
    // Fails by itself without a home, because the profile step passes only the shipped folder and
    // does not ask for the home first.
    if (!world.home) return std::unexpected(std::string(no_home));
    return world.profiles;
  };
  s.restore_open_projects = [world](App&) -> SetupServices::Outcome<std::size_t> {
    return world.projects;
  };
  s.shipped_languages_dir = [world](App&) -> std::optional<SetupServices::Path> {
    if (!world.shipped_languages) return std::nullopt;
    return "/app/languages";
  };
  // Needs no check of `world.home`: the language step does not call the seeder when the home is
  // missing.
  s.seed_languages = [world, &calls](const SetupServices::Path&, const SetupServices::Path& user)
      -> SetupServices::Outcome<std::size_t> {
    calls.push_back("seed languages into " + user.string());
    return world.packs;
  };
  s.watch_languages = [&calls](App&) { calls.push_back("watch languages"); };
  s.watch_tasks = [&calls](App&) { calls.push_back("watch tasks"); };
  s.watch_machine = [&calls](App&) { calls.push_back("watch machine"); };
  return s;
}

TEST(SetupTest, Messages) {
  struct Case {
    std::string_view name;
    World world;
    std::vector<std::string> lines;
  };
  const std::string no_home_text(no_home);
  // In the "no home" case the thread step warns and returns, the profile and language steps still
  // run and warn in turn, and the project step restores 0 and stays silent, which makes three
  // lines. In "after a crash" the two ids in `left_running` give the count 2.
  const Case cases[] = {
      {"first start", {.profiles = 3, .packs = 2},
       {"out [profiles] seeded 3 profile(s)", "out [languages] seeded 2 pack(s)"}},
      {"after a crash", {.left_running = {"a", "b"}},
       {"out [state] 2 thread(s) left running were stopped"}},
      {"everything in place", {}, {}},
      {"projects reopened", {.projects = 1}, {"out [projects] restored 1 open project(s)"}},
      {"no home",
       {.home = false},
       {"err [catalog] no catalog directory: " + no_home_text,
        "err [profiles] seeding failed: " + no_home_text,
        "err [languages] seeding failed: " + no_home_text}},
      {"nothing shipped",
       {.shipped_profiles = false, .shipped_languages = false},
       {"err [profiles] no shipped profile directory found",
        "err [languages] no shipped language directory found"}},
      {"thread records unreadable", {.reload_error = "io error: denied"},
       {"err [catalog] initial load failed: io error: denied"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingShell shell;
    App app(shell, "/app");
    std::vector<std::string> calls;
    RecordingReporter reporter;
    run_setup(app, services_for(c.world, calls), reporter);
    // Compares the whole list, so an extra line fails the case just as a missing one does.
    EXPECT_EQ(reporter.lines, c.lines);
  }
}

TEST(SetupTest, Order) {
  testing::RecordingShell shell;
  App app(shell, "/app");
  std::vector<std::string> calls;
  RecordingReporter reporter;
  run_setup(app, services_for(World{}, calls), reporter);
  // The profile and project fakes do not log, so their place in the order is not checked here. The
  // paths show that both folders are built from the home "/home/q".
  const std::vector<std::string> expected = {
      "delete worker",   "stop /home/q/threads", "reload",        "seed languages into /home/q/languages",
      "watch languages", "watch tasks",          "watch machine",
  };
  EXPECT_EQ(calls, expected);
}

TEST(SetupTest, MissingSubsystemsAreSkippedQuietly) {
  testing::RecordingShell shell;
  App app(shell, "/app");
  RecordingReporter reporter;
  // Every function is empty here. Calling one would throw std::bad_function_call and fail the
  // test, so this covers the checks before each call as well as the silence.
  run_setup(app, SetupServices{}, reporter);
  EXPECT_TRUE(reporter.lines.empty());
}

}  // namespace
}  // namespace mq::lib
