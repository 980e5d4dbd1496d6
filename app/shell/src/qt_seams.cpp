#include "tarnhold/app/qt_seams.h"

#include "tarnhold/app/plain_text.h"
#include "tarnhold/os/log.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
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
  // Dismissed without a button: the cancelling one, never a confirming one.
  if (box.clickedButton() == nullptr && buttons.size() > 1) {
    answer.button =
        alert.cancelButton && *alert.cancelButton < buttons.size() ? *alert.cancelButton : buttons.size() - 1;
  }
  answer.suppressionChecked = suppression != nullptr && suppression->isChecked();
  return answer;
}

namespace {

std::unique_ptr<QFileDialog> baseDialog(const std::string& title, const std::string& message, const std::string& prompt,
                                        const std::string& directory) {
  auto dialog =
      std::make_unique<QFileDialog>(nullptr, QString::fromStdString(title), QString::fromStdString(directory));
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
