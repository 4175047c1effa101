// The waiting setup over a temporary home folder: merging, repairing (twice), refusals, links
// out of the home folder, and the verify command's verdicts.
#include "agents/waiting_setup.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/json_parse.h"

namespace mq::agents::waiting_setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using profile::AgentProfile;
using profile::WaitingSetupStep;

// Runs the setup against real files in a temporary home folder and compares the bytes left on
// disk. The Merge test needs no files; the others share a fixture that makes a fresh home, builds
// profiles from file and merge steps, and checks them with a short verify limit. They mostly
// follow one path: write the starting files, repair, then compare the result or the error text,
// the files and the status of a new check.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Throws when the text does not parse, so a mistyped step value stops the test at once.
util::json::Value value_of(std::string_view text) { return util::json::parse(text).value().root(); }

TEST(Merge, KeepsOthersAndReplacesOurs) {
  struct Case {
    std::string_view name;
    std::string_view current;
    std::string_view ours;
    std::string_view merged;
  };
  // In the first case the text of the "touch x" entry contains the marker, so it is dropped;
  // "theirs" stays in front and "touch y" is appended. In the third the marker is a key two levels
  // down, and the whole array element still goes.
  const Case cases[] = {
      {"the two-entry example",
       R"({"hooks":{"Stop":[{"cmd":"theirs"},{"cmd":"touch x # mq-hook"}]},"other":1})",
       R"({"hooks":{"Stop":[{"cmd":"touch y # mq-hook"}]}})",
       R"({"hooks":{"Stop":[{"cmd":"theirs"},{"cmd":"touch y # mq-hook"}]},"other":1})"},
      {"nested objects", R"({"a":{"b":{"c":1,"d":2}}})", R"({"a":{"b":{"d":3,"e":4}}})",
       R"({"a":{"b":{"c":1,"d":3,"e":4}}})"},
      {"the marker in a nested key", R"([{"x":{"mq-hook":true}},{"y":1}])", R"([{"z":2}])", R"([{"y":1},{"z":2}])"},
      {"a scalar against an array", R"({"a":5})", R"({"a":[1]})", R"({"a":[1]})"},
      {"an array against a scalar", R"([1,2])", R"(3)", R"(3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison is between parsed values, so the order of object keys plays no part here; the
    // repair test below pins the written text.
    EXPECT_EQ(merge(nlohmann::json::parse(c.current), nlohmann::json::parse(c.ours), "mq-hook"),
              nlohmann::json::parse(c.merged));
  }
}

// The home is a subfolder of the test's own base folder, so a test can build targets that lie
// outside the home and still have them removed at the end.
class WaitingSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    m_base = fs::temp_directory_path() / ("mq-waiting-setup-" + std::to_string(::getpid()));
    m_home = m_base / "home";
    // An aborted run may have left a folder under the same process id, and its files would count
    // as the user's own.
    fs::remove_all(m_base);
    fs::create_directories(m_home);
  }
  void TearDown() override { fs::remove_all(m_base); }

  [[nodiscard]] static AgentProfile with_setup(std::vector<WaitingSetupStep> steps,
                                               std::optional<profile::WaitingVerify> verify = std::nullopt) {
    AgentProfile p;
    p.id = "agent";
    p.name = "Agent";
    p.command = "agent";
    // No working file is set, so readiness in these tests depends on ".mq/waiting" alone.
    p.waiting_setup = profile::WaitingSetup{".mq/waiting", std::nullopt, std::move(steps), std::move(verify)};
    return p;
  }
  [[nodiscard]] static WaitingSetupStep file_step(std::string path, std::string content) {
    WaitingSetupStep step;
    step.kind = WaitingSetupStep::Kind::file;
    step.path = std::move(path);
    step.content = std::move(content);
    return step;
  }
  [[nodiscard]] static WaitingSetupStep merge_step(std::string path, std::string marker, std::string_view value) {
    WaitingSetupStep step;
    step.kind = WaitingSetupStep::Kind::json_merge;
    step.path = std::move(path);
    step.marker = std::move(marker);
    step.value = value_of(value);
    return step;
  }
  // The short limit keeps the verify command that never ends from holding the test for the default
  // ten seconds.
  [[nodiscard]] SetupStatus check_of(const AgentProfile& p) const { return check(p, m_home, 500ms); }

  fs::path m_base;
  fs::path m_home;
};

