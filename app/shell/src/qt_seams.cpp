#include "tarnhold/app/qt_seams.h"

#include "tarnhold/app/plain_text.h"
#include "tarnhold/os/log.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSizePolicy>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <string_view>

namespace tarnhold::app {

namespace {

QString nameFilter(const std::vector<std::string>& extensions) {
  if (extensions.empty()) return {};
  QStringList patterns;
  for (const std::string& e : extensions) patterns << "*." + QString::fromStdString(e);
  return patterns.join(' ');
}

}  // namespace

void QtPrompts::activateApp() {
  // Under X11 a window asks for the focus itself when it is shown; raise what is active already.
  if (QWidget* w = QApplication::activeWindow()) {
    w->raise();
    w->activateWindow();
  }
}

namespace {

constexpr const char* kButtonIndex = "alertButton";
// A break opportunity that shows nothing.
constexpr QChar kZeroWidthSpace(0x200B);

// `text` with a break opportunity between the characters of each run without spaces wider than `width`, so a
// long address or path wraps anywhere instead of running past the edge of the text.
QString breakable(const QString& text, const QFontMetrics& metrics, int width) {
  QString out;
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype j = i;
    while (j < text.size() && !text[j].isSpace()) ++j;
    const QString run = text.mid(i, j - i);
    if (metrics.horizontalAdvance(run) <= width) {
      out += run;
    } else {
      QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, run);
      qsizetype from = 0;
      while (finder.toNextBoundary() != -1) {
        out += QStringView(run).mid(from, finder.position() - from);
        from = finder.position();
        if (from < run.size()) out += kZeroWidthSpace;
      }
    }
    while (j < text.size() && text[j].isSpace()) out += text[j++];
    i = j;
  }
  return out;
}

// The widest line of `text`.
int naturalWidth(const QString& text, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

struct Piece {
  std::string_view text;
  bool quoted = false;
};

// `text` in pieces of the program's words and parts quoted from data: the given ranges (those that lie in the
// text, in order, not overlapping) and, when `curlyQuotes`, each part between “ and ” outside them.
std::vector<Piece> pieces(std::string_view text, std::vector<Alert::Range> quotes, bool curlyQuotes) {
  std::sort(quotes.begin(), quotes.end(),
            [](const Alert::Range& a, const Alert::Range& b) { return a.offset < b.offset; });
  std::vector<Alert::Range> ranges;
  for (const Alert::Range& q : quotes) {
    const bool inside = q.offset <= text.size() && q.length <= text.size() - q.offset;
    if (inside && q.length > 0 && (ranges.empty() || ranges.back().offset + ranges.back().length <= q.offset)) {
      ranges.push_back(q);
    }
  }
  if (curlyQuotes) {
    constexpr std::string_view open = "\u201c";
    constexpr std::string_view close = "\u201d";
    std::vector<Alert::Range> all;
    std::size_t at = 0;
    auto next = ranges.begin();
    while ((at = text.find(open, at)) != std::string_view::npos) {
      const std::size_t from = at + open.size();
      const std::size_t to = text.find(close, from);
      if (to == std::string_view::npos) break;
      while (next != ranges.end() && next->offset + next->length <= at) all.push_back(*next++);
      const bool overlaps = next != ranges.end() && next->offset < to + close.size();
      if (!overlaps && to > from) all.push_back(Alert::Range{from, to - from});
      at = to + close.size();
    }
    all.insert(all.end(), next, ranges.end());
    ranges = std::move(all);
  }
  std::vector<Piece> out;
  std::size_t at = 0;
  for (const Alert::Range& r : ranges) {
    if (r.offset > at) out.push_back(Piece{text.substr(at, r.offset - at), false});
    out.push_back(Piece{text.substr(r.offset, r.length), true});
    at = r.offset + r.length;
  }
  if (at < text.size()) out.push_back(Piece{text.substr(at), false});
  return out;
}

// A message box that lays its texts out at a width of its own choosing: both wrap at that width, and the box is
// as high as they need. Qt's own sizing, which runs again whenever the box's layout is asked to update, leaves a
// main text narrower than half a wide screen unwrapped, and then cuts it at the edge of the box.
class AlertBox : public QMessageBox {
 public:
  void setTextWidth(int width) { textWidth_ = width; }

 protected:
  bool event(QEvent* event) override {
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::LayoutRequest && isVisible()) fitTexts();
    return handled;
  }
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    fitTexts();
  }
  void changeEvent(QEvent* event) override {
    QMessageBox::changeEvent(event);
    if (isVisible() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) fitTexts();
  }

 private:
  void fitTexts() {
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
      auto* label = findChild<QLabel*>(QString::fromUtf8(name));
      if (label == nullptr) continue;
      label->setWordWrap(true);
      label->setFixedWidth(textWidth_);
      QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
      policy.setHeightForWidth(true);
      label->setSizePolicy(policy);
    }
    layout()->activate();
    const int width = layout()->totalMinimumSize().width();
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalMinimumSize().height();
    setFixedSize(width, height);
    // Laid out: the requests these changes posted would only run Qt's sizing again.
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
  }

  int textWidth_ = QtPrompts::kAlertTextWidth;
};

}  // namespace

