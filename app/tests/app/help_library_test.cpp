#include "tarnhold/app/help_library.h"
#include "support/app_world.h"

#include <sys/stat.h>

#include <QSignalSpy>

namespace tarnhold::app::testing {
namespace {

// A help folder in a temporary place, with the log recorded.
class HelpFolder {
 public:
  std::shared_ptr<os::RecordingLogSink> log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink logScope{log};
  TempFolder temp;
  std::string folder = temp / "Help";

  HelpFolder() { std::filesystem::create_directories(folder); }
  void add(const std::string& name, const std::string& text) { writeText(folder + "/" + name, text); }
  std::vector<std::string> slugs(const HelpLibrary& library) const {
    std::vector<std::string> out;
    for (const HelpTopic& t : library.topics()) out.push_back(t.slug);
    return out;
  }
  std::vector<std::string> titles(const HelpLibrary& library) const {
    std::vector<std::string> out;
    for (const HelpTopic& t : library.topics()) out.push_back(t.document.title);
    return out;
  }
  std::vector<std::string> errors() const { return log->messages("help"); }
};

TEST(HelpLibrarySlug, FromFileNames) {
  struct Case {
    const char* path;
    const char* slug;
  };
  const Case cases[] = {
      {"01-getting-started.md", "getting-started"},
      {"/somewhere/Help/01-getting-started.md", "getting-started"},
      {"intro.md", "intro"},
      {"a-b.md", "a-b"},
      {"-x.md", "-x"},
      {"01-.md", ""},
      {"a.b.md", "a.b"},
      {"2024-01-notes.md", "01-notes"},  // one prefix only
      {"1a-x.md", "1a-x"},
      {"١٢-arabic.md", "arabic"},  // Arabic-Indic digits are number characters
      {"½-half.md", "half"},       // so is a vulgar fraction
      {"Ⅻ-roman.md", "roman"},     // and a Roman numeral
      {"x-.md", "x-"},
      {".md", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpLibrary::slugFor(c.path), c.slug) << c.path;
}

TEST(HelpLibraryLoad, OrdersByWholeFileNameAndTakesOnlyMdFiles) {
  HelpFolder h;
  h.add("2-b.md", "# Two");
  h.add("10-a.md", "# Ten");
  h.add("1-c.md", "# One");
  h.add("B.md", "# Upper");
  h.add("a.md", "# Lower");
  h.add("é.md", "# Accent");
  h.add("notes.MD", "# Wrong case");
  h.add("draft.md.bak", "# Backup");
  h.add("md", "# No extension");
  h.add("deeper/3-deep.md", "# Deeper");
  std::filesystem::create_directories(h.folder + "/folder.md");

  HelpLibrary library(h.folder);
  EXPECT_EQ(h.titles(library), (std::vector<std::string>{"One", "Ten", "Two", "Upper", "Lower", "Accent"}));
  EXPECT_EQ(h.slugs(library), (std::vector<std::string>{"c", "a", "b", "B", "a", "é"}));
  EXPECT_EQ(library.selection(), "c");
  EXPECT_EQ(library.query(), "");
  EXPECT_TRUE(h.errors().empty());
}

TEST(HelpLibraryLoad, SkipsWhatCannotBeReadWithOneErrorLineEach) {
  HelpFolder h;
  h.add("1-first.md", "# First");
  h.add("2-latin1.md", "# Caf\xE9");          // not UTF-8
  h.add("3-surrogate.md", "# \xED\xA0\x80");  // an encoded surrogate
  h.add("4-overlong.md", "# \xC0\xAF");       // an overlong slash
  h.add("5-cut.md", "# cut \xE2\x82");        // a sequence cut short
  h.add("6-large.md", std::string(HelpLibrary::kMaxDocumentBytes + 1, 'x'));
  std::filesystem::create_symlink(h.folder + "/gone.md", h.folder + "/7-dangling.md");
  ASSERT_EQ(::mkfifo((h.folder + "/8-pipe.md").c_str(), 0600), 0);  // would never end if read
  h.add("9-last.md", "\xEF\xBB\xBF# Last\n\nCafé");

  HelpLibrary library(h.folder);
  EXPECT_EQ(h.slugs(library), (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(library.topics()[1].document.title, "Last");  // the byte order mark is not part of the title
  EXPECT_EQ(h.errors(), (std::vector<std::string>{
                            "could not read help topic 2-latin1.md",
                            "could not read help topic 3-surrogate.md",
                            "could not read help topic 4-overlong.md",
                            "could not read help topic 5-cut.md",
                            "could not read help topic 6-large.md",
                            "could not read help topic 7-dangling.md",
                            "could not read help topic 8-pipe.md",
                        }));
  for (const os::LogRecord& r : h.log->records()) {
    EXPECT_EQ(r.level, os::LogLevel::error);
    EXPECT_EQ(r.redactedMessage(), r.message());  // the file name is public
  }
}

TEST(HelpLibraryLoad, NoDocumentsGiveNoTopicsAndNoSelection) {
  HelpFolder h;
  for (const std::string& folder : {h.folder, h.temp / "missing"}) {
    HelpLibrary library(folder);
    EXPECT_TRUE(library.topics().empty()) << folder;
    EXPECT_EQ(library.selection(), std::nullopt) << folder;
  }
  EXPECT_TRUE(h.errors().empty());
}

class HelpLibrarySelect : public ::testing::Test {
 protected:
  HelpFolder h;
  std::unique_ptr<HelpLibrary> library;
  void SetUp() override {
    h.add("01-getting-started.md", "# Getting Started");
    h.add("02-groups.md", "# Groups");
    library = std::make_unique<HelpLibrary>(h.folder);
    library->setSelection("groups");
    library->setQuery("group");
  }
};

TEST_F(HelpLibrarySelect, KnownSlugClearsTheQueryFirstThenSelects) {
  std::vector<std::string> order;
  QObject::connect(library.get(), &HelpLibrary::queryChanged, [&] {
    order.push_back("query " + library->query() + ", selection " + library->selection().value_or("none"));
  });
  QObject::connect(library.get(), &HelpLibrary::selectionChanged,
                   [&] { order.push_back("selection " + library->selection().value_or("none")); });
  library->select("getting-started");
  EXPECT_EQ(library->query(), "");
  EXPECT_EQ(library->selection(), "getting-started");
  EXPECT_EQ(order, (std::vector<std::string>{"query , selection groups", "selection getting-started"}));
}

TEST_F(HelpLibrarySelect, UnknownSlugChangesNothing) {
  QSignalSpy queries(library.get(), &HelpLibrary::queryChanged);
  QSignalSpy selections(library.get(), &HelpLibrary::selectionChanged);
  for (const char* slug : {"missing", "Groups", ""}) {
    library->select(slug);
    EXPECT_EQ(library->query(), "group") << slug;
    EXPECT_EQ(library->selection(), "groups") << slug;
  }
  // Setting a value it already has announces nothing either.
  library->setQuery("group");
  library->setSelection("groups");
  EXPECT_EQ(queries.count(), 0);
  EXPECT_EQ(selections.count(), 0);
}

TEST(HelpLibrary, WebHelpIsTheSitesHelpPage) {
  EXPECT_EQ(HelpLibrary::webHelpURL(), "https://tarnhold.example/help/");
}

TEST(HelpLibrary, StateMakesItOnFirstUseFromTheHelpFolder) {
  AppWorld w;
  writeText(w.helpFolder + "/01-getting-started.md", "# Getting Started");
  w.startState();
  HelpLibrary& library = w.state->help();
  EXPECT_EQ(&library, &w.state->help());
  ASSERT_EQ(library.topics().size(), 1u);
  EXPECT_EQ(library.topics()[0].slug, "getting-started");
}

}  // namespace
}  // namespace tarnhold::app::testing
