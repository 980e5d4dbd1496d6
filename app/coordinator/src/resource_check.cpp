/*
 * Decides whether a group's file or file address may be opened, and how. Application identifiers
 * are held to a plain character set, and file addresses are reduced to an absolute local path.
 * checkFile resolves a path and classes its target as a folder, an openable file with a guessed
 * content type, or something that could run code. A failure to resolve or stat leaves the verdict
 * as first built.
 */
#include "tarnhold/app/resource_check.h"

#include "tarnhold/os/content_type.h"
#include "tarnhold/web_address.h"

#include <cctype>

namespace tarnhold::app::ResourceCheck {

namespace {

// Only `s` is lowered, so `suffix` must already be lower case: "Notes.DESKTOP" ends with
// ".desktop", but a suffix of ".Desktop" never matches.
bool endsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s.remove_prefix(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != suffix[i]) return false;
  }
  return true;
}

// Equal lengths plus a matching tail make whole-string equality; `lowerB` must be lower case for
// the same reason.
bool equalsIgnoringCase(std::string_view a, std::string_view lowerB) {
  return a.size() == lowerB.size() && endsWithIgnoringCase(a, lowerB);
}

// Desktop launchers, by the names the shared MIME database gives them.
bool isLauncherName(std::string_view name) {
  return endsWithIgnoringCase(name, ".desktop") || endsWithIgnoringCase(name, ".kdelnk");
}

}  // namespace

// Accepts 1 to 255 ASCII letters, digits, '.', '_' and '-', not starting with '-' or '.' and with
// no "..": "org.example.Editor" passes, while "-x" and "a..b" fail.
bool isLaunchableApplicationID(std::string_view id) {
  if (id.empty() || id.size() > 255) return false;
  if (id.front() == '-' || id.front() == '.') return false;
  if (id.find("..") != std::string_view::npos) return false;
  for (char c : id) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::optional<std::string> fileURLPath(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || !equalsIgnoringCase(address.substr(0, colon), "file")) return std::nullopt;
  std::string_view rest = address.substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equalsIgnoringCase(host, "localhost")) return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  std::optional<std::string> decoded = WebAddress::percentDecoded(rest.substr(0, rest.find_first_of("?#")));
  if (!decoded) return std::nullopt;
  std::string& out = *decoded;
  if (out.empty() || out.front() != '/' || out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

FileVerdict checkFile(FileSystem& fs, const std::string& path) {
  FileVerdict verdict;
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return verdict;
  std::optional<std::string> real;
  try {
    real = fs.realPath(path);
  } catch (const std::exception&) {
    real.reset();
  }
  if (!real) return verdict;
  std::optional<FileStat> target;
  try {
    target = fs.stat(*real);
  } catch (const std::exception&) {
    target.reset();
  }
  if (!target) return verdict;
  // A folder opens in the file manager whatever its name.
  if (target->type == FileStat::Type::directory) {
    verdict.contentType = "inode/directory";
  } else {
    // Any execute bit makes a regular file a program, whatever its name or contents.
    if (target->type == FileStat::Type::regular && (target->permissions & 0111) != 0) {
      verdict.kind = FileVerdict::Kind::program;
      verdict.why = "an executable file";
      return verdict;
    }
    // Both the name opened and the resolved name count, so a link named "notes.txt" that leads to
    // a launcher is still caught.
    if (isLauncherName(path::fileName(path)) || isLauncherName(path::fileName(*real))) {
      verdict.kind = FileVerdict::Kind::program;
      verdict.why = "a desktop launcher";
      return verdict;
    }
    // A file that cannot be read is guessed by its name alone, as the opener would guess it.
    std::string head;
    try {
      head = fs.readHead(*real, os::kContentSniffBytes);
    } catch (const std::exception&) {
      head.clear();
    }
    // The target's type last: it is the file that opens, in the application of this type.
    for (const std::string& name : {path::fileName(path), path::fileName(*real)}) {
      os::ContentType type = os::guessContentType(name, head);
      if (type.canRunCode) {
        verdict.kind = FileVerdict::Kind::program;
        verdict.why = std::move(type.name);
        return verdict;
      }
      verdict.contentType = std::move(type.name);
    }
  }
  verdict.kind = FileVerdict::Kind::openable;
  verdict.resolvedPath = std::move(*real);
  return verdict;
}

}  // namespace tarnhold::app::ResourceCheck
