// Tests of language packs: listing with problems, loading, the choice file, seeding and the
// shipped folder lookup.
#include "languages/languages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace mq::languages {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so comparisons see stray newlines too. A file that cannot be
// opened gives the empty string, the same as an empty file.
std::string content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a fresh root with an existing, empty `languages` folder in it. Files placed in
// the root beside that folder are outside what the pack functions may reach.
class LanguagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; tests within one process
    // share the name, which is why the root is cleared first.
    m_root = fs::temp_directory_path() / ("mq-languages-" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    m_folder = m_root / "languages";
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_root); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next line runs.
  void put(const std::string& name, const std::string& text) { std::ofstream(m_folder / name) << text; }

  fs::path m_root;
  fs::path m_folder;
};

// A pack without an id is listed under its file stem, and a declared id replaces the stem. That
// makes de.json and twin.json both "de", and neither may be dropped. Broken packs stay in the list
// with a problem, while notes.txt is left out for its ending.
TEST_F(LanguagesTest, ListsEveryPackWithWhatIsWrongWithIt) {
  put("de.json", R"({"name": "Deutsch", "strings": {"a": "b"}})");
  put("a.json", "not json");
  put("notes.txt", "x");
  put("nameless.json", R"({"strings": {}})");
  put("nullname.json", R"({"name": null})");
  put("pt.json", R"({"id": "pt-BR", "name": "Português"})");
  put("twin.json", R"({"id": "de", "name": "Zwilling"})");
  // A folder whose name ends in .json still counts as an entry; it fails only when it is read.
  fs::create_directories(m_folder / "x.json");
  const auto listed = list_in(m_folder, {"de", "pt-BR", "x"});
  std::vector<std::string> ids;
  for (const auto& s : listed) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "de", "de", "nameless", "nullname", "pt-BR", "x"}));
  // The "n" in "not json" promises `null`, and the "o" at column 2 breaks it.
  EXPECT_EQ(listed[0].problem, "expected ident at line 1 column 2");
  EXPECT_EQ(listed[0].name, "");
  // Of the two "de" entries, the one from de.json has to come first, so this also pins the order
  // of equal ids.
  EXPECT_EQ(util::json::write(to_json(listed[1])), R"({"id":"de","name":"Deutsch","shipped":true})");
  EXPECT_EQ(listed[3].problem, "the pack declares no name");
  EXPECT_EQ(listed[4].problem, "the pack declares no name");
  // "pt-BR" is in the shipped list passed above, yet the pack is not marked shipped: a declared id
  // alone does not make it so, and its file stem is "pt".
  EXPECT_EQ(util::json::write(to_json(listed[5])), R"({"id":"pt-BR","name":"Português","shipped":false})");
  EXPECT_EQ(listed[6].problem, "Is a directory (os error 21)");
  EXPECT_TRUE(listed[6].shipped);
  EXPECT_TRUE(list_in(m_root / "absent", {}).empty());
}

// Loading goes by the file name, so the result carries the requested "pt" even though the file
// declares "pt-BR". Members of "strings" that are not text are dropped without failing the pack,
// and the repeated "a" ends as "again".
TEST_F(LanguagesTest, LoadsByFileNameWithStringMembersOnly) {
  put("pt.json", R"({"id": "pt-BR", "name": "Português",
                     "strings": {"z": "last", "a": "first", "n": 1, "x": null, "l": [], "a": "again"}})");
  // An empty name is still a name; only an absent one makes a pack invalid. Missing "strings" load
  // as an empty map.
  put("bare.json", R"({"name": ""})");
  auto pt = load_from(m_folder, "pt");
  ASSERT_TRUE(pt);
  EXPECT_EQ(util::json::write(to_json(*pt)),
            R"({"id":"pt","name":"Português","strings":{"a":"again","z":"last"}})");
  auto bare = load_from(m_folder, "bare");
  ASSERT_TRUE(bare);
  EXPECT_EQ(util::json::write(to_json(*bare)), R"({"id":"bare","name":"","strings":{}})");
}

