#pragma once
// The production forms of the application's seams: Qt dialogs, the desktop's opener and the file manager.

#include "tarnhold/app/prompts.h"
#include "tarnhold/app/url_opener.h"

#include <memory>

class QFileDialog;
class QMessageBox;

namespace tarnhold::app {

class QtPrompts : public Prompts {
 public:
  void activateApp() override;
  AlertAnswer runAlert(const Alert& alert) override;
  std::optional<std::string> chooseFileToOpen(const OpenPanel& panel) override;
  std::optional<std::string> chooseFileToSave(const SavePanel& panel) override;
  std::optional<std::string> chooseFolder(const FolderPanel& panel) override;

  // The width of an alert's texts, in pixels: both wrap at the width of their longest line, within these bounds.
  static constexpr int kAlertTextWidth = 420;
  static constexpr int kAlertTextMaxWidth = 600;
  // The alert as a message box, set up but not shown; each button keeps its index in the alert's buttons.
  static std::unique_ptr<QMessageBox> makeAlert(const Alert& alert);
  // The panels as dialogs, set up but not shown. Qt's own dialog, so that the title, the message and the
  // confirming button's text show on every desktop.
  static std::unique_ptr<QFileDialog> makeDialog(const OpenPanel& panel);
  static std::unique_ptr<QFileDialog> makeDialog(const SavePanel& panel);
  static std::unique_ptr<QFileDialog> makeDialog(const FolderPanel& panel);
};

// QDesktopServices: the desktop's opener for the address's scheme.
class QtUrlOpener : public UrlOpener {
 public:
  os::OpenResult open(const std::string& url) override;
};

// The file manager's D-Bus "ShowItems" call, else the folder opened by the desktop's opener.
class QtFileRevealer : public FileRevealer {
 public:
  os::OpenResult reveal(const std::string& path) override;
};

}  // namespace tarnhold::app
