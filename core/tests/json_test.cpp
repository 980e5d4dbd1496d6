#include "tarnhold/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tarnhold::json {
namespace {

std::string decodeError(std::string_view doc, const std::function<void(Value)>& decode) {
  auto root = parse(doc);
  try {
    decodeRoot(root, [&](Value v) {
      decode(v);
      return 0;
    });
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(JsonWriter, WritesTheSharedForm) {
  Writer w;
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.integer(1);
  w.number(60.0);
  w.number(0.5);
  w.number(-2.25);
  w.endArray();
  w.member("b", std::string("x/y \"q\" \\ \n\t\x01"));
  w.key("c");
  w.beginObject();
  w.endObject();
  w.key("d");
  w.beginArray();
  w.endArray();
  w.member("e", date::utc(2025, 3, 1, 9, 30, 0) + std::chrono::milliseconds(750));
  w.key("f");
  w.null();
  w.member("g", true);
  w.endObject();
  EXPECT_EQ(w.take(),
            "{\n"
            "  \"a\" : [\n"
            "    1,\n"
            "    60,\n"
            "    0.5,\n"
            "    -2.25\n"
            "  ],\n"
            "  \"b\" : \"x\\/y \\\"q\\\" \\\\ \\n\\t\\u0001\",\n"
            "  \"c\" : {},\n"
            "  \"d\" : [],\n"
            "  \"e\" : \"2025-03-01T09:30:00Z\",\n"
            "  \"f\" : null,\n"
            "  \"g\" : true\n"
            "}");
}

TEST(JsonWriter, RefusesWhatJsonCannotHold) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    Writer w;
    EXPECT_THROW(w.number(bad), EncodeError);
  }
  Writer w;
  EXPECT_THROW(w.date(date::utc(10000, 1, 1)), EncodeError);
}

TEST(JsonWriter, KeysMustAscend) {
  Writer w;
  w.beginObject();
  w.member("b", true);
  EXPECT_THROW(w.key("a"), std::logic_error);
}

TEST(JsonWriter, InvalidUtf8BecomesReplacementCharacter) {
  Writer w;
  w.string("ok \xC3\xA9 bad \xFF \xC3 end \xED\xA0\x80");
  auto out = w.take();
  EXPECT_EQ(out, "\"ok \xC3\xA9 bad \xEF\xBF\xBD \xEF\xBF\xBD end \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_NO_THROW(parse(out));
}

TEST(JsonReader, ErrorsNameThePathAndTheProblem) {
  struct Case {
    const char* doc;
    const char* message;
  };
  auto decodeDisplays = [](Value v) {
    v.at("configurations").forEach([](Value c) {
      c.at("displays").forEach([](Value d) { d.at("builtIn").boolean(); });
    });
  };
  const Case cases[] = {
      {R"({"configurations":[{"displays":[{"builtIn":true},{"builtIn":"yes"}]}]})",
       "configurations[0].displays[1].builtIn: expected a boolean, found a string"},
      {R"({"configurations":[{"displays":[{}]}]})", "configurations[0].displays[0].builtIn: missing"},
      {R"({"configurations":[{"displays":[{"builtIn":null}]}]})",
       "configurations[0].displays[0].builtIn: must not be null"},
      {R"({"configurations":{}})", "configurations: expected an array, found an object"},
      {R"([])", "expected an object, found an array"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeError(c.doc, decodeDisplays), c.message) << c.doc;
}

TEST(JsonReader, IntegersMustBeWholeAndFit) {
  struct Case {
    const char* doc;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"7", 7},
      {"-3", -3},
      {"2.0", 2},
      {"1e3", 1000},
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", std::nullopt},
      {"9.3e18", std::nullopt},
      {"2.5", std::nullopt},
      {"\"2\"", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& c : cases) {
    auto root = parse(c.doc);
    if (c.value) {
      EXPECT_EQ(Value(root).integer(), *c.value) << c.doc;
    } else {
      EXPECT_THROW(Value(root).integer(), DecodeError) << c.doc;
    }
  }
}

TEST(JsonReader, NotJsonFails) {
  for (const char* doc : {"", "{", "{\"a\":1,}", "nul", "{\"a\":1e400}", "\"\xFF\""}) {
    EXPECT_THROW(parse(doc), DecodeError) << doc;
  }
}

TEST(JsonReader, ReadsEveryNumberAndMarkJsonAllows) {
  struct Case {
    std::string doc;
    double value;
  };
  const Case cases[] = {
      // Integers beyond 64 bits read as the nearest double.
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775808.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"[18446744073709551616]", 18446744073709551616.0},
      {"-0", 0.0},
      {"1e-400", 0.0},
      // A byte order mark at the start; a NUL byte ends the text.
      {"\xEF\xBB\xBF"
       "7",
       7.0},
      {std::string("7\0trailing", 10), 7.0},
  };
  for (const auto& c : cases) {
    auto root = parse(c.doc);
    Value v(root);
    double got = 0;
    if (c.doc.starts_with("[")) {
      got = v[0].number();
    } else {
      got = v.number();
    }
    EXPECT_EQ(got, c.value) << c.doc;
    EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << c.doc;
  }
  for (const char* doc : {"\xEF\xBB\xBF\xEF\xBB\xBF"
                          "7",
                          "\xEF\xBB"
                          "7",
                          "[1e400]", "[1,\0]", "1e99999"}) {
    EXPECT_THROW(parse(doc), DecodeError) << doc;
  }
}

TEST(JsonReader, AKeyGivenTwiceCountsOnceWithItsLastValue) {
  auto root = parse(R"({"b": 1, "a": 2, "b": {"c": 3}, "a": null})");
  Value v(root);
  EXPECT_EQ(v.at("b").at("c").integer(), 3);
  EXPECT_FALSE(v.find("a").has_value());
  std::vector<std::string> seen;
  v.forEachMember(
      [&](std::string_view key, Value member) { seen.push_back(std::string(key) + (member.isNull() ? "=null" : "")); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a=null", "b"}));
  EXPECT_EQ(decodeError(R"({"x": {"k": 1, "k": "one"}})", [](Value d) { d.at("x").at("k").integer(); }),
            "x.k: expected an integer, found a string");
}

TEST(JsonReader, MembersStayRightWhereverReadingMovesBetweenObjects) {
  // More objects read in turn than the reader keeps tables for, each read again after the others.
  std::string doc = "[";
  for (int i = 0; i < 20; ++i) {
    if (i > 0) doc += ',';
    doc += "{\"n\":" + std::to_string(i) + ",\"inner\":{\"n\":" + std::to_string(100 + i) +
           "},\"m\":" + std::to_string(-i) + "}";
  }
  doc += "]";
  auto root = parse(doc);
  std::vector<Value> items;
  Value(root).forEach([&](Value item) { items.push_back(item); });
  ASSERT_EQ(items.size(), 20u);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20; ++i) {
      const Value& item = items[static_cast<std::size_t>(round == 0 ? i : 19 - i)];
      const std::int64_t n = item.at("n").integer();
      EXPECT_EQ(item.at("inner").at("n").integer(), 100 + n);
      EXPECT_EQ(item.at("m").integer(), -n);
      EXPECT_FALSE(item.find("absent").has_value());
    }
  }
}

TEST(JsonReader, ParseErrorsDoNotRepeatTheDocumentsText) {
  // A document cut off inside a title: the error says where, not what the title was.
  for (const char* doc : {"{\"title\": \"Salary review - Sheet", "{\"title\": Salary}", "[\"Salary\" 1]"}) {
    try {
      parse(doc);
      ADD_FAILURE() << doc;
    } catch (const DecodeError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find("Salary"), std::string::npos) << message;
      EXPECT_NE(message.find("line 1, column"), std::string::npos) << message;
    }
  }
}

TEST(JsonReader, PathSearchSurvivesDeepNesting) {
  std::string doc(100000, '[');
  doc += "1";
  doc += std::string(100000, ']');
  auto root = parse(doc);
  // The innermost value: the number at depth 100000.
  Value leaf(root);
  for (int depth = 0; depth < 100000; ++depth) leaf = leaf[0];
  try {
    leaf.number();
    leaf.fail("boom");
  } catch (const DecodeError& e) {
    EXPECT_EQ(describe(root, e).substr(0, 9), "[0][0][0]");
  }
}

std::string written(double d) {
  Writer w;
  w.number(d);
  return w.take();
}

TEST(JsonWriter, NumbersReadBackToTheSameValue) {
  for (double d : {0.0, -0.0, 1.0, -2560.0, 0.1, 1280.5, 1e21, -1e-7, 5e-324, 1.7976931348623157e308,
                   9007199254740993.0, 18446744073709551616.0}) {
    std::string text = written(d);
    double back = Value(parse(text)).number();
    EXPECT_EQ(back, d) << text;
    EXPECT_EQ(std::signbit(back), std::signbit(d)) << text;
    EXPECT_EQ(written(back), text);  // and a second trip writes the same text
  }
  EXPECT_EQ(written(1440.0), "1440");
  EXPECT_EQ(written(-0.0), "-0.0");
}

TEST(JsonWriter, StringsAreEscapedInTheSharedForm) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a/b\\c\"d", R"("a\/b\\c\"d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f)"
                                         "\x7f\""},
      {"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80/", "\"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80\\/\""},
      // Bytes that are not UTF-8 (a stray continuation, a truncated sequence, a surrogate, an overlong form).
      {"a\x80"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xE2\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80x", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    Writer w;
    w.string(c.in);
    std::string text = w.take();
    EXPECT_EQ(text, c.out) << c.in;
    EXPECT_NO_THROW(parse(text)) << text;
  }
}

}  // namespace
}  // namespace tarnhold::json
