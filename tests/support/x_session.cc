/*
 * Starts a private X display for one test and drives it through command-line X tools. The
 * constructor starts Xvfb, reads the display number Xvfb picks from a pipe, and then starts
 * openbox with a configuration whose title layout is forced. It polls wmctrl until a window
 * manager answers. A failure leaves a message in error_ and never throws. Every query and input
 * method builds a shell command, has Run set DISPLAY for it, and parses the tool's text output,
 * and the destructor stops openbox before Xvfb.
 */
#include "tests/support/x_session.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/tmux_pane.h"

namespace testing_support {
namespace {

// XSessionTest requires every name here to be found on PATH before it builds a session.
constexpr const char* kTools[] = {"Xvfb",  "openbox", "xdotool", "xwininfo",
                                  "xprop", "wmctrl",  "import",  "xclip"};

bool OnPath(const std::string& tool) {
  int status = 0;
  // command -v is the shell's own lookup, so no extra program is needed for it. Its output is
  // thrown away and only its exit status decides.
  Shell("command -v " + Quote(tool) + " >/dev/null 2>&1", &status);
  return status == 0;
}

// Openbox's own configuration with a title bar of icon, caption and close
// box, as the program's windows ask for (openbox would otherwise draw its own
// choice of buttons).
std::string OpenboxConfig() {
  // When this file is missing, the stream reads nothing, the regex below finds no match, and the
  // built-in configuration is returned instead.
  std::ifstream in("/etc/xdg/openbox/rc.xml");
  std::stringstream text;
  text << in.rdbuf();
  // [A-Z]* matches whatever letters the file has, and also an empty element. regex_replace
  // rewrites every match it finds, not only the first.
  const std::regex layout("<titleLayout>[A-Z]*</titleLayout>");
  if (std::regex_search(text.str(), layout)) {
    return std::regex_replace(text.str(), layout, "<titleLayout>NLC</titleLayout>");
  }
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><name>Clearlooks</name><titleLayout>NLC</titleLayout></theme>
</openbox_config>
)";
}

// The display number that Xvfb writes to `fd` once it listens.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
  // Xvfb writes the number followed by a newline, for example the bytes '1', '2', '\n', which give
  // "12".
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    // The 50 ms poll keeps the deadline checked even while Xvfb writes nothing.
    if (poll(&ready, 1, 50) <= 0) continue;
    char c;
    // End of file, which happens when Xvfb exits and the last write end is closed, or a read
    // error, gives "" at once instead of waiting out the timeout.
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return number;
    number += c;
  }
  // A timeout also gives "", even after some digits have arrived.
  return "";
}

// Under LeakSanitizer, what GTK keeps until the end is no leak of the program's.
std::string LsanOptions() {
  const char* given = std::getenv("LSAN_OPTIONS");
  // A given value is kept and extended with ':'. For example, "verbosity=1" becomes
  // "verbosity=1:suppressions=...:print_suppressions=0".
  return std::string(given == nullptr || *given == '\0' ? "" : std::string(given) + ":") +
         "suppressions=" + LSAN_DESKTOP_SUPPRESSIONS + ":print_suppressions=0";
}

}  // namespace

std::string XSession::MissingTools() {
  std::string missing;
  for (const char* tool : kTools) {
    // The list is comma-separated, for example "xdotool, xclip" when those two are missing.
    if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  return missing;
}

XSession::XSession() {
  // HOME in Environment() points at this directory, so it must exist before any program is started
  // with that environment.
  dir_.Mkdir("home");
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "no pipe for Xvfb";
    return;
  }
  // keep_open lets the pipe's write end survive into Xvfb, whose -displayfd argument names that
  // descriptor by number.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                               "1024x768x24", "-nolisten", "tcp",
                               // No reset when the last client leaves: a tool that looks
                               // before the window manager is there would make it drop
                               // the window manager's connection.
                               "-noreset"},
      ChildOptions{.stderr_path = dir_.path() + "/xvfb.log", .keep_open = {fds[1]}});
  // The parent closes its own copy of the write end. Otherwise a dead Xvfb would never produce end
  // of file, and ReadDisplayNumber would wait the full ten seconds.
  close(fds[1]);
  const std::string number = ReadDisplayNumber(fds[0], std::chrono::seconds(10));
  close(fds[0]);
  if (number.empty()) {
    // Xvfb's stderr log goes into the message so that a failed test shows why it failed.
    error_ = "Xvfb did not start: " + dir_.Read("xvfb.log");
    return;
  }
  display_ = ":" + number;

  const std::string config = dir_.Write("openbox.xml", OpenboxConfig());
  window_manager_ =
      std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--config-file", config},
                                     ChildOptions{.environment = Environment(),
                                                  .stdout_path = dir_.path() + "/openbox.out",
                                                  .stderr_path = dir_.path() + "/openbox.log"});
  // wmctrl -m succeeds only once a window manager is running on the display. PollUntil gives it
  // its default of 10 s.
  const bool managed = PollUntil([&] {
    int status = 1;
    Run("wmctrl -m >/dev/null 2>&1", &status);
    return status == 0;
  });
  if (!managed) {
    // A zero wait only asks whether openbox has already exited, without blocking.
    const std::optional<int> status = window_manager_->WaitForExit(std::chrono::milliseconds(0));
    error_ = "openbox did not start on " + display_ +
             (status ? " (exit status " + std::to_string(*status) + ")" : " (running)") + ": " +
             dir_.Read("openbox.out") + dir_.Read("openbox.log");
  }
}

