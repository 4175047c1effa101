// Tests of the profile store: listing, loading, the order of the save checks, deleting.
#include "agents/store.h"

#include <gtest/gtest.h>

#include "agents/waiting_setup.h"
#include "git/test_repo.h"

namespace mq::agents {
namespace {

namespace stdfs = std::filesystem;
using git::testing::write_file;
using profile::AgentProfile;

// Exercises the profile store in temporary folders, then the path rule that its transcript check
// relies on. text() builds a record that parses, with the id and name chosen freely, so a test can
// make a file's name and its id differ. Most cases sit in tables that pair an input with the exact
// error text, so rewording a message or reordering the checks in the store shows up here. The save
// test starts from one valid profile and spoils one or more parts of it per row.
std::string text(std::string_view id, std::string_view name) {
  return R"({"id":")" + std::string(id) + R"(","name":")" + std::string(name) +
         R"(","command":"c","resume":{"kind":"none"}})";
}

TEST(ProfileStore, ListsOnlyReadableJsonFilesByNameBytes) {
  git::testing::TempDir folder;
  write_file(folder.path() / "b.json", text("b", "beta"));
  write_file(folder.path() / "a.json", text("a", "alpha"));
  write_file(folder.path() / "c.json", text("c", "Alpha"));
  write_file(folder.path() / "bad.json", "{");
  // This file and the `.tmp` one below hold valid records named `A`. Were either counted, it would
  // sort to the front, since `A` is a prefix of `Alpha`.
  write_file(folder.path() / "x.JSON", text("x", "A"));
  write_file(folder.path() / ".a.123.tmp", text("t", "A"));
  stdfs::create_directories(folder.path() / "sub.d");
  auto listed = profile::list_in(folder.path());
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const auto& p : *listed) names.push_back(p.name);
  // Upper-case `A` is byte 65 and lower-case `a` is 97, so `Alpha` leads even though it comes from
  // `c.json`. The file names play no part in the order.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  EXPECT_TRUE(profile::list_in(folder.path() / "none")->empty());
}

