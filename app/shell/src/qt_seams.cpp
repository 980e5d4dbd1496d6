#include "tarnhold/app/qt_seams.h"

#include "tarnhold/app/plain_text.h"
#include "tarnhold/os/log.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <QWidget>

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

}  // namespace

std::unique_ptr<QMessageBox> QtPrompts::makeAlert(const Alert& alert) {
  auto box = std::make_unique<QMessageBox>();
  // Both texts can quote data (a file's name, an error from a file or the release feed): plain text, so nothing
  // in them is markup or a link. The box's text format covers only its main text.
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(alert.messageText));
  box->setInformativeText(QString::fromStdString(alert.informativeText));
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
  }
  // Wide enough that a path or an address in either text keeps to a line or two instead of breaking at every
  // few letters.
  for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
    if (auto* label = box->findChild<QLabel*>(QString::fromUtf8(name))) label->setMinimumWidth(kAlertTextWidth);
  }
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