XSession::~XSession() {
  // The resets run in this order: the window manager first, then the X server it is connected to.
  window_manager_.reset();
  server_.reset();
}

std::map<std::string, std::optional<std::string>> XSession::Environment() const {
  const std::string home = dir_.path() + "/home";
  return {
      {"DISPLAY", display_},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"NO_AT_BRIDGE", "1"},  // no accessibility bus to talk to
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"LSAN_OPTIONS", LsanOptions()},
  };
}

std::string XSession::Run(const std::string& command, int* status) const {
  // display_ is ":N", which needs no quoting. After a failed start it is empty, and DISPLAY is
  // then set to nothing.
  return Shell("DISPLAY=" + display_ + " " + command, status);
}

unsigned long XSession::WaitForWindow(const std::string& name,
                                      std::chrono::milliseconds timeout) const {
  unsigned long window = 0;
  PollUntil(
      [&] {
        const std::string found =
            Run("xdotool search --onlyvisible --name " + Quote("^" + name + "$") + " 2>/dev/null");
        // strtoul reads only the first line, so with several matches the first id is used. Empty
        // output gives 0, and polling continues.
        window = std::strtoul(found.c_str(), nullptr, 10);
        return window != 0;
      },
      timeout);
  // When the timeout passes, window still holds the last 0.
  return window;
}

bool XSession::WaitUntilNoWindow(const std::string& name, std::chrono::milliseconds timeout) const {
  return PollUntil(
      [&] {
        // The name is done once the search prints nothing.
        return Run("xdotool search --onlyvisible --name " + Quote("^" + name + "$") +
                   " 2>/dev/null")
            .empty();
      },
      timeout);
}

std::string XSession::VisibleWindows() const {
  // "." matches any window with a non-empty name, and %@ hands every match to getwindowname, which
  // prints one name per line.
  return Run("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null");
}

void XSession::Activate(unsigned long window) const {
  Run("xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null");
}

unsigned long XSession::ActiveWindow() const {
  // When xdotool prints nothing, the result is 0.
  return std::strtoul(Run("xdotool getactivewindow 2>/dev/null").c_str(), nullptr, 10);
}

// `keys` is not quoted, so space-separated names such as "ctrl+a Delete" become separate key
// arguments.
void XSession::Keys(const std::string& keys) const { Run("xdotool key --delay 20 " + keys); }

void XSession::Type(const std::string& text) const {
  // The text is quoted as a single argument, so spaces and shell characters are typed literally.
  Run("xdotool type --delay 20 " + Quote(text));
}

void XSession::Click(int x, int y) const {
  // --sync waits until the pointer has reached the point before the click is sent.
  Run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// -i makes wmctrl read the argument as a numeric window id and not as a title.
void XSession::Close(unsigned long window) const { Run("wmctrl -i -c " + std::to_string(window)); }

WindowGeometry XSession::Geometry(unsigned long window) const {
  std::istringstream lines(Run("xwininfo -id " + std::to_string(window)));
  WindowGeometry geometry;
  // Each label is tried on every line, and the number after the line's first colon is parsed. For
  // example, "  Width: 640" gives 640. A label that never appears leaves its field at 0.
  for (std::string line; std::getline(lines, line);) {
    const auto value = [&](const char* label, int& out) {
      if (line.find(label) != std::string::npos)
        out = std::atoi(line.substr(line.find(':') + 1).c_str());
    };
    value("Absolute upper-left X:", geometry.x);
    value("Absolute upper-left Y:", geometry.y);
    value("Width:", geometry.width);
    value("Height:", geometry.height);
  }
  return geometry;
}

std::string XSession::Property(unsigned long window, const std::string& property) const {
  const std::string line =
      Run("xprop -id " + std::to_string(window) + " " + Quote(property) + " 2>/dev/null");
  // Either phrase in xprop's line means there is no value to report, and both are mapped to "".
  return line.find("not found") != std::string::npos ||
                 line.find("no such atom") != std::string::npos
             ? ""
             : line;
}

bool XSession::Screenshot(unsigned long window, const std::string& path) const {
  int status = 1;
  // -frame includes the window manager's decorations, and import's exit status is the result.
  Run("import -frame -window " + std::to_string(window) + " " + Quote(path) + " 2>/dev/null",
      &status);
  return status == 0;
}

void XSessionTest::SetUp() {
  if (const std::string missing = XSession::MissingTools(); !missing.empty()) {
    // GTEST_SKIP returns from SetUp, so the test body does not run.
    GTEST_SKIP() << "no desktop end-to-end test: " << missing
                 << " not installed (scripts/install-deps installs it)";
  }
  x_ = std::make_unique<XSession>();
  // Comparing with "" prints error_'s text when Xvfb or openbox failed to start.
  ASSERT_EQ(x_->error(), "");
}

}  // namespace testing_support
