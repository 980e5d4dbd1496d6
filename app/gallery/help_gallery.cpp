#include "gallery.h"

#include "tarnhold/app/help_library.h"
#include "tarnhold/app/help_view.h"

#include <QApplication>

namespace tarnhold::app::gallery {

namespace {

// Every block kind and every inline span, in one topic.
constexpr const char* kEveryBlock = R"(# Every **Block** Kind
A paragraph with **strong**, *emphasis*, `~/.config/autostart`, a [link](https://tarnhold.example/) and text that stays
as written: snake_case_name, 2 * 3, **unclosed, <b>not html</b> & more.

## A second-level heading
- A bullet item
- Another bullet item, long enough to wrap onto a second line in the page's column of at most 640 points.

### A third-level heading
7. Numbered from 1, whatever the source says
9. Second
10. Third
1. Fourth
1. Fifth
1. Sixth
1. Seventh
1. Eighth
1. Ninth
1. Tenth: its number lines up with the single digits
1. Eleventh

> A note: restoring needs the windows to be **movable**, and this one wraps onto a second line as well.

# A later title becomes a heading
#### Four number signs are text.
)";

void show(Context& c, HelpView& view, const QString& name) {
  view.resize(760, 560);
  view.show();
  QApplication::processEvents();
  QApplication::processEvents();
  c.save(&view, name);
}

}  // namespace

static Registrar help("help", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  testing::writeText(w.helpFolder + "/01-every-block.md", kEveryBlock);
  testing::writeText(w.helpFolder + "/02-groups.md", "# Groups\n\nA group gathers applications.");
  testing::writeText(w.helpFolder + "/03-sync.md", "# Sync\n\nThrough a folder.");
  HelpLibrary fixtures(w.helpFolder);
  {
    HelpView view(fixtures, w.urlOpener);
    show(c, view, "help-every-block");
  }
  {
    fixtures.setQuery("nothing like this");
    HelpView view(fixtures, w.urlOpener);
    show(c, view, "help-no-results");
  }
  {
    fixtures.setQuery("");
    fixtures.setSelection(std::nullopt);
    HelpView view(fixtures, w.urlOpener);
    show(c, view, "help-no-topic");
  }
  HelpLibrary shipped(":/Help");
  {
    HelpView view(shipped, w.urlOpener);
    show(c, view, "help-getting-started");
  }
  {
    HelpView view(shipped, w.urlOpener);
    shipped.setQuery("sync folder");
    show(c, view, "help-search");
  }
});

}  // namespace tarnhold::app::gallery
