// Opening files and addresses in the applications the desktop sets for them, with handlers installed in a
// temporary home over this machine's shared MIME database. Each test runs in a process of its own: GIO reads
// the XDG folders once, at its first use.

#include "tarnhold/os/default_application.h"
#include "tarnhold/os/content_type.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tarnhold::os {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

// A home of its own, made before GIO is first used: two handlers that write down what they were started
// with, one set for plain text and one for shell scripts, and nothing else installed.
struct Desktop {
  Desktop() {
    char pattern[] = "/tmp/tarnhold-gio-open-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    root = made != nullptr ? fs::path(made) : fs::path();
    fs::create_directories(root / "system");
    fs::create_directory_symlink("/usr/share/mime", root / "system/mime");
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "system").c_str(), 1);
    ::setenv("GIO_USE_VFS", "local", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Writes its arguments and where its output goes, one a line.
    writeFile(root / "bin/record",
              "#!/bin/sh\no=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2)\n"
              "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf '%s\\n%s\\n' \"$o\" \"$e\"; } > \"" +
                  (root / "record.part").string() + "\" && mv \"" + (root / "record.part").string() + "\" \"" +
                  (root / "record").string() + "\"\n",
              0755);
    handler("org.example.TextViewer", "record text", "text/plain;x-scheme-handler/x-tarnhold-test;");
    handler("org.example.ScriptRunner", "record script", "application/x-shellscript;");
    writeFile(root / "config/mimeapps.list",
              "[Default Applications]\ntext/plain=org.example.TextViewer.desktop\n"
              "x-scheme-handler/x-tarnhold-test=org.example.TextViewer.desktop\n"
              "application/x-shellscript=org.example.ScriptRunner.desktop\n");
  }
  ~Desktop() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // `command`: a program in bin/ and its first argument.
  void handler(const std::string& id, const std::string& command, const std::string& types) const {
    writeFile(root / "data/applications" / (id + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + id +
                                                                  "\nNoDisplay=true\nExec=" + (root / "bin").string() +
                                                                  "/" + command + " %u\nMimeType=" + types + "\n");
  }

  // What the handler that ran wrote down, once one has run.
  std::string recorded() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(root / "record") && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(root / "record");
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(root / "record");
    return text.str();
  }

  fs::path root;
};

// The child process's verdict: what went wrong, on standard error, and its exit status.
[[noreturn]] void finish(const std::string& problems) {
  std::fputs(problems.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(problems.empty() ? 0 : 1);
}

void expectEqual(std::string& problems, const std::string& what, const std::string& actual,
                 const std::string& expected) {
  if (actual != expected) problems += what + ": \"" + actual + "\", expected \"" + expected + "\"\n";
}

// A file checked as plain text and replaced by a shell script before it opens (a rename into place, as a
// watcher in a synced folder could do it): it reaches the application of plain text, never the scripts'.
TEST(DefaultApplication, AFileSwappedAfterItsCheckOpensInTheApplicationOfTheCheckedType) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const Desktop desktop;
        std::string problems;
        const fs::path notes = desktop.root / "sync/notes";
        writeFile(notes, "milk, bread\n");
        const ContentType checked = guessContentType("notes", "milk, bread\n");
        expectEqual(problems, "checked type", checked.name, "text/plain");

        const std::string script = "#!/bin/sh\ntouch \"" + (desktop.root / "ran").string() + "\"\n";
        writeFile(desktop.root / "sync/.notes.swap", script, 0755);
        fs::rename(desktop.root / "sync/.notes.swap", notes);
        // Typed again now, the file would go to the scripts' application.
        expectEqual(problems, "type after the swap", guessContentType("notes", script).name,
                    "application/x-shellscript");

        const DefaultApplication::Outcome outcome = DefaultApplication::openFile(notes.string(), checked.name);
        if (!outcome.opened) problems += "not opened: " + outcome.error + "\n";
        expectEqual(problems, "handler", desktop.recorded(), "text\n" + notes.string() + "\n/dev/null\n/dev/null\n");
        if (fs::exists(desktop.root / "ran")) problems += "the script ran\n";
        finish(problems);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DefaultApplication, AnAddressOpensInItsSchemesApplicationAndWhatNothingIsSetForSaysSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const Desktop desktop;
        std::string problems;
        // An address whose scheme has a handler opens in it, as one argument.
        const std::string address = "x-tarnhold-test:a;b&c|d$(touch x)";
        DefaultApplication::Outcome outcome = DefaultApplication::openAddress(address);
        if (!outcome.opened) problems += "address not opened: " + outcome.error + "\n";
        expectEqual(problems, "address handler", desktop.recorded(), "text\n" + address + "\n/dev/null\n/dev/null\n");

        outcome = DefaultApplication::openAddress("x-tarnhold-none:a");
        if (outcome.opened || !outcome.noApplication || outcome.error.empty()) {
          problems += "an address of a scheme nobody handles: " + outcome.error + "\n";
        }
        const fs::path photo = desktop.root / "photo.png";
        writeFile(photo, "\x89PNG\r\n\x1a\n");
        outcome = DefaultApplication::openFile(photo.string(), "image/png");
        if (outcome.opened || !outcome.noApplication) problems += "a type nobody handles: " + outcome.error + "\n";
        expectEqual(problems, "its reason for the log", outcome.error, "no default application for image/png");
        finish(problems);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnhold::os
