// Tests of the argument records' readers: the forms they accept and the reasons they give.
#include "lib/arg_records.h"

#include "lib/dispatcher.h"

#include <gtest/gtest.h>

namespace mq::lib {
namespace {

// Runs JSON text through the dispatcher's own conversion and then through a record's reader, so
// the readers see values as a command would hand them over. `read` gives the record or the error;
// `reason` flattens that into one string, which lets a table list successes and failures side by
// side. The texts must be valid JSON, as the reasons checked here are the reader's and not the
// parser's.
template <class T>
util::json::Result<T> read(std::string_view text) {
  auto value = arguments_from_text(text);
  EXPECT_TRUE(value) << text;
  return util::json::read_value<T>(util::json::Node(*value));
}

template <class T>
std::string reason(std::string_view text) {
  auto read_back = read<T>(text);
  return read_back ? std::string("<read>") : read_back.error().message;
}

TEST(ArgRecordsTest, SizeArgForms) {
  // The third text reverses the keys and adds an unknown one holding an array; neither may change
  // the result.
  for (std::string_view text : {R"({"cols":120,"rows":40})", "[120,40]",
                                R"({"rows":40,"x":[1],"cols":120})"}) {
    SCOPED_TRACE(text);
    auto size = read<SizeArg>(text);
    ASSERT_TRUE(size) << size.error().message;
    EXPECT_EQ(*size, (SizeArg{120, 40}));
  }
}

TEST(ArgRecordsTest, SizeArgReasons) {
  struct Case {
    std::string_view text;
    std::string_view reason;
  };
  // Fields are checked in declared order, so `{}` names `cols` and not `rows`. The array `["a"]`
  // is both too short and of the wrong type, and the type of its first element is what gets
  // reported. 70000 is above 65535, the largest u16.
  const Case cases[] = {
      {R"({"cols":120})", "missing field `rows`"},
      {R"({})", "missing field `cols`"},
      {"[]", "invalid length 0, expected struct SizeArg with 2 elements"},
      {"[120]", "invalid length 1, expected struct SizeArg with 2 elements"},
      {"[120,40,1]", "invalid length 3, expected fewer elements in array"},
      {R"(["a"])", R"(invalid type: string "a", expected u16)"},
      {R"({"cols":70000,"rows":1})", "invalid value: integer `70000`, expected u16"},
      {R"({"cols":-1,"rows":1})", "invalid value: integer `-1`, expected u16"},
      {R"("big")", R"(invalid type: string "big", expected struct SizeArg)"},
      {"true", "invalid type: boolean `true`, expected struct SizeArg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reason<SizeArg>(c.text), c.reason);
  }
}

TEST(ArgRecordsTest, SubmittedPrompt) {
  struct Case {
    std::string_view text;
    std::string_view reason;  // "<read>" when it reads
  };
  // An empty text still counts as present. The object form of `via` needs exactly one key, whose
  // value is null: `{"user":1}` fails on the value and `{}` on the number of keys.
  const Case cases[] = {
      {R"({"text":"hi","via":"user"})", "<read>"},
      {R"({"text":"","via":{"user":null}})", "<read>"},
      {R"(["hi","user"])", "<read>"},
      {R"({"text":"hi","via":"manual"})", "unknown variant `manual`, expected `user`"},
      {R"({"text":"hi"})", "missing field `via`"},
      {R"({})", "missing field `text`"},
      {R"({"text":"hi","via":{"user":1}})", "invalid type: integer `1`, expected unit variant"},
      {R"({"text":"hi","via":{}})", "invalid value: map, expected map with a single key"},
      {R"({"text":"hi","via":3})", "invalid type: integer `3`, expected string or map"},
      {R"({"text":5,"via":"user"})", "invalid type: integer `5`, expected a string"},
      {"[]", "invalid length 0, expected struct SubmittedPrompt with 2 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reason<SubmittedPrompt>(c.text), c.reason);
  }
}

TEST(ArgRecordsTest, RequestDeclaration) {
  auto read_back = read<RequestDeclaration>(R"({"text":"go","via":"thread_prompt"})");
  ASSERT_TRUE(read_back);
  EXPECT_EQ(read_back->via, request_history::Via::thread_prompt);
  EXPECT_EQ(reason<RequestDeclaration>(R"({"text":"go","via":"bot"})"),
            "unknown variant `bot`, expected one of `manual`, `thread_prompt`, `specify`, "
            "`automatic`, `user`");
  // The array also lacks its second element, but the first one is read before that is noticed.
  EXPECT_EQ(reason<RequestDeclaration>("[1]"),
            "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace mq::lib
