#include "tarnhold/os/log.h"

#include "tarnhold/os/recording_log_sink.h"
#include "tarnhold/os/stderr_log_sink.h"
#include "tarnhold/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tarnhold::os {
namespace {

struct LogTest : ::testing::Test {
  std::shared_ptr<RecordingLogSink> sink = std::make_shared<RecordingLogSink>();
  ScopedLogSink scope{sink};
};

TEST_F(LogTest, SixCategoriesWithTheirNames) {
  EXPECT_EQ(Log::restore().category(), "restore");
  EXPECT_EQ(Log::capture().category(), "capture");
  EXPECT_EQ(Log::display().category(), "display");
  EXPECT_EQ(Log::store().category(), "store");
  EXPECT_EQ(Log::sync().category(), "sync");
  EXPECT_EQ(Log::help().category(), "help");
  EXPECT_EQ(&Log::restore(), &Log::restore());
  EXPECT_EQ(Log::kSubsystem, "example.tarnhold.Tarnhold");
}

TEST_F(LogTest, RecordKeepsCategoryLevelFormatAndArgumentsWithTheirPrivacy) {
  Log::restore().error("group %{public}s: missing file %{private}s", "Work", "~/notes.txt");
  Log::capture().debug("pid %d: dropped other-Desktop window: role %s subrole %s", 812, "AXWindow", "AXDialog");
  const auto records = sink->records();
  ASSERT_EQ(records.size(), 2u);

  EXPECT_EQ(records[0].category, "restore");
  EXPECT_EQ(records[0].level, LogLevel::error);
  EXPECT_EQ(records[0].format, "group %{public}s: missing file %{private}s");
  ASSERT_EQ(records[0].arguments.size(), 2u);
  EXPECT_EQ(records[0].arguments[0], (LogArgument{std::string("Work"), LogPrivacy::publicValue}));
  EXPECT_EQ(records[0].arguments[1], (LogArgument{std::string("~/notes.txt"), LogPrivacy::privateValue}));
  EXPECT_EQ(records[0].message(), "group Work: missing file ~/notes.txt");
  EXPECT_EQ(records[0].redactedMessage(), "group Work: missing file <private>");

  ASSERT_EQ(records[1].arguments.size(), 3u);
  EXPECT_EQ(records[1].arguments[0], (LogArgument{std::int64_t{812}, LogPrivacy::automatic}));
  EXPECT_EQ(records[1].arguments[1].privacy, LogPrivacy::automatic);
  // Under the default privacy, numbers are shown and texts are not.
  EXPECT_EQ(records[1].redactedMessage(), "pid 812: dropped other-Desktop window: role <private> subrole <private>");
}

// A name or an address from another computer may be a megabyte long, and be logged once for each member of
// its group: a line quotes its beginning and end only.
TEST_F(LogTest, ATextIsQuotedWithAFewHundredCharactersAtMost) {
  const std::string name = "Work" + std::string(1 << 20, '-') + "end";
  const std::string address = "https://tarnhold.example/" + std::string(1 << 20, 'a');
  Log::restore().error("group %{public}s: could not open URL %{private}s", name, address);
  const auto records = sink->records();
  ASSERT_EQ(records.size(), 1u);
  const std::string shown = records[0].message();
  EXPECT_LE(shown.size(), 2 * text::kMostQuotedCharacters + 100);
  EXPECT_TRUE(shown.starts_with("group Work---"));
  EXPECT_NE(shown.find("---end: could not open URL https://tarnhold.example/aaa"), std::string::npos);
  EXPECT_EQ(std::get<std::string>(records[0].arguments[0].value), text::elidedMiddle(name));
  EXPECT_EQ(records[0].redactedMessage().size(),
            std::string("group : could not open URL <private>").size() + text::elidedMiddle(name).size());
  // Shorter texts stay whole.
  const std::string path = "/home/ann/" + std::string(250, 'x');
  Log::restore().error("missing %{public}s", path);
  EXPECT_EQ(sink->records().back().message(), "missing " + path);
}

// A name from another computer, a file name, an error's text: none can write a line of its own, or turn the text
// after it around, however it reaches the log.
TEST_F(LogTest, ControlCharactersOfEveryTextAreEscaped) {
  struct Case {
    std::string text;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"Studio\ntarnhold error [restore] forged", "Studio\\ntarnhold error [restore] forged"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"back\\slash\\n", "back\\\\slash\\\\n"},
      // Line breaks to some viewers, and the bidirectional controls.
      {"next\u0085line\u2028sep\u2029para", "next\\u0085line\\u2028sep\\u2029para"},
      {"txt.\u202eexe\u202c \u2066x\u2069 \u200f \u061c", "txt.\\u202eexe\\u202c \\u2066x\\u2069 \\u200f \\u061c"},
      // Bytes that are not UTF-8: cut, overlong, a surrogate, past U+10FFFF, a stray continuation.
      {"\xff\xfe \xc3( \xe2\x82 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \x80",
       "\\xff\\xfe \\xc3( \\xe2\\x82 \\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\x80"},
      // Every other character stays.
      {"Z\u00fcrich \u2713 \u65e5\u672c \U0001F600 \u2026 \u00a0",
       "Z\u00fcrich \u2713 \u65e5\u672c \U0001F600 \u2026 \u00a0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    sink->clear();
    Log::restore().error("group %{public}s on %{private}s (%s)", c.text, c.text, c.text);
    // A format made from data is escaped as well.
    Log::sync().write(LogLevel::info, "peer " + c.text + ": %{public}s", {LogValue(c.text)});
    const auto records = sink->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message(), "group " + c.logged + " on " + c.logged + " (" + c.logged + ")");
    EXPECT_EQ(records[0].redactedMessage(), "group " + c.logged + " on <private> (<private>)");
    EXPECT_EQ(records[1].format, "peer " + c.logged + ": %{public}s");
    EXPECT_EQ(records[1].message(), "peer " + c.logged + ": " + c.logged);
    for (const LogRecord& r : records) {
      const std::string line = StderrLogSink::line(r);
      EXPECT_EQ(std::count_if(line.begin(), line.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }),
                0)
          << line;
    }
  }
}

