// Tests of the line reading rules, the fold and the whole-file load.
#include "tasks/fold.h"
#include "tasks/store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace mq::tasks {
namespace {

// One task per line of text: id:text:state, then the optional fields that are set.
std::string summary(const std::vector<ThreadTask>& tasks) {
  // Fields that hold their default are left out, so an expected text names only what a case is
  // about. A task added without `by` reads the same as one with "agent", because the fold fills
  // that in.
  std::string out;
  for (const ThreadTask& task : tasks) {
    // Id, text and state are printed for every task, so the shortest line is like "1:a:pending".
    // Text goes in raw: a line feed or NUL inside it shows up in the summary as it is.
    out += std::to_string(task.id) + ":" + task.text + ":" + std::string(name_of(task.state));
    if (!task.description.empty()) out += " d=" + task.description;
    if (task.by != "agent") out += " by=" + task.by;
    if (!task.at.empty()) out += " at=" + task.at;
    if (task.priority) out += " p=" + std::string(name_of(*task.priority));
    if (task.project) out += " @" + *task.project;
    // Each identifier is followed by a comma, the last one too: ["x","y"] gives " ids=x,y,". A
    // list that is set but empty would still print " ids=", so the summary tells it from a list
    // that was removed.
    if (task.identifiers) {
      out += " ids=";
      for (const auto& identifier : *task.identifiers) out += identifier + ",";
    }
    if (task.development) out += " dev=" + *task.development;
    out += "\n";
  }
  return out;
}

// Each case folds a whole text and compares the summary of all tasks. The ids in the expected
// texts are line numbers, so they also check that skipped lines were counted.
TEST(Fold, LinesToTasks) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string expected;
  };
  // It has no line feed of its own. A case that appends one sends the line through `fold_lines`; a
  // case that ends with it leaves the line as the rest that `finish` folds.
  const std::string add_a = R"({"op":"add","text":"a"})";
  const Case cases[] = {
      {"empty text", "", ""},
      {"blank first line counts", "\n" + add_a + "\n", "2:a:pending\n"},
      {"blank and whitespace lines count", " \t\n\n" + add_a, "3:a:pending\n"},
      {"last line without line feed", add_a, "1:a:pending\n"},
      {"crlf ends like lf", "\r\n" + add_a + "\r\n" + R"({"op":"done","id":2})" + "\r\n",
       "2:a:done\n"},
      {"lone cr does not end a line", "\r" + add_a, "1:a:pending\n"},
      {"unicode spaces around a line", "\xC2\xA0" + add_a + "\xE3\x80\x80", "1:a:pending\n"},
      {"add without text makes nothing but counts", "{\"op\":\"add\"}\n" + add_a, "2:a:pending\n"},
      {"add keeps its fields untrimmed",
       R"({"at":"T","by":"user","description":"d","op":"add","priority":"high","project":"p","text":"  a "})",
       "1:  a :pending d=d by=user at=T p=high @p\n"},
      {"add ignores id, state and the rest",
       R"({"op":"add","text":"a","id":7,"state":"done","done":true,"identifiers":["x"],"development":"d"})",
       "1:a:pending\n"},
      {"add with null fields", R"({"op":"add","text":"a","by":null,"priority":null,"project":null})",
       "1:a:pending\n"},
      {"unknown op and unknown keys are ignored",
       add_a + "\n" + R"({"op":"rename","id":1,"text":"b"})" + "\n" +
           R"({"op":"edit","id":1,"text":"c","x":1,"x":[{"y":null}]})",
       "1:c:pending\n"},
      {"op compared with case", add_a + "\n" + R"({"op":"Done","id":1})", "1:a:pending\n"},
      {"duplicate known key makes the line unreadable",
       R"({"op":"add","text":"a","text":"b"})" "\n" + add_a, "2:a:pending\n"},
      {"duplicate priority is unreadable too",
       add_a + "\n" + R"({"op":"priority","id":1,"priority":"low","priority":"high"})",
       "1:a:pending\n"},
      {"trailing characters make the line unreadable", add_a + " x\n" + add_a, "2:a:pending\n"},
      {"a line that is not an object", "[\"op\",\"add\"]\n" + add_a, "2:a:pending\n"},
      {"op that is not a string", R"({"op":null,"text":"a"})", ""},
      {"text of the wrong type", R"({"op":"add","text":1})", ""},
      {"ids out of range are unreadable",
       add_a + "\n" + R"({"op":"done","id":18446744073709551616})" + "\n" +
           R"({"op":"done","id":-1})" + "\n" + R"({"op":"done","id":1.0})" + "\n" +
           R"({"op":"done","id":1e0})" + "\n" + R"({"op":"done","id":-0})",
       "1:a:pending\n"},
      {"largest id is readable", R"({"op":"done","id":18446744073709551615})" "\n" + add_a,
       "2:a:pending\n"},
      {"operation without id", add_a + "\n" + R"({"op":"done"})", "1:a:pending\n"},
      {"operation on a later add", R"({"op":"done","id":2})" "\n" + add_a, "2:a:pending\n"},
      {"edit of a dropped task",
       add_a + "\n" + R"({"op":"drop","id":1})" + "\n" + R"({"op":"edit","id":1,"text":"b"})" +
           "\n" + add_a,
       "4:a:pending\n"},
      {"done without key marks done, false makes pending",
       add_a + "\n" + add_a + "\n" + R"({"op":"done","id":1})" + "\n" +
           R"({"op":"done","id":2,"done":true})" + "\n" + R"({"op":"done","id":2,"done":false})",
       "1:a:done\n2:a:pending\n"},
      {"done of the wrong type is unreadable",
       add_a + "\n" + R"({"op":"done","id":1,"done":"yes"})", "1:a:pending\n"},
      {"state names and unknown names",
       add_a + "\n" + R"({"op":"state","id":1,"state":"implementing"})" + "\n" +
           R"({"op":"state","id":1,"state":"Done"})",
       "1:a:implementing\n"},
      {"state that is a number is unreadable even on add",
       R"({"op":"add","text":"a","state":3})" "\n" + add_a, "2:a:pending\n"},
      {"priority null removes, invalid keeps",
       R"({"op":"add","text":"a","priority":"high"})" "\n" +
           std::string(R"({"op":"priority","id":1,"priority":"urgent"})") + "\n" +
           R"({"op":"priority","id":1,"priority":3})" + "\n" +
           R"({"op":"priority","id":1,"priority":{"a":[1]}})" + "\n" + add_a + "\n" +
           R"({"op":"priority","id":5,"priority":"low"})" + "\n" +
           R"({"op":"priority","id":1,"priority":null})",
       "1:a:pending\n5:a:pending p=low\n"},
      {"invalid priority on add gives none", R"({"op":"add","text":"a","priority":"HIGH"})",
       "1:a:pending\n"},
      {"edit without description clears it",
       R"({"op":"add","text":"a","description":"d"})" "\n" +
           std::string(R"({"op":"edit","id":1,"text":"b"})"),
       "1:b:pending\n"},
      {"edit without text does nothing",
       R"({"op":"add","text":"a","description":"d"})" "\n" +
           std::string(R"({"op":"edit","id":1,"description":"e"})"),
       "1:a:pending d=d\n"},
      {"assign, realized, identifiers and their nulls",
       add_a + "\n" + R"({"op":"assign","id":1,"project":"p"})" + "\n" +
           R"({"op":"assign","id":1,"project":null})" + "\n" +
           R"({"op":"realized","id":1,"development":"dv"})" + "\n" +
           R"({"op":"identifiers","id":1,"identifiers":["x","y"]})" + "\n" +
           R"({"op":"identifiers","id":1,"identifiers":null})",
       "1:a:pending @p ids=x,y, dev=dv\n"},
      {"empty identifiers remove them",
       add_a + "\n" + R"({"op":"identifiers","id":1,"identifiers":["x"]})" + "\n" +
           R"({"op":"identifiers","id":1,"identifiers":[]})",
       "1:a:pending\n"},
      {"identifiers that are not strings are unreadable",
       add_a + "\n" + R"({"op":"identifiers","id":1,"identifiers":["x",null]})" + "\n" +
           R"({"op":"identifiers","id":1,"identifiers":"x"})",
       "1:a:pending\n"},
      {"a done task can still change",
       add_a + "\n" + R"({"op":"done","id":1})" + "\n" + R"({"op":"state","id":1,"state":"planned"})",
       "1:a:planned\n"},
  };
  // The trace puts the case's name into a failure message, and EXPECT lets the remaining cases run
  // after one fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(fold(c.text)), c.expected);
  }
}

