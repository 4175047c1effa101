// Tests of where every publishing write sends a branch: each write against each way a repository
// can name its push target, with the git command read from git's own trace.
#include "git/chains.h"

#include "git/probes.h"
#include "git/test_repo.h"
#include "git/write.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>

namespace mq::git::write {
namespace {

using testing::git_ok;
using testing::read_file;
using testing::RepoWithOrigin;

constexpr std::string_view pushed_branch = "lane/t1";

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Sets an environment variable for one scope and puts the old value back.
class EnvForOneCall {
 public:
  EnvForOneCall(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvForOneCall() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  EnvForOneCall(const EnvForOneCall&) = delete;
  EnvForOneCall& operator=(const EnvForOneCall&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

// The "git push" command lines that git traced into the log.
std::vector<std::string> pushes_in_trace(const std::filesystem::path& log) {
  std::vector<std::string> pushes;
  const std::string text = read_file(log);
  const std::string_view marker = "trace: built-in: ";
  std::size_t at = 0;
  while ((at = text.find(marker, at)) != std::string::npos) {
    at += marker.size();
    const std::string line = text.substr(at, text.find('\n', at) - at);
    if (line.starts_with("git push")) pushes.push_back(line);
  }
  return pushes;
}

// One publishing write: absent when it succeeded, else what it said. `shown` receives the command
// a chain announced, for the writes that announce one.
struct PublishingWrite {
  std::string_view name;
  std::string_view failure_start;
  std::function<std::optional<std::string>(const std::filesystem::path&, std::string& shown)> run;
};

// Test names and failures show the write by its name.
void PrintTo(const PublishingWrite& write, std::ostream* out) { *out << write.name; }

std::optional<std::string> failure_of(const std::expected<void, CoreError>& result) {
  if (result) return std::nullopt;
  return result.error().to_string();
}

const std::vector<PublishingWrite> publishing_writes = {
      {"git_push", "git error: pushing: ",
       [](const std::filesystem::path& root, std::string&) { return failure_of(push(root)); }},
      {"publish", "git error: publishing the branch: ",
       [](const std::filesystem::path& root, std::string&) { return failure_of(publish(root, std::string(pushed_branch))); }},
      {"publish_held", "git error: publishing the branch: ",
       [](const std::filesystem::path& root, std::string&) {
         return failure_of(holding(root, [](const Held& held) { return publish_held(held, std::string(pushed_branch)); }));
       }},
      {"push_held", "git error: pushing the branch: ",
       [](const std::filesystem::path& root, std::string&) {
         return failure_of(holding(root, [](const Held& held) { return push_held(held, std::string(pushed_branch)); }));
       }},
      {"publish_chain", "failed step push",
       [](const std::filesystem::path& root, std::string& shown) -> std::optional<std::string> {
         std::string said;
         const auto outcome = publish_chain(root, std::nullopt, false, std::string(pushed_branch), [&](const ChainEvent& e) {
           if (e.kind == ChainEvent::Kind::started && e.step == "push") shown = e.command_line;
           if (e.kind == ChainEvent::Kind::ended && e.step == "push" && e.note) said = ": " + *e.note;
         });
         if (!outcome) return outcome.error().to_string();
         if (outcome->completed) return std::nullopt;
         return "failed step " + outcome->failed_step.value_or("") + said;
       }},
      {"publish_and_propose", "git error: pushing the development's branch: ",
       [](const std::filesystem::path& root, std::string&) -> std::optional<std::string> {
         const auto proposed = publish_and_propose(root, std::string(pushed_branch), "main", std::nullopt);
         if (proposed) return std::nullopt;
         return proposed.error().to_string();
       }},
};

struct PushSetting {
  std::string_view name;
  std::vector<std::pair<std::string, std::string>> config;
  bool without_origin;
  std::string_view command;
  std::string_view lands_in;         // empty: the push is refused and the branch lands nowhere
  std::string_view upstream_remote;  // branch.<b>.remote afterwards; empty: none
  std::vector<std::string_view> failure_says = {};  // what a refusal names, when git itself did not refuse
  bool fork_holds_an_older_branch = false;
};

// A bare "fork.git" beside the fixture, added as the remote "fork". It has the trunk, as a fork
// does, so a matching push has something to match.
std::filesystem::path with_fork(const RepoWithOrigin& fixture) {
  const auto fork = fixture.dir.path() / "fork.git";
  git_ok(fixture.dir.path(), {"init", "-q", "--bare", fork.string()});
  git_ok(fixture.repo, {"remote", "add", "fork", fork.string()});
  git_ok(fixture.repo, {"push", "-q", "fork", "main"});
  return fork;
}

const std::string plain_push = "git push --porcelain";
const std::string origin_upstream_push = "git push --porcelain --set-upstream --end-of-options origin lane/t1";

class BranchPush : public ::testing::TestWithParam<PublishingWrite> {};

// A repository that named its push target itself had its new branch sent to origin anyway, and an
// upstream on another remote rewritten to origin: only a repository that says nothing gets origin.
TEST_P(BranchPush, LeavesTheTargetToGitsConfiguration) {
  const PublishingWrite& path = GetParam();
  const PushSetting settings[] = {
      {"nothing configured", {}, false, origin_upstream_push, "origin.git", "origin"},
      {"git told not to set the upstream itself", {{"push.autoSetupRemote", "false"}}, false, origin_upstream_push,
       "origin.git", "origin"},
      {"a default push remote", {{"remote.pushDefault", "fork"}}, false, plain_push, "fork.git", ""},
      {"a push remote for the branch", {{"branch.lane/t1.pushRemote", "fork"}}, false, plain_push, "fork.git", ""},
      {"an upstream on fork", {{"branch.lane/t1.remote", "fork"}, {"branch.lane/t1.merge", "refs/heads/lane/t1"}},
       false, plain_push, "fork.git", "fork"},
      {"git sets the upstream itself", {{"push.autoSetupRemote", "true"}}, false, plain_push, "origin.git", "origin"},
      {"pushing nothing unless told what", {{"push.default", "nothing"}}, false, plain_push, "", ""},
      {"no remote named origin", {}, true, plain_push, "", ""},
      // git answers "Everything up-to-date" with status 0 for each of these and pushes the branch nowhere.
      {"a default push remote, pushing matching branches",
       {{"remote.pushDefault", "fork"}, {"push.default", "matching"}}, false, plain_push, "", "",
       {"but 'fork' does not hold 'lane/t1' at ",
        "push.default=matching pushes only the branches 'fork' already has (the remote is named by remote.pushDefault)"}},
      {"a push remote for the branch, pushing matching branches",
       {{"branch.lane/t1.pushRemote", "fork"}, {"push.default", "matching"}}, false, plain_push, "", "",
       {"(the remote is named by branch.lane/t1.pushRemote)"}},
      {"push refspecs that leave the branch out",
       {{"remote.pushDefault", "fork"}, {"remote.fork.push", "refs/heads/main:refs/heads/main"}}, false, plain_push, "",
       "", {"remote.fork.push decides what is pushed there"}},
      {"matching branches, the default remote already has the branch",
       {{"remote.pushDefault", "fork"}, {"push.default", "matching"}}, false, plain_push, "fork.git", "", {}, true},
      {"a default push remote, pushing the current branch",
       {{"remote.pushDefault", "fork"}, {"push.default", "current"}}, false, plain_push, "fork.git", ""},
      {"a remote for the branch without a merge key", {{"branch.lane/t1.remote", "fork"}}, false, plain_push, "", "fork"},
      {"a remote for the branch without a merge key, pushing the current branch",
       {{"branch.lane/t1.remote", "fork"}, {"push.default", "current"}}, false, plain_push, "fork.git", "fork"},
      {"an upstream of another name",
       {{"branch.lane/t1.remote", "origin"}, {"branch.lane/t1.merge", "refs/heads/main"}}, false, plain_push, "", "origin"},
  };
  for (const PushSetting& setting : settings) {
    SCOPED_TRACE(setting.name);
    RepoWithOrigin fixture;
    const auto fork = with_fork(fixture);
    if (setting.without_origin) git_ok(fixture.repo, {"remote", "remove", "origin"});
    git_ok(fixture.repo, {"switch", "-q", "-c", std::string(pushed_branch)});
    if (setting.fork_holds_an_older_branch) git_ok(fixture.repo, {"push", "-q", "fork", std::string(pushed_branch)});
    for (const auto& [key, value] : setting.config) git_ok(fixture.repo, {"config", key, value});
    const std::string sha = fixture.commit_file("b.txt", "b\n");

    const auto log = fixture.dir.path() / "trace.log";
    std::string shown;
    std::optional<std::string> failure;
    {
      const EnvForOneCall trace("GIT_TRACE", log.string());
      const EnvForOneCall gh_first("PATH", std::string(MQ_SOURCE_DIR) + "/tests/standins:" + std::getenv("PATH"));
      failure = path.run(fixture.repo, shown);
    }

    EXPECT_EQ(pushes_in_trace(log), std::vector<std::string>{std::string(setting.command)});
    if (!shown.empty()) {
      std::string announced(setting.command);
      // The user is shown the push as typed, without what only the program reads.
      for (const std::string_view part : {std::string_view(" --porcelain"), std::string_view("--end-of-options ")}) {
        if (const auto at = announced.find(part); at != std::string::npos) announced.erase(at, part.size());
      }
      EXPECT_EQ(shown, announced);
    }
    if (setting.lands_in.empty()) {
      ASSERT_TRUE(failure);
      EXPECT_TRUE(failure->starts_with(path.failure_start)) << *failure;
      if (!setting.failure_says.empty()) {
        EXPECT_NE(failure->find("git push ended without an error, but "), std::string::npos) << *failure;
        for (const std::string_view piece : setting.failure_says) EXPECT_NE(failure->find(piece), std::string::npos) << *failure;
      }
    } else {
      EXPECT_FALSE(failure) << *failure;
    }
    for (const std::string_view remote : {"origin.git", "fork.git"}) {
      const std::string held = git_ok(fixture.dir.path() / std::string(remote), {"branch", "--list", std::string(pushed_branch)});
      if (remote == setting.lands_in) {
        EXPECT_EQ(without_line_end(git_ok(fixture.dir.path() / std::string(remote), {"rev-parse", std::string(pushed_branch)})), sha);
      } else {
        EXPECT_EQ(held, "") << "the branch also reached " << remote;
      }
    }
    EXPECT_EQ(worktree::config_value(fixture.repo, "branch.lane/t1.remote").value, setting.upstream_remote);
  }
}

struct TargetSetting {
  std::string_view name;
  // "{fork}" stands for the fork's folder, "{unreachable}" for a folder that does not exist.
  std::vector<std::pair<std::string, std::string>> config;
  bool stale_tracking_ref;      // refs/remotes/fork/lane/t1 at the new commit, the fork without the branch
  std::string_view lands_in;    // empty: the push sends the branch nowhere
  std::string_view lands_at;
};

std::string with_folders(std::string text, const std::filesystem::path& fork, const std::filesystem::path& unreachable) {
  for (const auto& [mark, folder] : {std::pair{std::string_view("{fork}"), fork}, std::pair{std::string_view("{unreachable}"), unreachable}}) {
    if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), folder.string());
  }
  return text;
}

// A push that landed is published and one that did not is not, by what the push reported and, when
// it named nothing, by what the remote holds where git pushes: never by a local tracking ref, never
// at a fetch URL that pushes do not use.
TEST_P(BranchPush, PublishedExactlyWhenThePushTargetHoldsTheBranch) {
  const PublishingWrite& path = GetParam();
  const TargetSetting settings[] = {
      {"a fork fetched where it cannot be reached and pushed through pushInsteadOf",
       {{"remote.pushDefault", "fork"}, {"remote.fork.url", "{unreachable}"}, {"url.{fork}.pushInsteadOf", "{unreachable}"}},
       false, "fork.git", "refs/heads/lane/t1"},
      {"a push mirror", {{"remote.pushDefault", "fork"}, {"remote.fork.mirror", "true"}}, false, "fork.git",
       "refs/heads/lane/t1"},
      {"pushes for review", {{"remote.pushDefault", "origin"}, {"remote.origin.push", "refs/heads/*:refs/for/*"}}, false,
       "origin.git", "refs/for/lane/t1"},
      {"a stale tracking ref, pushing matching branches", {{"remote.pushDefault", "fork"}, {"push.default", "matching"}},
       true, "", ""},
      {"a stale tracking ref, pushing the current branch", {{"remote.pushDefault", "fork"}, {"push.default", "current"}},
       true, "fork.git", "refs/heads/lane/t1"},
  };
  for (const TargetSetting& setting : settings) {
    SCOPED_TRACE(setting.name);
    RepoWithOrigin fixture;
    const auto fork = with_fork(fixture);
    git_ok(fixture.repo, {"switch", "-q", "-c", std::string(pushed_branch)});
    if (setting.stale_tracking_ref) {
      // Pushed once, then deleted on the fork by someone else; nothing here pruned its tracking ref.
      git_ok(fixture.repo, {"push", "-q", "fork", std::string(pushed_branch)});
      git_ok(fork, {"branch", "-q", "-D", std::string(pushed_branch)});
    }
    for (const auto& [key, value] : setting.config) {
      git_ok(fixture.repo, {"config", with_folders(key, fork, fixture.dir.path() / "gone"),
                            with_folders(value, fork, fixture.dir.path() / "gone")});
    }
    const std::string sha = fixture.commit_file("b.txt", "b\n");
    if (setting.stale_tracking_ref) git_ok(fixture.repo, {"update-ref", "refs/remotes/fork/lane/t1", sha});

    std::string shown;
    std::optional<std::string> failure;
    {
      const EnvForOneCall gh_first("PATH", std::string(MQ_SOURCE_DIR) + "/tests/standins:" + std::getenv("PATH"));
      failure = path.run(fixture.repo, shown);
    }

    if (setting.lands_in.empty()) {
      ASSERT_TRUE(failure);
      EXPECT_NE(failure->find("git push ended without an error, but 'fork' does not hold 'lane/t1'"), std::string::npos)
          << *failure;
      EXPECT_EQ(held_by_push_target(fixture.repo, std::string(pushed_branch)), std::nullopt);
      continue;
    }
    EXPECT_FALSE(failure) << *failure;
    const auto target = fixture.dir.path() / std::string(setting.lands_in);
    EXPECT_EQ(without_line_end(git_ok(target, {"rev-parse", std::string(setting.lands_at)})), sha);
    EXPECT_EQ(held_by_push_target(fixture.repo, std::string(pushed_branch)), sha);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPublishingWrite, BranchPush, ::testing::ValuesIn(publishing_writes),
                         [](const ::testing::TestParamInfo<PublishingWrite>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mq::git::write