TEST(ProfileStore, LoadFindsFilesByNameOnly) {
  git::testing::TempDir folder;
  write_file(folder.path() / "a.json", text("b", "B"));
  // The byte 0xff cannot occur in UTF-8, so this file fails while being read as text and is
  // reported as not found, not as invalid.
  write_file(folder.path() / "latin.json", "\xff");
  write_file(folder.path() / "broken.json", "{}");
  // The file name selects the record, and the id stored inside is returned unchanged.
  EXPECT_EQ(profile::load_from(folder.path(), "a")->id, "b");
  struct Case {
    std::string_view id;
    std::string error;
  };
  // Only `broken` gets as far as parse(). The other four end in not found earlier, at the id check
  // or at reading the file.
  const Case cases[] = {
      {"latin", "agent profile 'latin' was not found"},
      {"missing", "agent profile 'missing' was not found"},
      {"../x", "agent profile '../x' was not found"},
      {"", "agent profile '' was not found"},
      {"broken", "agent profile 'broken' is not valid: missing field `id` at line 1 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(profile::load_from(folder.path(), c.id).error().to_string(), c.error);
  }
}

TEST(ProfileStore, SaveChecksInOrderAndWritesUnderTheSlug) {
  git::testing::TempDir home;
  // Left uncreated on purpose: the refused saves must not bring it into being, and the first good
  // save must.
  const stdfs::path folder = home.path() / "agents";
  const auto with = [](auto change) {
    // The capitals and the space make the slug `my-agent` differ from the id, so the expected
    // texts also show which of the two the errors carry.
    AgentProfile p{.id = "My Agent", .name = "n", .command = "agent"};
    change(p);
    return p;
  };
  // Both parts lack their marker, yet a single error is expected. This pins the briefing check
  // ahead of the one-shot check.
  const AgentProfile bad_briefing_and_one_shot = with([](AgentProfile& p) {
    p.briefing = profile::BriefingVehicle{.kind = profile::BriefingVehicle::Kind::arg, .args = {"--x"}};
    p.one_shot = profile::OneShot{{"-p"}};
  });
  struct Case {
    std::string_view name;
    AgentProfile profile;
    std::string error;
  };
  // Several rows are wrong in two ways to fix the order of the checks. The blank command comes
  // with an `arg` briefing that has no arguments, and the unknown transcript format comes with a
  // folder outside home; in each the earlier check must answer.
  const Case cases[] = {
      {"id without a slug", with([](AgentProfile& p) { p.id = "¿?"; }),
       "'¿?' cannot be used as a thread name: it has no letters or digits to build a branch name from"},
      {"blank command before a bad briefing", with([](AgentProfile& p) {
         p.command = "   ";
         p.briefing = profile::BriefingVehicle{.kind = profile::BriefingVehicle::Kind::arg};
       }),
       "agent profile 'my-agent' is not valid: a profile without an executable is not a profile"},
      {"briefing before one-shot", bad_briefing_and_one_shot,
       "agent profile 'my-agent' is not valid: `briefing` declara la vía `arg` pero ninguno de sus argumentos "
       "lleva `{briefing}`, así que el agente no recibiría nada. Pon el marcador donde vaya la ruta, o elige la vía "
       "`none`."},
      {"unknown transcript format, whatever the folder",
       with([](AgentProfile& p) { p.transcript = profile::TranscriptSource{"claude-jsonl", "/Users/x"}; }),
       "agent profile 'my-agent' is not valid: `transcript.format` nombra `claude-jsonl`, y esta aplicación no "
       "tiene lector para ese formato: la conversación no se podría exportar. Usa uno de estos "
       "—claude-code-jsonl, codex-rollout-jsonl— o quita `transcript`."},
      {"transcript folder leaving home",
       with([](AgentProfile& p) { p.transcript = profile::TranscriptSource{"claude-code-jsonl", "~/../x"}; }),
       "agent profile 'my-agent' is not valid: `transcript.dir` tiene que empezar por `~/` y quedarse dentro de "
       "la carpeta personal, y `~/../x` no lo hace."},
      {"one-shot without the prompt", with([](AgentProfile& p) { p.one_shot = profile::OneShot{}; }),
       "agent profile 'my-agent' is not valid: `oneShot` declares arguments and none of them carries `{prompt}`, "
       "so the agent would never be told what to rewrite. Put the marker where the prompt goes, or remove "
       "`oneShot`."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = store::save(folder, c.profile);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().to_string(), c.error);
  }
  // All six refused saves failed before the step that creates folders.
  EXPECT_FALSE(stdfs::exists(folder));

  const AgentProfile good = with([](AgentProfile& p) {
    // The marker is embedded in a longer argument, which must be accepted just like a marker
    // standing alone.
    p.briefing = profile::BriefingVehicle{.kind = profile::BriefingVehicle::Kind::arg, .args = {"--file={briefing}"}};
    p.transcript = profile::TranscriptSource{"claude-code-jsonl", "~/.x/projects"};
  });
  auto saved = store::save(folder, good);
  ASSERT_TRUE(saved) << saved.error().to_string();
  EXPECT_EQ(saved->id, "my-agent");
  // Comparing with the returned profile proves that the file holds the slug as its id, not `My
  // Agent`.
  EXPECT_EQ(git::testing::read_file(folder / "my-agent.json"), profile::to_pretty_text(*saved));
  ASSERT_TRUE(store::save(folder, *saved));
  // Saving the returned profile again maps `my-agent` to itself and replaces the same file. A
  // count of one also shows that no temporary stayed behind.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(folder), stdfs::directory_iterator()), 1);
}

TEST(ProfileStore, DeleteNeedsAFileOfThatName) {
  git::testing::TempDir folder;
  write_file(folder.path() / "a.json", text("a", "A"));
  // This file really exists, so an id with a separator that was merely joined to the folder would
  // delete it. The test needs it to survive.
  write_file(folder.path() / "sub" / "b.json", text("b", "B"));
  EXPECT_EQ(store::remove(folder.path(), "sub/b").error().kind(), "profileNotFound");
  EXPECT_TRUE(stdfs::exists(folder.path() / "sub" / "b.json"));
  EXPECT_TRUE(store::remove(folder.path(), "a"));
  // The first removal took the file away, so this call passes the id check and gets its answer
  // from the failed unlink.
  EXPECT_EQ(store::remove(folder.path(), "a").error().kind(), "profileNotFound");
}

TEST(ResolveUnderHome, OnlyPathsThatStayInTheHomeFolder) {
  struct Case {
    std::string_view text;
    std::optional<stdfs::path> expected;
  };
  // A bare `~` is home itself, and a backslash after it counts as a separator. `~//etc` is refused
  // because `/etc` remains once the first two characters are dropped, and appending an absolute
  // path would discard `/h`.
  const Case cases[] = {
      {"~", "/h"}, {"~/.x/./projects", "/h/.x/projects"}, {"~/a/./b", "/h/a/b"}, {"~\\x", "/h/x"},
      {"~/../x", std::nullopt}, {"/Users/x", std::nullopt}, {"/etc/x", std::nullopt}, {"a/b", std::nullopt},
      {"~x", std::nullopt}, {"~user/x", std::nullopt}, {"~//etc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(waiting_setup::resolve_under_home("/h", c.text), c.expected);
  }
}

}  // namespace
}  // namespace mq::agents
