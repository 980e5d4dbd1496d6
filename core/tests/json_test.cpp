#include "tarnhold/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(JsonWriter, NumbersReadBackExactly) {
  for (double d : {0.1, 1.0 / 3.0, 1e21, -1e-7, 1234567.875, 5e-324, 1.7976931348623157e308}) {
    Writer w;
    w.number(d);
    auto text = w.take();
    EXPECT_EQ(parse(text).get<double>(), d) << text;
  }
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

TEST(JsonReader, PathSearchSurvivesDeepNesting) {
  std::string doc(100000, '[');
  doc += "1";
  doc += std::string(100000, ']');
  auto root = parse(doc);
  const nlohmann::json* leaf = &root;
  while (leaf->is_array()) leaf = &(*leaf)[0];
  DecodeError e("boom", leaf);
  EXPECT_EQ(describe(root, e).substr(0, 9), "[0][0][0]");
}

}  // namespace
}  // namespace tarnhold::json
