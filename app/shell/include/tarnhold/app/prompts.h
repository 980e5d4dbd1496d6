#pragma once
// Modal steps in the middle of a user command: alerts that answer which button was chosen, and the open, save
// and folder panels. Commands call them as straight-line code; production shows Qt dialogs (QtPrompts), tests
// script the answers.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold::app {

struct AlertButton {
  std::string title;
  // Marked as destructive (shown so; only it proceeds).
  bool destructive = false;
};

// A part of an alert's text that came from data (a name, an address, a path, a description read from a file,
// a peer or the network), as opposed to the program's own words.
struct Quoted {
  std::string_view text;
};

// A piece of an alert's text: the program's own words, or a Quoted part. Valid while the pieces are used.
struct AlertPiece {
  AlertPiece(const char* words) : text(words) {}
  AlertPiece(const std::string& words) : text(words) {}
  AlertPiece(std::string_view words) : text(words) {}
  AlertPiece(Quoted data) : text(data.text), quoted(true) {}
  std::string_view text;
  bool quoted = false;
};

struct Alert {
  enum class Style { informational, warning, critical };
  Style style = Style::warning;
  std::string messageText;
  std::string informativeText;
  // Where the texts quote data, as byte ranges in them (setMessage and addInformative keep them). An alert shows
  // such a part once, where it is quoted: whole when it is short and shortened in the middle when it is long, so
  // the program's own words always show and no text from data reaches the screen at any length. In the message
  // text, a part between “ and ” counts as quoted as well.
  struct Range {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::vector<Range> messageQuotes;
  std::vector<Range> informativeQuotes;
  // In order; the first one is the default button (Return). An alert without buttons shows one "OK".
  std::vector<AlertButton> buttons;
  // Index of the button Escape chooses; none: the last button when there are several.
  std::optional<std::size_t> cancelButton;
  bool showsSuppressionButton = false;

  static constexpr const char* kSuppressionText = "Do not show this message again";

  // The message text made of `pieces`: alert.setMessage({"Couldn't open ", Quoted{url}}).
  void setMessage(std::initializer_list<AlertPiece> pieces) {
    messageText.clear();
    messageQuotes.clear();
    append(messageText, messageQuotes, pieces);
  }
  // Adds `pieces` to the end of the informative text.
  void addInformative(std::initializer_list<AlertPiece> pieces) { append(informativeText, informativeQuotes, pieces); }

 private:
  static void append(std::string& text, std::vector<Range>& quotes, std::initializer_list<AlertPiece> pieces) {
    for (const AlertPiece& piece : pieces) {
      if (piece.quoted && !piece.text.empty()) quotes.push_back(Range{text.size(), piece.text.size()});
      text += piece.text;
    }
  }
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
