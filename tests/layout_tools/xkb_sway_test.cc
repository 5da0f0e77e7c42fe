// A desktop that chooses layouts by name: sway, headless, in the scratch
// XKB folders. sway compiles the keymap of an input command with
// libxkbcommon as it would for a keyboard and answers whether it could, so
// a layout it finds is one it would type with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/layout_tools/scratch_xkb.h"
#include "tests/support/child_process.h"
#include "tests/support/kit_layouts.h"

namespace layout_tools_test {

using testing_support::KitLibraryPath;

namespace {

namespace fs = std::filesystem;

// sway refuses to run as root: then it runs as nobody, in folders it owns.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Makes dir and everything under it owned by nobody so sway can write there; it stops quietly at
// the first failing chown, and an iteration error ends the walk.
void GiveToNobody(const std::string& dir) {
  if (chown(dir.c_str(), kNobody, kNoGroup) != 0) return;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // lchown changes a symbolic link itself and never the file it points to.
    if (lchown(it->path().c_str(), kNobody, kNoGroup) != 0) return;
  }
}

class SwaySession {
 public:
  // The runtime folder is made private with mode 0700, as the XDG runtime folder sway expects
  // should be.
  explicit SwaySession(const ScratchXkb& scratch)
      : runtime_(scratch.dir().Mkdir("run")), log_(scratch.dir().path() + "/sway.log") {
    chmod(runtime_.c_str(), 0700);
    // An empty configuration, so sway loads no user or system config.
    std::vector<std::string> argv{"sway", "-c", "/dev/null"};
    if (getuid() == 0) {
      GiveToNobody(scratch.dir().path());
      // When the test runs as root, setpriv runs sway as nobody and nogroup with no extra groups.
      argv.insert(argv.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    }
    // XKB_CONFIG_EXTRA_PATH points libxkbcommon at the scratch folder where install-xkb writes,
    // the wlroots variables start sway headless with no input devices and a software renderer, and
    // the display and socket variables are given std::nullopt.
    testing_support::ChildOptions options{
        .environment = {{"HOME", scratch.home()},
                        {"XDG_CONFIG_HOME", scratch.home() + "/.config"},
                        {"XKB_CONFIG_EXTRA_PATH", scratch.system()},
                        {"XDG_RUNTIME_DIR", runtime_},
                        {"WLR_BACKENDS", "headless"},
                        {"WLR_LIBINPUT_NO_DEVICES", "1"},
                        {"WLR_RENDERER", "pixman"},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"DISPLAY", std::nullopt},
                        {"SWAYSOCK", std::nullopt}},
        .stderr_path = log_};
    sway_ = std::make_unique<testing_support::ChildProcess>(argv, options);
    // Up once its socket is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls for up to 30 seconds for a file in the runtime folder whose name begins "sway-ipc.";
    // rfind with position 0 is a prefix test.
    while (socket_.empty() && std::chrono::steady_clock::now() < deadline) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(runtime_, ec)) {
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) {
          socket_ = entry.path().string();
        }
      }
      // The 50 ms wait is also the poll interval; if sway has already exited, waiting longer is
      // pointless.
      if (sway_->WaitForExit(std::chrono::milliseconds(50))) break;
    }
    // When no socket appeared, the error holds sway's whole log so the failing assertion shows
    // why.
    if (socket_.empty()) {
      std::ifstream in(log_);
      error_ = "sway did not start: " + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }

  const std::string& error() const { return error_; }

  // swaymsg with `command`: its exit status, its answer in *answer.
  int Command(const std::string& command, std::string* answer) const {
    // The command is put in single quotes in a shell line, so it must contain no single quote;
    // 2>&1 brings swaymsg's errors into the answer.
    const std::string shell = "SWAYSOCK='" + socket_ + "' swaymsg '" + command + "' 2>&1";
    FILE* pipe = popen(shell.c_str(), "r");
    if (pipe == nullptr) return -1;
    answer->clear();
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) *answer += buffer;
    const int status = pclose(pipe);
    // -1 stands for a popen failure or an exit that was not normal, such as a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string runtime_;
  std::string log_;
  std::string socket_;
  std::string error_;
  std::unique_ptr<testing_support::ChildProcess> sway_;
};

// The layout is installed before sway starts; each row then asks the running sway to compile a
// keymap with the given layouts.
TEST(XkbOnSway, TakesTheInstalledLayoutByNameAndNoLayoutThatIsNotThere) {
  ScratchXkb scratch;
  const StationResult installed = RunStation({"layout", "install-xkb", KitLibraryPath("romakeys")});
  ASSERT_EQ(installed.code, 0) << installed.err;
  const SwaySession sway(scratch);
  ASSERT_EQ(sway.error(), "");
  struct Row {
    const char* name;
    std::string layouts;
    bool compiles;
  } rows[] = {
      {"the system's", "us", true},
      {"the installed layout", "romakeys", true},
      {"after the system's", "us,romakeys", true},
      {"one that is not installed", "svenkeys", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string answer;
    const int status =
        sway.Command("input type:keyboard xkb_layout \"" + row.layouts + "\"", &answer);
    // Both the exit status and the JSON answer must agree with the row.
    EXPECT_EQ(status == 0, row.compiles) << answer;
    EXPECT_EQ(answer.find("\"success\": true") != std::string::npos, row.compiles) << answer;
    if (!row.compiles) {
      EXPECT_NE(answer.find("Failed to compile keymap"), std::string::npos) << answer;
    }
  }

  // The same running sway is asked again after uninstalling, so the keymap files are read at the
  // time of the command and the missing symbols file makes it fail.
  ASSERT_EQ(RunStation({"layout", "uninstall-xkb", "romakeys"}).code, 0);
  std::string answer;
  EXPECT_NE(sway.Command("input type:keyboard xkb_layout romakeys", &answer), 0) << answer;
  // The raw string matches sway's JSON answer, which escapes the quotes and the slash.
  EXPECT_NE(answer.find(R"(Couldn't find file \"symbols\/romakeys\")"), std::string::npos)
      << answer;
}

}  // namespace
}  // namespace layout_tools_test
