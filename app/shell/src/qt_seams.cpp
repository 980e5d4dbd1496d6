#include "tarnhold/app/qt_seams.h"

#include "tarnhold/app/look.h"
#include "tarnhold/os/log.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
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

AlertAnswer QtPrompts::runAlert(const Alert& alert) {
  QMessageBox box;
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(alert.messageText));
  box.setInformativeText(QString::fromStdString(alert.informativeText));
  switch (alert.style) {
    case Alert::Style::informational:
      box.setIcon(QMessageBox::Information);
      break;
    case Alert::Style::warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case Alert::Style::critical:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  std::vector<QPushButton*> buttons;
  std::vector<AlertButton> specs = alert.buttons;
  if (specs.empty()) specs.push_back(AlertButton{"OK", false});
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const QMessageBox::ButtonRole role = specs[i].destructive ? QMessageBox::DestructiveRole
                                         : i == 0             ? QMessageBox::AcceptRole
                                                              : QMessageBox::RejectRole;
    buttons.push_back(box.addButton(look::actionText(specs[i].title), role));
  }
  box.setDefaultButton(buttons.front());
  if (alert.cancelButton && *alert.cancelButton < buttons.size()) {
    box.setEscapeButton(buttons[*alert.cancelButton]);
  } else if (buttons.size() > 1) {
    box.setEscapeButton(buttons.back());
  }
  QCheckBox* suppression = nullptr;
  if (alert.showsSuppressionButton) {
    suppression = new QCheckBox(QString::fromUtf8(Alert::kSuppressionText));
    box.setCheckBox(suppression);
  }
  box.exec();
  AlertAnswer answer;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) answer.button = i;
  }
  if (box.clickedButton() == nullptr && buttons.size() > 1) answer.button = buttons.size() - 1;
  answer.suppressionChecked = suppression != nullptr && suppression->isChecked();
  return answer;
}

std::optional<std::string> QtPrompts::chooseFileToOpen(const OpenPanel& panel) {
  const QString path =
      QFileDialog::getOpenFileName(nullptr, QString::fromStdString(panel.title),
                                   QString::fromStdString(panel.directory), nameFilter(panel.allowedExtensions));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtPrompts::chooseFileToSave(const SavePanel& panel) {
  QString start = QString::fromStdString(panel.directory);
  if (!panel.proposedName.empty()) start += "/" + QString::fromStdString(panel.proposedName);
  const QString path = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(panel.title), start,
                                                    nameFilter(panel.allowedExtensions));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtPrompts::chooseFolder(const FolderPanel& panel) {
  QFileDialog dialog(nullptr, QString::fromStdString(panel.title), QString::fromStdString(panel.directory));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!panel.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

bool QtUrlOpener::open(const std::string& url) {
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  if (!address.isValid() || address.scheme().isEmpty()) return false;
  return QDesktopServices::openUrl(address);
}

void QtFileRevealer::reveal(const std::string& path) {
  const QUrl file = QUrl::fromLocalFile(QString::fromStdString(path));
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{file.toString()} << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return;
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath());
  if (!QDesktopServices::openUrl(folder)) {
    os::Log::store().error("could not show %{private}s in the file manager", path);
  }
}

}  // namespace tarnhold::app
