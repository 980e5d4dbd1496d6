#pragma once
// Modal steps in the middle of a user command: alerts that answer which button was chosen, and the open, save
// and folder panels. Commands call them as straight-line code; production shows Qt dialogs (QtPrompts), tests
// script the answers.

#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app {

struct AlertButton {
  std::string title;
  // Marked as destructive (shown so; only it proceeds).
  bool destructive = false;
};

struct Alert {
  enum class Style { informational, warning, critical };
  Style style = Style::warning;
  std::string messageText;
  std::string informativeText;
  // In order; the first one is the default button (Return). An alert without buttons shows one "OK".
  std::vector<AlertButton> buttons;
  // Index of the button Escape chooses; none: the last button when there are several.
  std::optional<std::size_t> cancelButton;
  bool showsSuppressionButton = false;

  static constexpr const char* kSuppressionText = "Do not show this message again";
};

struct AlertAnswer {
  // The index of the chosen button in Alert::buttons (0 for the lone "OK").
  std::size_t button = 0;
  bool suppressionChecked = false;
};

// Chooses one existing file (never a folder).
struct OpenPanel {
  std::string title;
  std::string message;  // a line above the files; empty: none
  std::string prompt;   // the confirming button's text; empty: the platform's own
  std::string directory;
  // File name suffixes without the dot ("json"); empty: any file.
  std::vector<std::string> allowedExtensions;
};

struct SavePanel {
  std::string title;
  std::string prompt;
  std::string directory;
  std::string proposedName;
  // The first one is added to a name typed without it.
  std::vector<std::string> allowedExtensions;
};

// Chooses one folder (never a file).
struct FolderPanel {
  std::string title;
  std::string message;
  std::string prompt;
  std::string directory;
  bool canCreateFolders = true;
};

class Prompts {
 public:
  virtual ~Prompts() = default;
  // Brings the application to the front (activates it, ignoring other applications).
  virtual void activateApp() = 0;
  // Runs the alert modally: a nested event loop runs meanwhile.
  virtual AlertAnswer runAlert(const Alert& alert) = 0;
  // The chosen path, or nullopt when the user cancelled.
  virtual std::optional<std::string> chooseFileToOpen(const OpenPanel& panel) = 0;
  virtual std::optional<std::string> chooseFileToSave(const SavePanel& panel) = 0;
  virtual std::optional<std::string> chooseFolder(const FolderPanel& panel) = 0;
};

}  // namespace tarnhold::app