std::unique_ptr<QMessageBox> QtPrompts::makeAlert(const Alert& alert) {
  auto box = std::make_unique<AlertBox>();
  // Both texts can quote data (a file's name, an error from a file or the release feed): plain text, so nothing
  // in them is markup or a link. The box's text format covers only its main text.
  box->setTextFormat(Qt::PlainText);
  const QFontMetrics metrics(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font());

  // Each text: its words, and each part quoted from data once, as windows quote it (whole up to
  // text::kMostQuotedCharacters characters, cut in the middle past that); a long part wraps with the sentence around
  // it. Either text as a whole shows at most look::kMostShownChars characters.
  auto shown = [](std::string_view text, const std::vector<Alert::Range>& quotes, bool curlyQuotes, int wordsLimit) {
    QString out;
    for (const Piece& p : pieces(text, quotes, curlyQuotes)) {
      out += p.quoted ? look::quoted(p.text) : look::elidedMiddle(p.text, wordsLimit);
    }
    return look::shown(out);
  };
  // The message's own words are as short as a quoted part.
  const int messageWordsLimit = static_cast<int>(text::kMostQuotedCharacters);
  const QString text = shown(alert.messageText, alert.messageQuotes, true, messageWordsLimit);
  const QString informative = shown(alert.informativeText, alert.informativeQuotes, false, look::kMostShownChars);
  // The texts' width: that of their longest line, within the bounds.
  const int width = std::clamp(std::max(naturalWidth(informative, metrics), naturalWidth(text, metrics)),
                               kAlertTextWidth, kAlertTextMaxWidth);

  box->setText(breakable(text, metrics, width));
  if (!informative.isEmpty()) box->setInformativeText(breakable(informative, metrics, width));
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    label->setTextFormat(Qt::PlainText);
  }
  box->setTextWidth(width);
  switch (alert.style) {
    case Alert::Style::informational:
      box->setIcon(QMessageBox::Information);
      break;
    case Alert::Style::warning:
      box->setIcon(QMessageBox::Warning);
      break;
    case Alert::Style::critical:
      box->setIcon(QMessageBox::Critical);
      break;
  }
  std::vector<AlertButton> specs = alert.buttons;
  if (specs.empty()) specs.push_back(AlertButton{"OK", false});
  std::vector<QPushButton*> buttons;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const QMessageBox::ButtonRole role = specs[i].destructive ? QMessageBox::DestructiveRole
                                         : i == 0             ? QMessageBox::AcceptRole
                                                              : QMessageBox::RejectRole;
    QPushButton* button = box->addButton(look::actionText(specs[i].title), role);
    button->setProperty(kButtonIndex, static_cast<qulonglong>(i));
    buttons.push_back(button);
  }
  box->setDefaultButton(buttons.front());
  if (alert.cancelButton && *alert.cancelButton < buttons.size()) {
    box->setEscapeButton(buttons[*alert.cancelButton]);
  } else if (buttons.size() > 1) {
    box->setEscapeButton(buttons.back());
  }
  if (alert.showsSuppressionButton) box->setCheckBox(new QCheckBox(QString::fromUtf8(Alert::kSuppressionText)));
  return box;
}