TEST_F(LogTest, PlaceholdersRenderTheirValues) {
  struct Case {
    std::string format;
    LogValue value;
    std::string message;
  };
  const Case cases[] = {
      {"%d", std::int64_t{-25204}, "-25204"},
      {"%ld windows", std::int64_t{3}, "3 windows"},
      {"window %u", std::uint64_t{4294967295u}, "window 4294967295"},
      {"element %llu", std::uint64_t{18446744073709551615u}, "element 18446744073709551615"},
      {"within %fs", 0.6, "within 0.600000s"},
      {"changed: %{bool}d", true, "changed: true"},
      {"changed: %{bool}d", false, "changed: false"},
      {"100%% of %{public}s", std::string("x"), "100% of x"},
      {"(perform returned %lld)", std::int64_t{-1}, "(perform returned -1)"},
      {"%lu s", 62.5, "62 s"},
      {"%lu s", 1e300, "9223372036854775807 s"},
      {"%lx", -1e300, "8000000000000000"},
      {"%{bool}d", std::nan(""), "false"},
  };
  for (const auto& c : cases) {
    Log::sync().write(LogLevel::info, c.format, {c.value});
  }
  const auto records = sink->records();
  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].message(), cases[i].message) << cases[i].format;
}

TEST_F(LogTest, ArgumentsTakeTheirNaturalTypes) {
  const std::int32_t pid = 812;
  const std::uint32_t window = 4711;
  const float timeout = 1.0f;
  const std::string name = "Notes";
  Log::restore().info("%d %u %f %{public}s %{public}s %{bool}d", pid, window, timeout, name, std::string_view("x"),
                      true);
  const auto r = sink->records().at(0);
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(r.arguments[0].value));
  EXPECT_TRUE(std::holds_alternative<std::uint64_t>(r.arguments[1].value));
  EXPECT_TRUE(std::holds_alternative<double>(r.arguments[2].value));
  EXPECT_TRUE(std::holds_alternative<std::string>(r.arguments[3].value));
  EXPECT_TRUE(std::holds_alternative<bool>(r.arguments[5].value));
  EXPECT_EQ(r.message(), "812 4711 1.000000 Notes x true");
}