// The corners of JSON syntax a line can hold: what reads, and what makes the whole line unreadable.
// Each case is one line after an add of "a", so the summary shows what the line did to task 1 or
// the task it added as 2.
TEST(Fold, JsonCornersOfALine) {
  // `line` and `expected` are strings that own their bytes, because some cases are joined at run
  // time and one expected text holds a NUL, which a plain C string would end at.
  struct Case {
    std::string_view name;
    std::string line;
    std::string expected;
  };
  // The names count the object of the line itself as a level. 126 arrays inside that object make
  // 127 levels, which still read; 127 arrays make 128, which makes the whole line unreadable. Both
  // values are closed properly, so depth is the only difference between them.
  const std::string nested_127 = std::string(126, '[') + std::string(126, ']');
  const std::string nested_128 = std::string(127, '[') + std::string(127, ']');
  const Case cases[] = {
      {"escapes in a text",
       R"({"op":"add","text":"q\"b\\s\/n\nt\tr\rb\bf\fu\u00f1\u20AC\ud83d\ude00"})",
       "1:a:pending\n2:q\"b\\s/n\nt\tr\rb\bf\fu\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80:pending\n"},
      {"escaped nul is a character", R"({"op":"add","text":"x\u0000y"})",
       "1:a:pending\n2:x" + std::string(1, '\0') + "y:pending\n"},
      {"escaped key", R"({"\u006fp":"add","te\u0078t":"k"})", "1:a:pending\n2:k:pending\n"},
      {"escaped op", R"({"op":"\u0061dd","text":"k"})", "1:a:pending\n2:k:pending\n"},
      {"escaped key met twice", R"({"op":"add","\u0074ext":"b","text":"c"})", "1:a:pending\n"},
      {"lone trailing surrogate", R"({"op":"add","text":"\udc00"})", "1:a:pending\n"},
      {"leading surrogate at the end", R"({"op":"add","text":"\ud800"})", "1:a:pending\n"},
      {"leading surrogate before a letter", R"({"op":"add","text":"\ud800\u0041"})", "1:a:pending\n"},
      {"unknown escape", R"({"op":"add","text":"\x41"})", "1:a:pending\n"},
      {"short hex escape", R"({"op":"add","text":"\u41"})", "1:a:pending\n"},
      {"raw tab inside a string", "{\"op\":\"add\",\"text\":\"a\tb\"}", "1:a:pending\n"},
      {"raw control character far into a text",
       "{\"op\":\"add\",\"text\":\"0123456789abcdef\x1Fg\"}", "1:a:pending\n"},
      {"raw delete and other characters read as they are",
       "{\"op\":\"add\",\"text\":\"0123456789\x7F\xC3\xB1\xE2\x82\xAC 0123456789\"}",
       "1:a:pending\n2:0123456789\x7F\xC3\xB1\xE2\x82\xAC 0123456789:pending\n"},
      {"escaped quotes at each place of a word",
       R"({"op":"add","text":"\"a\"bc\"def\"ghij\"klmnop\"qrstuvw\"xyz"})",
       "1:a:pending\n2:\"a\"bc\"def\"ghij\"klmnop\"qrstuvw\"xyz:pending\n"},
      {"space between tokens", "{ \"op\" : \"add\" ,\t\"text\" :\r\"s\" }",
       "1:a:pending\n2:s:pending\n"},
      {"no-break space between tokens", "{\"op\":\"add\",\xC2\xA0\"text\":\"s\"}", "1:a:pending\n"},
      {"byte order mark before the line", "\xEF\xBB\xBF{\"op\":\"add\",\"text\":\"s\"}",
       "1:a:pending\n"},
      {"id with a leading zero", R"({"op":"done","id":01})", "1:a:pending\n"},
      {"id zero names no task", R"({"op":"done","id":0})", "1:a:pending\n"},
      {"id null is no id", R"({"op":"done","id":null})", "1:a:pending\n"},
      {"id as a string", R"({"op":"done","id":"1"})", "1:a:pending\n"},
      {"numbers of unknown keys read", R"({"op":"done","id":1,"x":-2,"y":1.5e3,"z":0.0})",
       "1:a:done\n"},
      {"bad numbers of unknown keys", R"({"op":"done","id":1,"x":.5})", "1:a:pending\n"},
      {"number cut after the point", R"({"op":"done","id":1,"x":1.})", "1:a:pending\n"},
      {"number with a plus sign", R"({"op":"done","id":1,"x":+1})", "1:a:pending\n"},
      {"unknown literal", R"({"op":"done","id":1,"done":tru})", "1:a:pending\n"},
      {"literal in capitals", R"({"op":"done","id":1,"done":True})", "1:a:pending\n"},
      {"literal run on", R"({"op":"done","id":1,"x":nullx})", "1:a:pending\n"},
      {"unknown key holds objects and arrays",
       R"({"op":"done","id":1,"x":{"a":[1,{"b":null}],"a":true}})", "1:a:done\n"},
      {"deepest nesting that reads", R"({"op":"done","id":1,"x":)" + nested_127 + "}",
       "1:a:done\n"},
      {"nesting one deeper", R"({"op":"done","id":1,"x":)" + nested_128 + "}", "1:a:pending\n"},
      {"trailing comma", R"({"op":"done","id":1,})", "1:a:pending\n"},
      {"object closed twice", R"({"op":"done","id":1}})", "1:a:pending\n"},
      {"missing comma", R"({"op":"done" "id":1})", "1:a:pending\n"},
      {"missing colon", R"({"op" "done","id":1})", "1:a:pending\n"},
      {"key without quotes", R"({op:"done","id":1})", "1:a:pending\n"},
      {"object not closed", R"({"op":"done","id":1)", "1:a:pending\n"},
      {"string not closed", R"({"op":"done","id":1,"x":"y})", "1:a:pending\n"},
      {"empty object", "{}", "1:a:pending\n"},
      {"bare string", R"("op")", "1:a:pending\n"},
      {"state null on a state line", R"({"op":"state","id":1,"state":null})", "1:a:pending\n"},
      {"state as a boolean", R"({"op":"state","id":1,"state":true})", "1:a:pending\n"},
      {"priority of other types keeps it",
       R"({"op":"priority","id":1,"priority":true})" "\n"
       R"({"op":"priority","id":1,"priority":[]})" "\n"
       R"({"op":"priority","id":1,"priority":-1.5})",
       "1:a:pending\n"},
      {"priority spelled with an escape", R"({"op":"priority","id":1,"priority":"h\u0069gh"})",
       "1:a:pending p=high\n"},
      {"identifiers with spaces", R"({"op":"identifiers","id":1,"identifiers":[ "x" , "y\"" ]})",
       "1:a:pending ids=x,y\",\n"},
      {"identifiers with a trailing comma", R"({"op":"identifiers","id":1,"identifiers":["x",]})",
       "1:a:pending\n"},
      {"identifiers holding only a comma", R"({"op":"identifiers","id":1,"identifiers":[,]})",
       "1:a:pending\n"},
      {"identifiers nested", R"({"op":"identifiers","id":1,"identifiers":[["x"]]})",
       "1:a:pending\n"},
      {"text null adds nothing", R"({"op":"add","text":null})", "1:a:pending\n"},
      {"by and at as numbers", R"({"op":"add","text":"b","by":1})", "1:a:pending\n"},
      {"done as a number", R"({"op":"done","id":1,"done":0})", "1:a:pending\n"},
      {"development as an array", R"({"op":"realized","id":1,"development":["d"]})",
       "1:a:pending\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(fold("{\"op\":\"add\",\"text\":\"a\"}\n" + c.line)), c.expected);
  }
}

