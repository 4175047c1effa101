// Tests of seeding shipped profiles: which user files are written, kept or brought forward.
#include "agents/seed.h"

#include <gtest/gtest.h>

#include "agents/store.h"
#include "git/test_repo.h"

namespace mq::agents::profile {
namespace {

namespace stdfs = std::filesystem;
using git::testing::read_file;
using git::testing::write_file;

// Seeds shipped profiles into a throwaway user folder, then checks the profiles of the source tree
// itself. The fixture lays out a current `a.json`, two older versions of it under `_superseded`, a
// broken `b.json` and a `c.JSON`; seed() runs seed_into over them and hands back the stems it
// wrote. Within DecidesPerUserFile the user folder carries over from one seed() call to the next,
// so the order of its steps matters.
std::string profile_text(std::string_view args, std::string_view more = "") {
  return R"({"id":"a","name":"A","command":"c","args":)" + std::string(args) + R"(,"resume":{"kind":"none"})" +
         std::string(more) + "}";
}

class Seeding : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(shipped() / "a.json", profile_text(R"(["new"])"));
    write_file(shipped() / "_superseded" / "a" / "1.json", profile_text(R"(["old"])"));
    // The explicit null lets the table below show that `"env":null` and a missing `env` compare as
    // equal, while `"env":{}` does not.
    write_file(shipped() / "_superseded" / "a" / "2.json", profile_text(R"(["older"])", R"(,"env":null)"));
    // Seeding copies this file as it is, so a shipped file need not parse to be written.
    write_file(shipped() / "b.json", "not json");
    write_file(shipped() / "c.JSON", profile_text("[]"));
  }
  stdfs::path shipped() const { return m_dir.path() / "shipped"; }
  stdfs::path user() const { return m_dir.path() / "user"; }
  std::vector<std::string> seed() {
    auto written = seed_into(shipped(), user());
    EXPECT_TRUE(written) << written.error().to_string();
    // The placeholder keeps a failed seeding from passing for the empty list, which is the
    // expected result wherever nothing is written.
    return written.value_or(std::vector<std::string>{"<failed>"});
  }
  git::testing::TempDir m_dir;
};

TEST_F(Seeding, DecidesPerUserFile) {
  using Stems = std::vector<std::string>;
  EXPECT_EQ(seed(), (Stems{"a", "b"}));
  EXPECT_EQ(read_file(user() / "a.json"), read_file(shipped() / "a.json"));
  EXPECT_EQ(read_file(user() / "b.json"), "not json");
  EXPECT_FALSE(stdfs::exists(user() / "c.JSON"));
  EXPECT_FALSE(stdfs::exists(user() / "_superseded"));
  EXPECT_EQ(seed(), Stems{});

  struct Case {
    std::string_view name;
    std::string user_text;
    bool replaced;
  };
  const Case cases[] = {
      {"equal to an older version, other layout and key order",
       "{\n \"resume\": {\"kind\": \"none\"}, \"args\": [\"old\"],\n  \"command\": \"c\", \"name\": \"A\", \"id\": \"a\"}",
       true},
      {"equal to the older version whose env is absent", profile_text(R"(["older"])"), true},
      {"env empty is not env absent", profile_text(R"(["older"])", R"(,"env":{})"), false},
      {"edited by the user", profile_text(R"(["mine"])"), false},
      {"not JSON", "{", false},
      {"not UTF-8", "\xff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(user() / "a.json", c.user_text);
    EXPECT_EQ(seed(), c.replaced ? Stems{"a"} : Stems{});
    EXPECT_EQ(read_file(user() / "a.json"), c.replaced ? read_file(shipped() / "a.json") : c.user_text);
  }

  stdfs::remove(user() / "a.json");
  // A folder occupying the name counts as present, so `a` is not written. Once it is removed, `a`
  // is missing and is written again.
  stdfs::create_directories(user() / "a.json");
  EXPECT_EQ(seed(), Stems{});
  stdfs::remove(user() / "a.json");
  write_file(user() / "mine.json", "{");
  EXPECT_EQ(seed(), Stems{"a"});
  EXPECT_EQ(read_file(user() / "mine.json"), "{");
}

TEST(ShippedProfiles, AreFoundInTheSourceTreeAndAreValid) {
  EXPECT_EQ(shipped_profiles_dir("/no/such/folder"), stdfs::path(MQ_SOURCE_DIR) / "agents");
  const stdfs::path folder = stdfs::path(MQ_SOURCE_DIR) / "agents";
  std::size_t count = 0;
  for (const auto& entry : stdfs::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().string());
    auto parsed = parse(entry.path().stem().native(), read_file(entry.path()));
    ASSERT_TRUE(parsed) << parsed.error().to_string();
    // parse() uses the stem only in its error text, so an id that differs from the file name would
    // go unnoticed without this line.
    EXPECT_EQ(parsed->id, entry.path().stem().native());
    git::testing::TempDir scratch;
    // Saving runs the command, briefing, transcript and one-shot checks, which parse() leaves out.
    EXPECT_TRUE(store::save(scratch.path(), *parsed));
    ++count;
  }
  // Without a minimum, a folder with no profiles would pass, as the loop would check nothing.
  EXPECT_GE(count, 2u);
}

}  // namespace
}  // namespace mq::agents::profile
