// layinst end to end: the real program in a terminal on a station of its
// own, checked afterwards with the station tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::Quote;
using testing_support::Shell;

const std::string kKit = KIT_DIRECTORY;
const std::string kLayout = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";

// The screen's lines as characters, so that columns count characters.
std::vector<std::u32string> Lines(const std::string& screen) {
  std::vector<std::u32string> lines(1);
  for (size_t at = 0; at < screen.size();) {
    const unsigned char lead = static_cast<unsigned char>(screen[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t ch = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length && at + i < screen.size(); ++i) {
      ch = ch << 6 | (static_cast<unsigned char>(screen[at + i]) & 0x3F);
    }
    at += length;
    if (ch == U'\n') {
      lines.emplace_back();
    } else {
      lines.back() += ch;
    }
  }
  return lines;
}

// Where a frame is broken: the frame whose top line holds `caption` must have
// its corners and, on every line between, its edges where the top line has
// its corners. Empty when it is whole.
std::string BrokenFrame(const std::string& screen, const std::string& caption) {
  const std::vector<std::u32string> lines = Lines(screen);
  const std::vector<std::u32string> wanted = Lines(caption);
  for (size_t top = 0; top < lines.size(); ++top) {
    const size_t title = lines[top].find(wanted[0]);
    if (title == std::u32string::npos) continue;
    const size_t left = lines[top].rfind(U'┌', title);
    const size_t right = lines[top].find(U'┐', title);
    if (left == std::u32string::npos || right == std::u32string::npos) return "no corners";
    for (size_t row = top + 1; row < lines.size(); ++row) {
      const std::u32string& line = lines[row];
      if (line.size() <= right) return "line " + std::to_string(row) + " is cut short";
      if (line[left] == U'└' && line[right] == U'┘') return "";
      if (line[left] != U'│' || line[right] != U'│') {
        return "line " + std::to_string(row) + " has no edge at a column of the corners";
      }
    }
    return "no bottom";
  }
  return "no frame with \"" + caption + "\"";
}

class LayinstTest : public testing::Test {
 protected:
  std::string Station(const std::string& arguments) {
    return Shell("STATION_ROOT=" + Quote(root_) + " " + Quote(kKit + "/station") + " " + arguments +
                 " 2>&1");
  }
  std::string Command(const std::string& prefix = "") {
    return prefix + " env STATION_ROOT=" + Quote(root_) + " ./layinst";
  }

  testing_support::TempDir dir_;
  std::string root_ = dir_.path() + "/station";
};

TEST_F(LayinstTest, InstallsAKeyboardAndInstallsItAgain) {
  testing_support::TmuxPane pane(Command(), kKit, 100, 32);
  ASSERT_SHOWS(pane, {"Keyboards Installation", "List of langages", "Flemish (MV-A2 keyboard)",
                      "Greek (MV-B7 keyboard)", "Romanian (MV-B7 keyboard)",
                      "Swedish (MV-A2 keyboard)", "Directory[" + root_.substr(0, 10)});

  // The first keyboard of the sorted list is selected: Enter installs it.
  pane.Keys("Enter");
  ASSERT_SHOWS(pane, {"Keyboard installation",
                      "Keyboard \"Flemish (MV-A2 keyboard)\"  succesfully installed"});
  pane.Keys("Enter");
  EXPECT_GONE(pane, "Keyboard installation ");

  EXPECT_TRUE(std::filesystem::exists(root_ + "/system32/vlamkeys.so"));
  const std::string layouts = Station("reg export " + Quote(kLayout));
  EXPECT_THAT(layouts, HasSubstr("\"00010813\"=hex(1):"));
  EXPECT_THAT(layouts, HasSubstr("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\"
                                 "Keyboard Layouts\\00010813]"));
  EXPECT_THAT(Station("reg query " + Quote(kLayout + "\\00010813")),
              HasSubstr("Layout Text    REG_SZ    Flemish (MV-A2 keyboard)"));
  EXPECT_THAT(Station("reg query 'HKCU\\Keyboard Layout\\Preload'"),
              HasSubstr("2    REG_SZ    00010813"));
  EXPECT_THAT(Station("keyboard"), HasSubstr("* 00010813"));
  EXPECT_EQ(Station("type VK_OEM_6 E Q"),
            "\xC3\xAA"
            "a\n")
      << "ê then a, typed with the layout";

  // Again: No changes nothing, Yes reuses the registration.
  pane.Keys("Enter");
  ASSERT_SHOWS(pane, {"WARNING  Keyboard already exists !", "is already installed",
                      "Do you want to rewrite it ?", "[ Yes ]"});
  pane.Keys("n");
  EXPECT_GONE(pane, "WARNING");
  EXPECT_EQ(Station("reg export " + Quote(kLayout)), layouts);

  pane.Keys("Enter");
  ASSERT_SHOWS(pane, "WARNING  Keyboard already exists !");
  pane.Keys("y");
  ASSERT_SHOWS(pane, "succesfully installed");
  pane.Keys("Enter");
  EXPECT_GONE(pane, "succesfully");
  EXPECT_EQ(Station("reg export " + Quote(kLayout)), layouts) << "the same key and Layout Id";

  pane.Keys("Escape");
  EXPECT_SHOWS(pane, {"EXIT=0", "TTY-RESTORED"});
  EXPECT_EQ(pane.Output(), "");
}

// The desktop module is opened only when a display is there: in a terminal
// no library of GTK or wxWidgets comes into the process.
TEST_F(LayinstTest, ATerminalRunMapsNoDesktopLibrary) {
  const std::string pid_file = dir_.path() + "/pid";
  testing_support::TmuxPane pane(
      "sh -c " + Quote("echo $$ > " + Quote(pid_file) + "; exec" + Command()), kKit);
  ASSERT_SHOWS(pane, "Keyboards Installation");
  const std::string maps = testing_support::ReadWholeFile(
      "/proc/" + std::to_string(std::stoi(dir_.Read("pid"))) + "/maps");
  ASSERT_THAT(maps, HasSubstr("libncursesw")) << "the maps of the running layinst";
  for (const char* library : {"libgtk", "libgdk", "libwx_", "layinst-desktop"}) {
    EXPECT_THAT(maps, Not(HasSubstr(library)));
  }
  pane.Keys("Escape");
  EXPECT_SHOWS(pane, "EXIT=0");
}

// A catalogue label with backspaces and a tab is shown written out, in the
// list and in the message box, and every frame stays whole.
TEST_F(LayinstTest, ALabelWithBackspacesAndTabsLeavesTheFramesWhole) {
  const std::string kit = dir_.Mkdir("kit");
  std::filesystem::copy_file(kKit + "/romakeys.so", kit + "/romakeys.so");
  dir_.Write("kit/keyboard.ini",
             "[OptionsTextENG]\n"
             "0418=\"Evil\b\b\b\b\b\b\b\b\b\b\tKeyboard\"\n"
             "0408=\"Greek (MV-B7 keyboard)\"\n"
             "[Options]\n"
             "0418=romakeys.so\n"
             "0408=ellkeys.so\n");
  testing_support::TmuxPane pane(
      "env STATION_ROOT=" + Quote(root_) + " " + Quote(kKit + "/layinst"), kit, 100, 32);
  const std::string shown = "Evil^H^H^H^H^H^H^H^H^H^H^IKey";  // as much as the list shows
  ASSERT_SHOWS(pane, {"Keyboards Installation", shown, "Greek (MV-B7 keyboard)"});
  EXPECT_EQ(BrokenFrame(pane.screen(), "Keyboards Installation"), "") << pane.screen();
  EXPECT_EQ(BrokenFrame(pane.screen(), "List of langages"), "") << pane.screen();
  // The list's own frame: the hostile item's line has its edges where the
  // next item's line has them.
  const std::vector<std::u32string> lines = Lines(pane.screen());
  for (size_t row = 0; row + 1 < lines.size(); ++row) {
    if (lines[row].find(U"Evil^H") == std::u32string::npos) continue;
    std::vector<size_t> edges, next_edges;
    for (size_t i = 0; i < lines[row].size(); ++i) {
      if (lines[row][i] == U'│') edges.push_back(i);
    }
    for (size_t i = 0; i < lines[row + 1].size(); ++i) {
      if (lines[row + 1][i] == U'│') next_edges.push_back(i);
    }
    EXPECT_EQ(edges, next_edges) << pane.screen();
  }

  pane.Keys("Enter");  // the hostile label is the first of the list
  ASSERT_SHOWS(pane, {"Keyboard installation", "succesfully"});
  EXPECT_THAT(pane.screen(), HasSubstr("Evil^H^H^H^H"));
  EXPECT_EQ(BrokenFrame(pane.screen(), "Keyboard installation"), "") << pane.screen();
  pane.Keys("Enter");
  EXPECT_GONE(pane, "succesfully");
  pane.Keys("Escape");
  EXPECT_SHOWS(pane, {"EXIT=0", "TTY-RESTORED"});
}

TEST_F(LayinstTest, AnAccountThatMayNotWriteTheMachineHiveIsNoAdministrator) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a station root owns";
  ASSERT_THAT(Station("init"), HasSubstr("Provisioned"));
  // The kit must be readable for nobody: the test's directory is private.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  testing_support::TmuxPane pane(Command("setpriv --reuid=nobody --regid=nogroup --clear-groups"),
                                 kKit);
  ASSERT_SHOWS(pane, {"MV-Bx Installation", "You need Administrator Privileges"});
  EXPECT_THAT(pane.screen(), Not(HasSubstr("Keyboards Installation")));
  pane.Keys("Enter");
  EXPECT_SHOWS(pane, {"EXIT=1", "TTY-RESTORED"});
  EXPECT_THAT(pane.Output(), testing::MatchesRegex("\n.*checkprivs\\.cc: Error 1300 from "
                                                   "AdjustTokenPrivileges on line [0-9]+"));
}

}  // namespace