// Large texts are read in stretches on several threads: ids and targets must not notice where a
// stretch ends, whether at a blank line, an unreadable one or in the middle of a CR LF file.
TEST(Fold, LargeTextsFoldAsSmallOnes) {
  std::string text;
  // Counts the lines written so far, so right after an add it is also the id of that task. Every
  // line appended below has to raise it, or the expected ids drift away from the real ones.
  std::uint64_t line = 0;
  // The ids that must survive, in the order of their adds, which is the order `finish` gives the
  // tasks in.
  std::vector<std::uint64_t> kept;
  while (text.size() < 3 * 1024 * 1024) {
    // Spaces after the closing brace mean the line no longer ends with "}", which takes it through
    // the trimming step of `fold_line` instead of past it.
    const std::string pad(line % 7 == 0 ? 40 : 0, ' ');
    // The number in the text is the line's own number, so the id and the text of a task can be
    // checked against each other at the end.
    text += R"({"op":"add","text":"t)" + std::to_string(line + 1) + R"("})" + pad + "\r\n";
    ++line;
    if (line % 5 == 0) {
      text += R"({"op":"drop","id":)" + std::to_string(line) + "}\n";
      ++line;
    } else if (line % 5 == 1) {
      // These are two lines: the line before has already ended, so the first line feed makes a
      // blank one, and the broken object is the second.
      text += "\n{unreadable\n";
      line += 2;
      // The two extra lines are already counted here, so the add sits two lines back.
      kept.push_back(line - 2);
    } else {
      kept.push_back(line);
    }
    // Every pass reaches back to task 1, however long the list has grown. Setting the same state
    // again changes nothing, so the result does not depend on how many passes there were.
    text += R"({"op":"state","id":1,"state":"planned"})" "\n";
    ++line;
  }
  const auto tasks = fold(text);
  // This has to stop the test when the sizes differ, because the loop below uses the index of a
  // task to read `kept`.
  ASSERT_EQ(tasks.size(), kept.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // A shift in numbering would make nearly every later task wrong, so the first mismatch ends
    // the test instead of reporting thousands.
    ASSERT_EQ(tasks[i].id, kept[i]);
    ASSERT_EQ(tasks[i].text, "t" + std::to_string(kept[i]));
  }
  EXPECT_EQ(tasks.front().state, TaskState::planned);
}

