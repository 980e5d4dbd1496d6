#include "tarnhold/learned_launches.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>

namespace tarnhold {
namespace {

using testing::TempDir;

const std::string kMachine = "THIS-MACHINE";

LaunchCommand clock() {
  return LaunchCommand{"/usr/bin/xclock", {"xclock", "-digital"}, "/home/me"};
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The file's text with one application, whose command's members are the usual ones with `member` set to the
// JSON `value` (added when it is not one of them).
std::string fileWith(const std::string& member, const std::string& value) {
  std::map<std::string, std::string> members{{"arguments", R"(["xclock"])"},
                                             {"executable", R"("/usr/bin/xclock")"},
                                             {"learnedAt", R"("2025-01-01T00:00:00Z")"},
                                             {"workingFolder", R"("")"}};
  if (!member.empty()) members[member] = value;
  std::string command;
  for (const auto& [k, v] : members) command += (command.empty() ? "{" : ", ") + ("\"" + k + "\": " + v);
  return R"({"applications": {"xclock": )" + command + R"(}}, "machineID": "M", "version": 1})";
}

// The same text with the application's id replaced (JSON escapes allowed).
std::string withID(std::string text, const std::string& id) {
  const std::string from = "\"xclock\": ";
  return text.replace(text.find(from), from.size(), "\"" + id + "\": ");
}

TEST(LearnedLaunches, DecodesOnlyTheExactFormWithinItsBounds) {
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  };
  std::string manyArguments = "[";
  for (std::size_t i = 0; i <= LearnedLaunches::maxArguments; ++i) manyArguments += i == 0 ? "\"a\"" : ", \"a\"";
  manyArguments += "]";
  std::string manyApplications = R"({"applications": {)";
  for (std::size_t i = 0; i <= LearnedLaunches::maxApplications; ++i) {
    if (i > 0) manyApplications += ", ";
    manyApplications += "\"app" + std::to_string(i) +
                        R"(": {"arguments": ["a"], "executable": "/bin/a", "learnedAt": "2025-01-01T00:00:00Z", )"
                        R"("workingFolder": ""})";
  }
  manyApplications += R"(}, "machineID": "M", "version": 1})";
  const std::string longArgument = "\"" + std::string(LearnedLaunches::maxTextBytes + 1, 'a') + "\"";

  const Case cases[] = {
      {"the form", fileWith("", ""), true},
      {"an unknown member of a command", fileWith("shell", "\"sh -c\""), false},
      {"a relative executable", fileWith("executable", "\"xclock\""), false},
      {"an empty argument list", fileWith("arguments", "[]"), false},
      {"an argument that is no string", fileWith("arguments", "[\"xclock\", 1]"), false},
      {"a NUL in an argument", fileWith("arguments", "[\"xclock\\u0000-e\"]"), false},
      {"an argument over the bound", fileWith("arguments", "[" + longArgument + "]"), false},
      {"too many arguments", fileWith("arguments", manyArguments), false},
      {"a relative working folder", fileWith("workingFolder", "\"tools\""), false},
      {"a date that is none", fileWith("learnedAt", "\"yesterday\""), false},
      {"too many applications", manyApplications, false},
      {"another version", R"({"applications": {}, "machineID": "M", "version": 2})", false},
      {"an unknown member at the top", R"({"applications": {}, "machineID": "M", "version": 1, "x": 1})", false},
      {"a missing member", R"({"applications": {}, "version": 1})", false},
      {"an id with a control character", withID(fileWith("", ""), "a\\nb"), false},
      {"an id of 256 bytes", withID(fileWith("", ""), std::string(256, 'a')), false},
      {"not JSON", "{\"applications\": ", false},
      {"no object", "[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LearnedLaunches::decode(c.text).has_value(), c.decodes) << c.text.substr(0, 300);
  }
}

TEST(LearnedLaunches, EncodingReadsBackAsItWas) {
  LearnedLaunches::Contents contents;
  contents.machineID = kMachine;
  contents.applications["xclock"] = {clock(), date::utc(2025, 3, 4, 5, 6, 7)};
  contents.applications["demo_app.py"] = {LaunchCommand{"/usr/bin/python3.11", {"python3", "demo app.py"}, ""},
                                          date::utc(2025, 1, 1)};
  const std::optional<LearnedLaunches::Contents> back = LearnedLaunches::decode(LearnedLaunches::encode(contents));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, contents);
}

struct LearnedLaunchesFile : ::testing::Test {
  TempDir temp;
  std::string path = temp / "data/Tarnhold/learned-launches.json";
  Date now = date::utc(2025, 1, 1);
  LearnedLaunches make(const std::string& machine = kMachine) {
    return LearnedLaunches(path, machine, realFileSystem(), [this] { return now; });
  }
};

TEST_F(LearnedLaunchesFile, LearnsOnceAndKeepsItForTheNextStart) {
  LearnedLaunches learned = make();
  EXPECT_FALSE(learned.command("xclock"));
  EXPECT_TRUE(learned.learn("xclock", clock()));
  EXPECT_FALSE(learned.learn("xclock", clock()));  // nothing changed: not written again
  EXPECT_EQ(make().command("xclock"), clock());

  // A command seen later replaces it.
  LaunchCommand plain{"/usr/bin/xclock", {"xclock"}, ""};
  EXPECT_TRUE(learned.learn("xclock", plain));
  EXPECT_EQ(make().command("xclock"), plain);
  // Nothing is left behind in the folder but the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp / "data/Tarnhold"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(LearnedLaunchesFile, CommandsItWouldNotKeepAreNotLearned) {
  LearnedLaunches learned = make();
  EXPECT_FALSE(learned.learn("xclock", LaunchCommand{"xclock", {"xclock"}, ""}));
  EXPECT_FALSE(learned.learn("xclock", LaunchCommand{"/usr/bin/xclock", {}, ""}));
  EXPECT_FALSE(learned.learn("", clock()));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LearnedLaunchesFile, AFileItCannotTrustIsAsIfThereWereNone) {
  struct Case {
    const char* name;
    std::function<void(const std::string& text)> place;
    bool trusted;
  };
  const Case cases[] = {
      {"this computer's file", [&](const std::string& t) { writeText(path, t); }, true},
      {"writable by others",
       [&](const std::string& t) {
         writeText(path, t);
         ::chmod(path.c_str(), 0666);
       },
       false},
      {"writable by the group",
       [&](const std::string& t) {
         writeText(path, t);
         ::chmod(path.c_str(), 0620);
       },
       false},
      {"a link to a file",
       [&](const std::string& t) {
         writeText(temp / "elsewhere.json", t);
         std::filesystem::create_symlink(temp / "elsewhere.json", path);
       },
       false},
  };
  LearnedLaunches::Contents contents;
  contents.machineID = kMachine;
  contents.applications["xclock"] = {clock(), now};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(temp / "data");
    std::filesystem::remove(temp / "elsewhere.json");
    std::filesystem::create_directories(temp / "data/Tarnhold");
    c.place(LearnedLaunches::encode(contents));
    EXPECT_EQ(make().command("xclock").has_value(), c.trusted);
  }
  // Another computer's file.
  EXPECT_FALSE(make("OTHER-MACHINE").command("xclock"));
}

TEST_F(LearnedLaunchesFile, AnUntrustedFileIsReplacedByTheNextLearnedCommand) {
  std::filesystem::create_directories(temp / "data/Tarnhold");
  writeText(path, "{ not json");
  LearnedLaunches learned = make();
  EXPECT_FALSE(learned.command("xclock"));
  EXPECT_TRUE(learned.learn("xclock", clock()));
  EXPECT_EQ(make().command("xclock"), clock());
}

TEST_F(LearnedLaunchesFile, OverTheBoundTheLongestUnseenGoesFirst) {
  LearnedLaunches learned = make();
  for (std::size_t i = 0; i < LearnedLaunches::maxApplications; ++i) {
    now = date::utc(2025, 1, 1) + std::chrono::hours(static_cast<int>(i));
    ASSERT_TRUE(learned.learn("app" + std::to_string(i), clock()));
  }
  now += std::chrono::hours(1);
  ASSERT_TRUE(learned.learn("newest", clock()));
  LearnedLaunches again = make();
  EXPECT_FALSE(again.command("app0"));
  EXPECT_TRUE(again.command("app1"));
  EXPECT_TRUE(again.command("newest"));
  const std::optional<LearnedLaunches::Contents> contents = LearnedLaunches::decode(readText(path));
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->applications.size(), LearnedLaunches::maxApplications);
}

}  // namespace
}  // namespace tarnhold
