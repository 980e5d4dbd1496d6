/*
 * Tests how GroupResource handles the home folder: it abbreviates paths under $HOME to a tilde
 * form, expands them back, reads $HOME afresh on each call and ignores unusable home folders. It
 * also checks ids, equality and hashing under canonical equivalence, kind strings, and strict JSON
 * decoding with upper-case ids on output. ScopedHome and ScopedHomeVariable set the environment
 * for one test at a time.
 */
#include "tarnhold/group_resource.h"
#include "tarnhold/home_folder.h"

#include "support/scoped_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>
#include <string>

namespace tarnhold {
namespace {

using testing::ScopedHome;

// Sets or clears $HOME for one test and puts the old value back.
class ScopedHomeVariable {
 public:
  // Saves the current HOME, if there is one, before replacing or clearing it; an absent old value
  // is remembered as nullopt.
  explicit ScopedHomeVariable(const char* value) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (value) {
      setenv("HOME", value, 1);
    } else {
      unsetenv("HOME");
    }
  }
  // Restores the saved state, unsetting HOME if it was unset before. Nested instances unwind in
  // reverse order, so the outer one restores last.
  ~ScopedHomeVariable() {
    if (old_) {
      setenv("HOME", old_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(GroupResource, AbbreviatesOnlyPathsBelowTheHomeFolder) {
  ScopedHome home("/Users/ann");
  struct Case {
    const char* path;
    const char* stored;
  } cases[] = {
      {"/Users/ann/Documents/plan.txt", "~/Documents/plan.txt"},
      {"/Users/ann", "/Users/ann"},  // no "/" after the home folder
      {"/Users/anna/notes.txt", "/Users/anna/notes.txt"},
      {"/Users/ann/", "~/"},
      {"/tmp/x", "/tmp/x"},
      {"", ""},
      {"Users/ann/x", "Users/ann/x"},
  };
  // Abbreviation needs the home folder followed by a slash: the bare home stays as it is,
  // /Users/anna is not under /Users/ann, and relative and empty paths are left alone.
  for (const auto& c : cases) EXPECT_EQ(GroupResource::abbreviating(c.path), c.stored) << c.path;
}

TEST(GroupResource, ExpandsOnlyATildeFollowedBySlash) {
  ScopedHome home("/Users/ann");
  struct Case {
    GroupResource::Kind kind;
    const char* value;
    const char* expanded;
  } cases[] = {
      {GroupResource::Kind::file, "~/Documents/plan.txt", "/Users/ann/Documents/plan.txt"},
      {GroupResource::Kind::file, "~/", "/Users/ann/"},
      {GroupResource::Kind::file, "~", "~"},
      {GroupResource::Kind::file, "~ann/x", "~ann/x"},
      {GroupResource::Kind::file, "/tmp/x", "/tmp/x"},
      {GroupResource::Kind::url, "~/not-really-a-url", "/Users/ann/not-really-a-url"},  // the kind is not looked at
  };
  // Only a leading tilde followed by a slash is expanded; ~ alone and ~ann/x stay unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(GroupResource(Uuid::random(), c.kind, c.value).expandedPath(), c.expanded) << c.value;
  }
}

TEST(GroupResource, ReadsTheHomeFolderAtEachCall) {
  ScopedHomeVariable first("/home/first/");  // the trailing "/" is not part of the home folder
  GroupResource r = GroupResource::fileAtPath("/home/first/a.txt");
  // The trailing slash on HOME is trimmed before matching, so /home/first/a.txt is stored as
  // ~/a.txt.
  EXPECT_EQ(r.value, "~/a.txt");
  EXPECT_EQ(r.kind, GroupResource::Kind::file);
  EXPECT_EQ(r.expandedPath(), "/home/first/a.txt");

  ScopedHomeVariable second("/home/second");
  // Expansion reads HOME when called, so the same stored value follows the new home, and the old
  // path no longer abbreviates.
  EXPECT_EQ(r.expandedPath(), "/home/second/a.txt");
  EXPECT_EQ(GroupResource::abbreviating("/home/first/a.txt"), "/home/first/a.txt");
}

TEST(GroupResource, WithoutAUsableHomeFolderPathsStayAsTheyAre) {
  // A root, empty or relative home counts as no home folder: nothing abbreviates, and ~/x is not
  // expanded.
  for (const char* unusable : {"/", "", "relative/home"}) {
    ScopedHome home(unusable);
    EXPECT_EQ(GroupResource::abbreviating("/tmp/x"), "/tmp/x") << unusable;
    EXPECT_EQ(GroupResource(Uuid(), GroupResource::Kind::file, "~/x").expandedPath(), "~/x") << unusable;
  }
}

TEST(GroupResource, FileAtPathMakesAFreshIdEachTime) {
  ScopedHome home("/home/ann");
  auto a = GroupResource::fileAtPath("/home/ann/x");
  auto b = GroupResource::fileAtPath("/home/ann/x");
  // Each call draws a new random id, while the abbreviated value stays the same.
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.value, b.value);
  EXPECT_NE(a, b);  // equal kind and value, different id
}

TEST(GroupResource, EqualityAndHashCoverIdKindAndCanonicalValue) {
  Uuid id = Uuid::random();
  GroupResource composed(id, GroupResource::Kind::file, "~/Caf\xC3\xA9");
  GroupResource decomposed(id, GroupResource::Kind::file, "~/Cafe\xCC\x81");
  // The value is compared and hashed in a canonical form, so the precomposed and decomposed
  // spellings match under the same id.
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(std::hash<GroupResource>{}(composed), std::hash<GroupResource>{}(decomposed));
  EXPECT_NE(composed, GroupResource(id, GroupResource::Kind::url, composed.value));
  EXPECT_NE(composed, GroupResource(id, GroupResource::Kind::file, "~/Cafe"));
}

TEST(GroupResource, KindStringsAreExact) {
  EXPECT_EQ(GroupResource::kindFromRawValue("url"), GroupResource::Kind::url);
  EXPECT_EQ(GroupResource::kindFromRawValue("file"), GroupResource::Kind::file);
  // Matching is exact and case-sensitive, with no trimming of spaces.
  for (const char* other : {"URL", "File", "", " url", "folder"}) {
    EXPECT_EQ(GroupResource::kindFromRawValue(other), std::nullopt) << other;
  }
  EXPECT_EQ(GroupResource::rawValue(GroupResource::Kind::url), "url");
  EXPECT_EQ(GroupResource::rawValue(GroupResource::Kind::file), "file");
}

TEST(GroupResource, DecodesStrictlyAndWritesTheIdInUpperCase) {
  auto decode = [](const char* text) {
    json::Document j = json::parse(text);
    return json::decodeRoot(j, [](json::Value v) { return GroupResource::decode(v); });
  };
  GroupResource r = decode(R"({"id":"0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9","kind":"file","value":"~/x","other":1})");
  EXPECT_EQ(r.kind, GroupResource::Kind::file);
  json::Writer w;
  r.encode(w);
  // The writer escapes "/" as "\/", puts " : " between key and value with a two-space indent, and
  // drops the unknown member.
  EXPECT_EQ(
      w.take(),
      "{\n  \"id\" : \"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9\",\n  \"kind\" : \"file\",\n  \"value\" : \"~\\/x\"\n}");

  // Each error names the member and, for a type or format mismatch, quotes or describes the value
  // found.
  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","kind":"URL","value":"x"})",
       R"(kind: expected "url" or "file", found "URL")"},
      {R"({"id":"not-a-uuid","kind":"url","value":"x"})", R"(id: expected a UUID, found "not-a-uuid")"},
      {R"({"kind":"url","value":"x"})", "id: missing"},
      {R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","kind":"url","value":null})", "value: must not be null"},
      {R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","kind":"url","value":3})",
       "value: expected a string, found a number"},
  };
  for (const auto& b : bad) {
    try {
      decode(b.text);
      ADD_FAILURE() << "decoded: " << b.text;
    } catch (const json::DecodeError& e) {
      EXPECT_EQ(std::string(e.what()), b.error);
    }
  }
}

}  // namespace
}  // namespace tarnhold
