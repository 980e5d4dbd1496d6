/*
 * Tests for MergeChanges, which counts synced layouts and groups under a source name. The notice
 * joins one "Synced from" part per name in sorted order, and isEmpty holds exactly when there is
 * no notice. Names that are canonically equivalent in Unicode count as one entry.
 */
#include "tarnhold/merge_changes.h"

#include <gtest/gtest.h>

namespace tarnhold {
namespace {

TEST(MergeChanges, NoticeTexts) {
  struct Case {
    MergeChanges::Counts layouts;
    MergeChanges::Counts groups;
    std::optional<std::string> notice;
  } cases[] = {
      {{}, {}, std::nullopt},
      {{{"Office", 1}}, {}, "Synced from Office: 1 layout"},
      {{{"Office", 2}}, {{"Office", 1}}, "Synced from Office: 2 layouts, 1 group"},
      {{}, {{"Office", 10}}, "Synced from Office: 10 groups"},
      {{{"Studio", 3}},
       {{"Office", 1}, {"Attic", 2}},
       "Synced from Attic: 2 groups; Synced from Office: 1 group; Synced from Studio: 3 layouts"},
      // Upper-case letters sort before lower-case ones; names differing in case stay apart.
      {{{"office", 1}, {"Office", 1}}, {}, "Synced from Office: 1 layout; Synced from office: 1 layout"},
      // A count of 0 or less still shows its name, with nothing after it.
      {{{"Office", 0}}, {{"Office", -1}}, "Synced from Office: "},
      {{{"Office", 0}}, {{"Office", 2}}, "Synced from Office: 2 groups"},
      // Non-ASCII names sort by their composed scalar values.
      {{{"\xC3\x89tude", 1}, {"Zed", 1}}, {}, "Synced from Zed: 1 layout; Synced from \xC3\x89tude: 1 layout"},
  };
  // Each case uses a fresh object, so no counts carry over between cases.
  for (const auto& c : cases) {
    MergeChanges changes;
    changes.layouts = c.layouts;
    changes.groups = c.groups;
    EXPECT_EQ(changes.notice(), c.notice);
    EXPECT_EQ(changes.isEmpty(), !c.notice.has_value());
  }
}

TEST(MergeChanges, CanonicallyEquivalentNamesShareOneEntry) {
  MergeChanges composed, decomposed;
  // The composed é (C3 A9) and e with a combining acute (CC 81) are expected to be equal entries.
  ++composed.layouts["Caf\xC3\xA9"];
  ++decomposed.layouts["Cafe\xCC\x81"];
  EXPECT_EQ(composed, decomposed);
  ++composed.layouts["Cafe\xCC\x81"];
  EXPECT_EQ(composed.layouts.size(), 1u);
  // The two counts add into one entry, shown under its composed name.
  EXPECT_EQ(composed.notice(), "Synced from Caf\xC3\xA9: 2 layouts");

  EXPECT_NE(composed, decomposed);
  MergeChanges asGroups;
  asGroups.groups = composed.layouts;
  // The same counts under groups are not equal to counts under layouts.
  EXPECT_NE(composed, asGroups);
  EXPECT_EQ(MergeChanges(), MergeChanges());
}

}  // namespace
}  // namespace tarnhold