AlertAnswer QtPrompts::runAlert(const Alert& alert) {
  std::unique_ptr<QMessageBox> box = makeAlert(alert);
  box->exec();
  const std::size_t count = alert.buttons.empty() ? 1 : alert.buttons.size();
  AlertAnswer answer;
  if (QAbstractButton* clicked = box->clickedButton()) {
    answer.button = static_cast<std::size_t>(clicked->property(kButtonIndex).toULongLong());
  } else if (count > 1) {
    // Dismissed without a button: the cancelling one, never a confirming one.
    answer.button = alert.cancelButton && *alert.cancelButton < count ? *alert.cancelButton : count - 1;
  }
  answer.suppressionChecked = box->checkBox() != nullptr && box->checkBox()->isChecked();
  return answer;
}

namespace {

std::unique_ptr<QFileDialog> baseDialog(const std::string& title, const std::string& message, const std::string& prompt,
                                        const std::string& directory) {
  // Never the program's working folder, which means nothing to the user.
  const QString start = directory.empty() ? QDir::homePath() : QString::fromStdString(directory);
  auto dialog = std::make_unique<QFileDialog>(nullptr, QString::fromStdString(title), start);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  if (!prompt.empty()) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
  if (!message.empty()) {
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
      QLabel* label = look::plainLabel(message);
      label->setObjectName("panelMessage");
      label->setWordWrap(true);
      grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  return dialog;
}

std::optional<std::string> runDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().front();
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

}  // namespace

std::unique_ptr<QFileDialog> QtPrompts::makeDialog(const OpenPanel& panel) {
  auto dialog = baseDialog(panel.title, panel.message, panel.prompt, panel.directory);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  if (!panel.allowedExtensions.empty()) dialog->setNameFilter(nameFilter(panel.allowedExtensions));
  return dialog;
}

std::unique_ptr<QFileDialog> QtPrompts::makeDialog(const SavePanel& panel) {
  auto dialog = baseDialog(panel.title, {}, panel.prompt, panel.directory);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!panel.allowedExtensions.empty()) {
    dialog->setNameFilter(nameFilter(panel.allowedExtensions));
    dialog->setDefaultSuffix(QString::fromStdString(panel.allowedExtensions.front()));
  }
  if (!panel.proposedName.empty()) dialog->selectFile(QString::fromStdString(panel.proposedName));
  return dialog;
}

std::unique_ptr<QFileDialog> QtPrompts::makeDialog(const FolderPanel& panel) {
  auto dialog = baseDialog(panel.title, panel.message, panel.prompt, panel.directory);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setOption(QFileDialog::ReadOnly, !panel.canCreateFolders);
  return dialog;
}

std::optional<std::string> QtPrompts::chooseFileToOpen(const OpenPanel& panel) {
  return runDialog(*makeDialog(panel));
}

std::optional<std::string> QtPrompts::chooseFileToSave(const SavePanel& panel) {
  return runDialog(*makeDialog(panel));
}

std::optional<std::string> QtPrompts::chooseFolder(const FolderPanel& panel) {
  return runDialog(*makeDialog(panel));
}

os::OpenResult QtUrlOpener::open(const std::string& url) {
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  if (!address.isValid()) return os::OpenResult::refused("The address isn't valid.");
  if (address.scheme().isEmpty()) return os::OpenResult::refused(os::kNoSchemeRefusal);
  if (QDesktopServices::openUrl(address)) return os::OpenResult::success();
  os::Log::store().error("could not open %{private}s", url);
  return os::OpenResult::refused(os::kNoApplicationForAddresses);
}

os::OpenResult QtFileRevealer::reveal(const std::string& path) {
  const QUrl file = QUrl::fromLocalFile(QString::fromStdString(path));
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{file.toString()} << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return os::OpenResult::success();
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath());
  if (QDesktopServices::openUrl(folder)) return os::OpenResult::success();
  os::Log::store().error("could not show %{private}s in the file manager: %{public}s", path,
                         reply.errorMessage().toStdString());
  return os::OpenResult::refused("No file manager answered, and no application is set to open folders.");
}

}  // namespace tarnhold::app