// The whole serialised error is compared, so kind, data and message text are all fixed here. The
// columns can be counted: in twice.json the second `"name"` key ends at column 20, and in
// badstrings.json column 25 is the space just before the bracket.
TEST_F(LanguagesTest, LoadFailuresNameThePack) {
  put("nameless.json", R"({"strings": {}})");
  put("twice.json", R"({"name": "a", "name": "b"})");
  put("badstrings.json", R"({"name": "a", "strings": []})");
  // This pack really exists where "../outside" would lead from the folder, so the languageNotFound
  // below comes from refusing the id and not from a missing file.
  std::ofstream(m_root / "outside.json") << R"({"name": "outside"})";
  // Listing reports such a folder as a problem, whereas loading it answers languageNotFound.
  fs::create_directories(m_folder / "dir.json");
  struct Case {
    std::string id;
    std::string error;
  };
  const Case cases[] = {
      {"xx", R"({"data":{"0":"xx"},"kind":"languageNotFound","leftBehind":[],"message":"there is no language pack 'xx'"})"},
      {"../outside", R"({"data":{"0":"../outside"},"kind":"languageNotFound","leftBehind":[],"message":"there is no language pack '../outside'"})"},
      {"dir", R"({"data":{"0":"dir"},"kind":"languageNotFound","leftBehind":[],"message":"there is no language pack 'dir'"})"},
      {"nameless", R"({"data":{"0":"nameless","1":"no name"},"kind":"languageInvalid","leftBehind":[],"message":"language pack 'nameless' cannot be read: no name"})"},
      {"twice", R"({"data":{"0":"twice","1":"duplicate field `name` at line 1 column 20"},"kind":"languageInvalid","leftBehind":[],"message":"language pack 'twice' cannot be read: duplicate field `name` at line 1 column 20"})"},
      {"badstrings", R"({"data":{"0":"badstrings","1":"invalid type: sequence, expected a map at line 1 column 25"},"kind":"languageInvalid","leftBehind":[],"message":"language pack 'badstrings' cannot be read: invalid type: sequence, expected a map at line 1 column 25"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto loaded = load_from(m_folder, c.id);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().serialize().dump(), c.error);
  }
}

TEST_F(LanguagesTest, TheChoiceIsBareTextTrimmedOnReading) {
  // The "home" folder does not exist yet, so the first store has to create it.
  const fs::path choice = m_root / "home" / "language";
  EXPECT_FALSE(chosen_at(choice));
  ASSERT_TRUE(choose_at(choice, "es"));
  EXPECT_EQ(content(choice), "es");
  EXPECT_EQ(chosen_at(choice), "es");
  std::ofstream(choice) << " es\n";
  EXPECT_EQ(chosen_at(choice), "es");
  // An empty id is stored without error and then reads back as no choice.
  ASSERT_TRUE(choose_at(choice, ""));
  EXPECT_FALSE(chosen_at(choice));
  // The id is not checked against the packs present, so a choice may name one that is not there.
  ASSERT_TRUE(choose_at(choice, "no-such-pack"));
  EXPECT_EQ(chosen_at(choice), "no-such-pack");
  // One entry after several stores means that no temporary file was left beside the choice.
  EXPECT_EQ(std::distance(fs::directory_iterator(choice.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(LanguagesTest, SeedingCopiesOnlyWhatIsMissingAndKeepsPermissions) {
  const fs::path shipped = m_root / "shipped";
  fs::create_directories(shipped);
  std::ofstream(shipped / "en.json") << R"({"name": "English"})";
  std::ofstream(shipped / "es.json") << R"({"name": "Español"})";
  std::ofstream(shipped / "readme.txt") << "x";
  ::chmod((shipped / "en.json").c_str(), 0640);
  // The user already has an "es" pack with other content; seeding must neither overwrite it nor
  // report it as copied.
  put("es.json", R"({"name": "mine"})");

  auto first = seed_into(shipped, m_folder);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::vector<std::string>{"en"});
  EXPECT_EQ(content(m_folder / "es.json"), R"({"name": "mine"})");
  EXPECT_EQ(content(m_folder / "en.json"), R"({"name": "English"})");
  struct stat info {};
  ASSERT_EQ(::stat((m_folder / "en.json").c_str(), &info), 0);
  // Under the common umask of 022 a newly created file would get 0644, so 0640 shows that the bits
  // came from the shipped file.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_FALSE(fs::exists(m_folder / "readme.txt"));

  // A second run finds every shipped pack present and copies nothing, so seeding can be repeated.
  auto second = seed_into(shipped, m_folder);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->empty());
  EXPECT_EQ(shipped_ids(shipped), (std::vector<std::string>{"en", "es"}));
}

TEST_F(LanguagesTest, TheShippedFolderIsBesideTheProgramElseInTheSourceTree) {
  fs::create_directories(m_root / "resources" / "languages");
  EXPECT_EQ(shipped_languages_dir(m_root / "resources"), m_root / "resources" / "languages");
  // The folder given here does not exist, which forces the fallback to the source tree.
  EXPECT_EQ(shipped_languages_dir(m_root / "nothing"), fs::path(MQ_SOURCE_DIR) / "languages");
  // The packs that ship are valid and named.
  for (const auto& summary : list_in(fs::path(MQ_SOURCE_DIR) / "languages", {})) {
    SCOPED_TRACE(summary.id);
    // A summary has no problem only if its pack parsed and declares a name.
    EXPECT_FALSE(summary.problem);
  }
}

}  // namespace
}  // namespace mq::languages