TEST_F(WaitingSetup, RepairingTwiceEqualsOnceAndSatisfiesEveryStep) {
  // "z" is written before "hooks" on purpose: after the repair the keys come back sorted, which
  // the exact text below shows.
  write_file(m_home / ".agent" / "settings.json",
             R"({"z":true,"hooks":{"Stop":[{"cmd":"theirs"},{"cmd":"old # mq-hook"}]}})");
  const AgentProfile p = with_setup({file_step("~/.agent/hook.sh", "#!/bin/sh\ntouch .mq/waiting\n"),
                                     merge_step("~/./.agent/settings.json", "mq-hook",
                                                R"({"hooks":{"Stop":[{"cmd":"new # mq-hook"}]}})")});
  const auto before = check_of(p);
  EXPECT_FALSE(before.profile_ready);
  ASSERT_EQ(before.steps.size(), 2u);
  // The description keeps the path as the step wrote it, with "~", while the path field holds the
  // resolved location.
  EXPECT_EQ(before.steps[0], (StepStatus{"Escribir ~/.agent/hook.sh", false, (m_home / ".agent/hook.sh").string()}));
  EXPECT_EQ(before.steps[1].describe, "Añadir lo nuestro a ~/./.agent/settings.json, conservando el resto");
  EXPECT_FALSE(before.steps[1].satisfied);

  const auto once = repair(p, m_home, 500ms);
  ASSERT_TRUE(once.has_value()) << once.error().to_string();
  const std::string merged = read_file(m_home / ".agent" / "settings.json");
  // The old marked entry is replaced, "theirs" stays first, and the file is indented by two spaces
  // and ends with a newline.
  EXPECT_EQ(merged,
            "{\n  \"hooks\": {\n    \"Stop\": [\n      {\n        \"cmd\": \"theirs\"\n      },\n      {\n"
            "        \"cmd\": \"new # mq-hook\"\n      }\n    ]\n  },\n  \"z\": true\n}\n");
  EXPECT_EQ(once->first.waiting_file, ".mq/waiting");
  EXPECT_EQ(once->first.working_file, std::nullopt);
  EXPECT_TRUE(once->second.profile_ready);
  // No verify command is declared, so the verdict stays unknown although every step was written.
  EXPECT_EQ(once->second.verified, Verified::unknown);

  // The second run starts from the returned profile. Its merge drops the entry added by the first
  // run, which carries the marker, and appends it again, so the array does not grow.
  const auto twice = repair(once->first, m_home, 500ms);
  ASSERT_TRUE(twice.has_value());
  EXPECT_EQ(read_file(m_home / ".agent" / "settings.json"), merged);
  EXPECT_EQ(read_file(m_home / ".agent" / "hook.sh"), "#!/bin/sh\ntouch .mq/waiting\n");
  for (const auto& step : twice->second.steps) EXPECT_TRUE(step.satisfied) << step.describe;
  // The exact text pins the order and spelling of the keys. The "." part of the second step's path
  // stays in the description but is gone from the resolved path.
  EXPECT_EQ(nlohmann::ordered_json(twice->second).dump(),
            R"({"profileReady":true,"steps":[{"describe":"Escribir ~/.agent/hook.sh","satisfied":true,"path":")" +
                (m_home / ".agent/hook.sh").string() +
                R"("},{"describe":"Añadir lo nuestro a ~/./.agent/settings.json, conservando el resto","satisfied":true,"path":")" +
                (m_home / ".agent/settings.json").string() + R"("}],"verified":"unknown"})");
  // The writes go through temporary files beside their targets, and none may stay behind.
  for (const auto& entry : fs::directory_iterator(m_home / ".agent")) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

TEST_F(WaitingSetup, InvalidJsonIsLeftUntouched) {
  // The text breaks off after five bytes, which is why the expected message names column 5.
  write_file(m_home / "settings.json", "{\"a\":");
  // The file step comes first to show that a later failure does not undo it: first.txt is expected
  // to hold "x" although the repair fails.
  const AgentProfile p = with_setup({file_step("~/first.txt", "x"), merge_step("~/settings.json", "mq", "{}")});
  const auto repaired = repair(p, m_home, 500ms);
  ASSERT_FALSE(repaired.has_value());
  EXPECT_EQ(repaired.error().to_string(),
            "io error: " + (m_home / "settings.json").string() +
                " no es JSON válido (EOF while parsing a value at line 1 column 5). No se ha tocado: la única copia de "
                "lo que haya ahí es ésa.");
  EXPECT_EQ(read_file(m_home / "settings.json"), "{\"a\":");
  EXPECT_EQ(read_file(m_home / "first.txt"), "x");
  // The same parse error that stops the repair is reported by the check as an unsatisfied step.
  EXPECT_FALSE(check_of(p).steps[1].satisfied);
}

TEST_F(WaitingSetup, RefusesPathsThatLeaveTheHomeFolder) {
  fs::create_directories(m_base / "outside");
  // The path "~/.linked-out/settings.json" looks as if it stays in the home, so only following the
  // link can reveal that it leaves.
  fs::create_directory_symlink(m_base / "outside", m_home / ".linked-out");
  fs::create_directories(m_home / "real");
  fs::create_directory_symlink(m_home / "real", m_home / ".linked-in");
  write_file(m_home / "real" / "target.txt", "old");
  fs::create_symlink(m_home / "real" / "target.txt", m_home / "file-link");
  // The target does not exist yet, so a write through this link would create a file outside the
  // home. The refusal therefore has to work for a link that leads to nothing.
  fs::create_symlink(m_base / "outside" / "dangling", m_home / "dangling-link");
  struct Case {
    std::string_view path;
    std::string refusal;  // empty: written
  };
  // The first two paths are refused because of where their links lead, the next two because of
  // their form. The last two pass through links that stay inside the home and must be written.
  const Case cases[] = {
      {"~/.linked-out/settings.json", "io error: ~/.linked-out/settings.json cae fuera del directorio personal, así "
                                      "que no se ha aplicado"},
      {"~/dangling-link", "io error: ~/dangling-link cae fuera del directorio personal, así que no se ha aplicado"},
      {"~/../x", "io error: ~/../x cae fuera del directorio personal, así que no se ha aplicado"},
      {"/etc/x", "io error: /etc/x cae fuera del directorio personal, así que no se ha aplicado"},
      {"~/.linked-in/new.txt", ""},
      {"~/file-link", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const AgentProfile p = with_setup({file_step(std::string(c.path), "ours")});
    const auto repaired = repair(p, m_home, 500ms);
    const auto checked = check_of(p);
    if (c.refusal.empty()) {
      ASSERT_TRUE(repaired.has_value()) << repaired.error().to_string();
      EXPECT_TRUE(checked.steps[0].satisfied);
      continue;
    }
    ASSERT_FALSE(repaired.has_value());
    EXPECT_EQ(repaired.error().to_string(), c.refusal);
    // A refused step shows its path exactly as given, since there is no accepted location to show.
    EXPECT_EQ(checked.steps[0],
              (StepStatus{std::string(c.path) + " — fuera del directorio personal, no se aplicará", false,
                          std::string(c.path)}));
  }
  // Proves that neither link out of the home carried a write, beyond the error texts compared
  // above.
  EXPECT_TRUE(fs::is_empty(m_base / "outside"));
  EXPECT_EQ(read_file(m_home / "real" / "new.txt"), "ours");
  // The write has to reach the link's target and leave the link itself in place, so both are
  // tested.
  EXPECT_TRUE(fs::is_symlink(m_home / "file-link"));
  EXPECT_EQ(read_file(m_home / "real" / "target.txt"), "ours");
}

TEST_F(WaitingSetup, AStepWithoutAMarkerIsRefused) {
  write_file(m_home / "settings.json", R"({"list":["theirs"]})");
  // With an empty marker every element would match, and the merge would throw away "theirs".
  const AgentProfile p = with_setup({merge_step("~/settings.json", "", R"({"list":["ours"]})")});
  EXPECT_FALSE(check_of(p).steps[0].satisfied);
  const auto repaired = repair(p, m_home, 500ms);
  ASSERT_FALSE(repaired.has_value());
  EXPECT_EQ(repaired.error().to_string(), "io error: ~/settings.json no declara un marcador, así que no se ha aplicado");
  EXPECT_EQ(read_file(m_home / "settings.json"), R"({"list":["theirs"]})");
}

TEST_F(WaitingSetup, WithoutASetup) {
  AgentProfile p = with_setup({});
  p.waiting_setup.reset();
  // The status equals a default one: not ready, no steps, and an unknown verdict.
  EXPECT_EQ(check_of(p), SetupStatus{});
  EXPECT_EQ(repair(p, m_home).error().to_string(), "io error: este perfil no declara cómo se instala su supervisión");
}

TEST_F(WaitingSetup, VerifyVerdicts) {
  struct Case {
    std::string_view name;
    profile::WaitingVerify verify;
    Verified verified;
  };
  // The last two sh commands print the wanted text and are still unknown: the exit code or the
  // time limit decides before the output is searched.
  const Case cases[] = {
      {"prints the text", {"sh", {"-c", "echo hooks: mq-hook loaded"}, "mq-hook"}, Verified::yes},
      {"prints something else", {"sh", {"-c", "echo nothing here"}, "mq-hook"}, Verified::no},
      {"exit 1", {"sh", {"-c", "echo mq-hook; exit 1"}, "mq-hook"}, Verified::unknown},
      {"missing program", {"no-such-verify-program", {}, "mq-hook"}, Verified::unknown},
      {"never ends", {"sh", {"-c", "echo mq-hook; exec sleep 30"}, "mq-hook"}, Verified::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(check_of(with_setup({}, c.verify)).verified, c.verified);
    // The limit of 500 ms plus the grace of 500 ms before the kill stays well under 5 s, while
    // waiting for the sleep to end would take 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  }
}

}  // namespace
}  // namespace mq::agents::waiting_setup