TEST_F(LogTest, MismatchedArgumentsNeverFail) {
  const char* none = nullptr;
  Log::display().info("name %{public}s", none);
  EXPECT_EQ(sink->records().at(0).message(), "name (null)");
  sink->clear();
  Log::display().info("displays settled: %{public}s and %{public}s", "Left");
  Log::display().info("no placeholders", 1, 2);
  Log::display().info("unfinished %");
  const auto records = sink->records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message(), "displays settled: Left and <missing>");
  EXPECT_EQ(records[1].message(), "no placeholders");
  EXPECT_EQ(records[1].arguments.size(), 2u);
  EXPECT_EQ(records[2].message(), "unfinished %");
}

TEST_F(LogTest, ScopedSinkPutsThePreviousSinkBack) {
  auto inner = std::make_shared<RecordingLogSink>();
  {
    ScopedLogSink nested(inner);
    Log::store().info("inner");
  }
  Log::store().info("outer");
  EXPECT_EQ(inner->messages("store"), std::vector<std::string>{"inner"});
  EXPECT_EQ(sink->messages("store"), std::vector<std::string>{"outer"});
}

TEST_F(LogTest, WritingFromSeveralThreadsKeepsEveryRecord) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 250; ++i) Log::sync().debug("thread %d record %d", t, i);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(sink->count("sync"), 1000u);
}

// A record with a private, a public and a number argument.
LogRecord syncEnabledRecord() {
  LogRecord r;
  r.category = "sync";
  r.level = LogLevel::info;
  r.format = "sync enabled at %{private}s for %{public}s (%ld)";
  r.arguments = {{std::string("/home/u/Sync"), LogPrivacy::privateValue},
                 {std::string("Work Laptop"), LogPrivacy::publicValue},
                 {std::int64_t{2}, LogPrivacy::automatic}};
  return r;
}

TEST(StderrLogSink, ShowsPrivateArgumentsAsPrivate) {
  EXPECT_EQ(StderrLogSink::line(syncEnabledRecord()),
            "tarnhold info [sync] sync enabled at <private> for Work Laptop (2)");
}

// A user looking into a fault of their own asks for the private values with TARNHOLD_LOG_PRIVATE=1; without it,
// or with any other value, the lines are as one may share them.
TEST(StderrLogSink, ShowsPrivateValuesOnlyWhenTheUserSetsTheVariableTo1) {
  const std::string shared = "tarnhold info [sync] sync enabled at <private> for Work Laptop (2)\n";
  const std::string shown = "tarnhold info [sync] sync enabled at /home/u/Sync for Work Laptop (2)\n";
  struct Case {
    const char* value;
    const std::string& written;
  };
  const Case cases[] = {{nullptr, shared}, {"", shared}, {"0", shared}, {"yes", shared}, {"1", shown}};
  auto set = [](const char* value) {
    if (value != nullptr) {
      ::setenv(StderrLogSink::kShowPrivateVariable, value, 1);
    } else {
      ::unsetenv(StderrLogSink::kShowPrivateVariable);
    }
  };
  const char* before = std::getenv(StderrLogSink::kShowPrivateVariable);
  const std::optional<std::string> previous = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
    set(c.value);
    const std::shared_ptr<StderrLogSink> sink = StderrLogSink::fromEnvironment();
    ::testing::internal::CaptureStderr();
    sink->write(syncEnabledRecord());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.written);
  }
  set(previous ? previous->c_str() : nullptr);
}

}  // namespace
}  // namespace tarnhold::os