// Gives each test its own empty directory and a way to put exact bytes into a file there.
class LoadAt : public testing::Test {
 protected:
  // The directory is named after the test and the process id, so tests running in parallel
  // processes do not share files. It is removed before it is made, since one left under the same
  // name would bring old files into the test; removing a missing directory is not an error.
  void SetUp() override {
    m_dir = std::filesystem::path(testing::TempDir()) /
            (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  std::filesystem::path write(std::string_view name, std::string_view content) {
    const auto path = m_dir / name;
    // The stream is a temporary, so it is closed, and its bytes written out, at the end of this
    // statement, before the caller gets the path to read. Opening truncates, so a test may write
    // the same name again for each case.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path m_dir;
};

TEST_F(LoadAt, UnreadableFilesAreEmptyLists) {
  // A missing file and an empty one give the same result, an empty list, so a caller cannot tell
  // them apart by it.
  EXPECT_TRUE(load_at(m_dir / "missing.jsonl").empty());
  EXPECT_TRUE(load_at(write("empty.jsonl", "")).empty());
}

TEST_F(LoadAt, ALineThatIsNotUtf8IsSkippedAlone) {
  const std::string add_a = "{\"op\":\"add\",\"text\":\"a\"}\n";
  const std::string add_b = "{\"op\":\"add\",\"text\":\"b\"}\n";
  struct Case {
    std::string_view name;
    std::string content;
    std::string expected;
  };
  const Case cases[] = {
      {"stray byte inside a string", add_a + "{\"op\":\"add\",\"text\":\"\xFF\"}\n" + add_b,
       "1:a:pending\n3:b:pending\n"},
      {"encoded surrogate", add_a + "{\"op\":\"add\",\"text\":\"\xED\xA0\x80\"}\n" + add_b,
       "1:a:pending\n3:b:pending\n"},
      {"character cut at the end", add_a + add_a + "\xC3", "1:a:pending\n2:a:pending\n"},
      {"long ascii run before the bad byte",
       add_a + "{\"op\":\"add\",\"text\":\"" + std::string(40, 'x') + "\x80\"}\n" + add_b,
       "1:a:pending\n3:b:pending\n"},
      {"valid multi-byte text", add_a + "{\"op\":\"add\",\"text\":\"\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80\"}\n",
       "1:a:pending\n2:\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80:pending\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(load_at(write("app.jsonl", c.content))), c.expected);
  }
}

// An append killed part-way can stop inside a character: the tasks before it stay, and the next
// append starts a line of its own whose number is the new task's id.
TEST_F(LoadAt, TornAppendKeepsEarlierTasksAndTheNextIdIsItsOwnLine) {
  // The second line stops after two bytes of a three-byte character and has no line feed, quote or
  // brace to end it.
  const auto path = write("app.jsonl",
                          R"({"at":"2026-01-01T00:00:00Z","by":"user","op":"add","text":"kept"})"
                          "\n"
                          "{\"op\":\"add\",\"text\":\"cut \xE2\x82");
  EXPECT_EQ(summary(load_at(path)), "1:kept:pending by=user at=2026-01-01T00:00:00Z\n");

  const auto position = append(path, R"({"op":"add","text":"next"})");
  ASSERT_TRUE(position.has_value());
  // The number worked out from the append position must equal the id that the fold gives the task
  // when the file is loaded again, since later lines name the task by that id.
  EXPECT_EQ(line_number_at(path, *position), 3U);
  EXPECT_EQ(summary(load_at(path)),
            "1:kept:pending by=user at=2026-01-01T00:00:00Z\n3:next:pending\n");
}

// A file is read and folded a piece at a time: lines cut at a piece's end, CR LF pairs cut between
// their two bytes and a line longer than any piece must fold as the whole text does.
TEST_F(LoadAt, AFileFoldsAsItsWholeText) {
  std::string text;
  // Counts the tasks that should be left, so a drop takes one off again. It is kept apart from the
  // fold, to check the result against something other than the fold itself.
  std::size_t adds = 0;
  std::uint64_t line = 0;
  for (int n = 0; text.size() < 2 * 1024 * 1024; ++n) {
    if (n == 3000) {
      // This one line is about 300 KiB long and is placed between short ones, so the lines after
      // it also have to be numbered correctly.
      text += R"({"op":"add","text":")" + std::string(300 * 1024, 'x') + "\"}\n";
      ++line;
      ++adds;
    }
    text += R"({"op":"add","text":"t)" + std::to_string(n) + R"(\u00f1"})" "\r\n";
    const std::uint64_t added = ++line;
    ++adds;
    // Between none and six blank CR LF lines follow, which varies the spacing of the adds so that
    // they do not fall at regular offsets. The loop header counts them in `line` as well.
    for (int blank = 0; blank < n % 7; ++blank, ++line) text += "\r\n";
    if (n % 50 == 49) {
      text += R"({"op":"drop","id":)" + std::to_string(added) + "}\n";
      ++line;
      --adds;
    }
  }
  // Without a line feed this line is folded only when the file ends, so losing the unfinished rest
  // would lose this task.
  text += R"({"op":"add","text":"last"})";
  ++adds;
  const auto tasks = load_at(write("app.jsonl", text));
  ASSERT_EQ(tasks.size(), adds);
  // Compares whole tasks, not just their number, against folding the same text in one go.
  // EXPECT_TRUE reports only that they differ and does not print two lists of thousands of tasks.
  EXPECT_TRUE(tasks == fold(text));
  EXPECT_EQ(tasks.back().text, "last");
}

TEST_F(LoadAt, RegistersShowNoProjectIdentifiersOrDevelopment) {
  // One task is given a project, identifiers and a development, each by a valid line, so all three
  // are there to be shown or left out.
  const std::string lines =
      R"({"op":"add","text":"a","project":"p"})" "\n"
      R"({"op":"identifiers","id":1,"identifiers":["x"]})" "\n"
      R"({"op":"realized","id":1,"development":"d"})" "\n";
  EXPECT_EQ(summary(load_at(write("app.jsonl", lines))), "1:a:pending @p ids=x, dev=d\n");
  // The content is the same as above and only the file name differs, so the name alone decides
  // whether the three fields appear. The task itself, its id and its state are kept.
  EXPECT_EQ(summary(load_at(write("t1.jsonl", lines))), "1:a:pending\n");
}

}  // namespace
}  // namespace mq::tasks
