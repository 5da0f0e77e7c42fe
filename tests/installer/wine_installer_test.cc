// layinst.exe of each Windows kit under Wine, the real Windows API: run in
// its kit folder on an X display of the test's own, driven with xdotool,
// its windows read by window_probe.exe (a program of the kit's
// architecture), the registry read back with Wine's reg and the files in
// the prefix's system directory. Every test starts from the same registry:
// the Keyboard Layouts key of a new station (nt/seed/machine.reg) and a
// Preload key of 1 = 00000409. Screenshots go to ARTIFACT_DIR.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/layouts/hostile_dlls.h"
#include "tests/layouts/windows_kits.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine_prefix.h"
#include "tests/support/x_session.h"

namespace {

using layout_test::WindowsKit;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::WinePrefix;
using testing_support::WineRun;
using testing_support::XSession;

constexpr char kLayouts[] = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";
constexpr char kPreload[] = "HKCU\\Keyboard Layout\\Preload";

constexpr char kDialog[] = "Keyboards Installation";
constexpr char kSuccess[] = "Keyboard installation";
constexpr char kFailure[] = "Keyboard installation failed !!";
constexpr char kOverwrite[] = "WARNING  Keyboard already exists !";
constexpr char kApplicationName[] = "layinst";  // the caption of a box without one

// Control ids of a message box: its text, its Yes and No buttons.
constexpr int kMessageText = 0xFFFF, kYes = 6, kNo = 7;

constexpr std::chrono::seconds kWineTimeout(60);

// The lines of a Windows program's output, without their carriage returns.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A text as window_probe writes it: between double quotes, C escapes.
std::string Unquote(const std::string& quoted) {
  std::string text;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      text += quoted[i];
    } else if (quoted[++i] == 'n') {
      text += '\n';
    } else if (quoted[i] == 'x') {
      text += static_cast<char>(std::stoi(quoted.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      text += quoted[i];
    }
  }
  return text;
}

// One top-level window as window_probe shows it.
struct ProbedWindow {
  std::string owner;  // "" when it has none
  int left = 0, top = 0, right = 0, bottom = 0;
  int screen_width = 0, screen_height = 0;
  std::map<int, std::string> texts;  // control id to text
  std::vector<std::string> items;    // of the list box
  int selected = -2;
};

ProbedWindow ParseProbe(const std::string& output) {
  ProbedWindow window;
  for (const std::string& line : Lines(output)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "window") {
      const size_t owner = line.rfind(" owner ");
      const std::string name = line.substr(owner + 7);
      window.owner = name == "none" ? "" : Unquote(name);
    } else if (word == "frame") {
      words >> window.left >> window.top >> window.right >> window.bottom >> word >>
          window.screen_width >> window.screen_height;
    } else if (word == "control") {
      int id = 0;
      words >> id;
      window.texts[id] = Unquote(line.substr(line.find('"')));
    } else if (word == "item") {
      window.items.push_back(Unquote(line.substr(line.find('"'))));
    } else if (word == "selected") {
      words >> window.selected;
    }
  }
  return window;
}

class WineInstaller : public testing::TestWithParam<WindowsKit> {
 protected:
  void SetUp() override {
    if (!kit().built()) GTEST_SKIP() << "the " << kit().name << " kit is not built";
    if (const std::string missing = XSession::MissingTools(); !missing.empty()) {
      GTEST_SKIP() << missing << " not installed (scripts/install-deps installs it)";
    }
    std::string error;
    wine_ = WinePrefix::OfTestRun(&error);
    ASSERT_TRUE(wine_) << error;
    x_ = std::make_unique<XSession>();
    ASSERT_EQ(x_->error(), "");

    Reg({"delete", kLayouts, "/f"});  // fails when there is none
    ASSERT_EQ(Reg({"import", WinePrefix::WindowsPath(SEED_MACHINE_REG)}), "");
    Reg({"delete", kPreload, "/f"});
    Reg({"add", kPreload, "/v", "1", "/d", "00000409", "/f"});
    for (const std::string& dir : {SystemDirectory(), OtherSystemDirectory()}) {
      for (const char* dll : {"romakeys.dll", "svenkeys.dll", "ellkeys.dll", "vlamkeys.dll"}) {
        std::filesystem::remove(dir + "/" + dll);
      }
    }
  }

  void TearDown() override {
    if (layinst_ != nullptr && !layinst_->WaitForExit(std::chrono::milliseconds(0))) {
      layinst_->Stop();
    }
  }

  const WindowsKit& kit() const { return GetParam(); }

  // Where the kit's program writes, and where it does not: a 32-bit program
  // in a 64-bit Windows writes system32 into syswow64.
  std::string SystemDirectory() const {
    return wine_->prefix() + "/drive_c/windows/" +
           (kit().machine == 0x014C ? "syswow64" : "system32");
  }
  std::string OtherSystemDirectory() const {
    return wine_->prefix() + "/drive_c/windows/" +
           (kit().machine == 0x014C ? "system32" : "syswow64");
  }

  // Wine's reg with `arguments`: its output, or the failure with its errors.
  std::string Reg(const std::vector<std::string>& arguments) {
    const WineRun run = wine_->Run("reg", arguments, dir_.path(), kWineTimeout);
    if (run.exit_status != 0)
      return "reg failed (" + std::to_string(run.exit_status) + "): " + run.errors;
    return arguments[0] == "query" ? run.output : "";
  }

  // The values of `key` itself, name to data.
  std::map<std::string, std::string> Values(const std::string& key) {
    std::map<std::string, std::string> values;
    for (const std::string& line : Lines(Reg({"query", key}))) {
      if (!line.starts_with("    ")) continue;
      const size_t type = line.find("    REG_", 4);
      const size_t data = line.find("    ", type + 4);
      if (type == std::string::npos || data == std::string::npos) continue;
      values[line.substr(4, type - 4)] = line.substr(data + 4);
    }
    return values;
  }

  // The names of the subkeys of `key`: reg names the key, then each subkey.
  std::vector<std::string> Subkeys(const std::string& key) {
    std::vector<std::string> subkeys;
    bool key_named = false;
    for (const std::string& line : Lines(Reg({"query", key}))) {
      if (!line.starts_with("HKEY_")) continue;
      if (key_named) subkeys.push_back(line.substr(line.rfind('\\') + 1));
      key_named = true;
    }
    return subkeys;
  }

  // `key` and everything below it as Wine's reg exports it.
  std::string Export(const std::string& key) {
    const std::string file = dir_.path() + "/export.reg";
    std::filesystem::remove(file);
    const std::string failed = Reg({"export", key, WinePrefix::WindowsPath(file), "/y"});
    return failed.empty() ? testing_support::ReadWholeFile(file) : failed;
  }

  // Starts the kit's layinst.exe in `folder` and waits for its dialog, which
  // then has the focus; 0 when none came.
  unsigned long StartDialog(const std::string& folder) {
    layinst_ = wine_->Start(folder + "/layinst.exe", {}, folder, x_->display(),
                            dir_.path() + "/out.txt", dir_.path() + "/err.txt");
    const unsigned long dialog = x_->WaitForWindow(kDialog, std::chrono::seconds(60));
    if (dialog != 0) x_->Activate(dialog);
    return dialog;
  }

  ProbedWindow Probe(const std::string& title) {
    const WineRun run = wine_->Run(kit().program_dir + "/window_probe.exe", {title}, dir_.path(),
                                   kWineTimeout, x_->display());
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    return ParseProbe(run.output);
  }

  // Waits for the box `title`, reads it and keeps its picture.
  ProbedWindow MessageBox(const std::string& title, const std::string& picture) {
    const unsigned long box = x_->WaitForWindow(title, std::chrono::seconds(30));
    EXPECT_NE(box, 0u) << "no box \"" << title << "\"; windows: " << x_->VisibleWindows()
                       << dir_.Read("err.txt");
    if (box == 0) return {};
    x_->Activate(box);
    if (!picture.empty()) x_->Screenshot(box, Artifact(picture));
    return Probe(title);
  }

  // Answers the box `title` with `keys` and waits until it has gone.
  void Answer(const std::string& title, const std::string& keys) {
    x_->Keys(keys);
    EXPECT_TRUE(x_->WaitUntilNoWindow(title, std::chrono::seconds(30))) << title;
  }

  std::string Artifact(const std::string& name) const {
    return std::string(ARTIFACT_DIR) + "/wine-" + kit().name + "-" + name;
  }

  std::optional<WinePrefix> wine_;
  std::unique_ptr<XSession> x_;
  TempDir dir_;
  std::unique_ptr<ChildProcess> layinst_;
};

TEST_P(WineInstaller, InstallsRomanianAsksBeforeOverwritingAndEscapeEnds) {
  const unsigned long dialog = StartDialog(kit().dir);
  ASSERT_NE(dialog, 0u) << dir_.Read("err.txt");
  x_->Screenshot(dialog, Artifact("dialog.png"));

  // The sorted list with its first label selected, the system directory, the
  // dialog in the middle of the screen.
  const ProbedWindow shown = Probe(kDialog);
  EXPECT_THAT(shown.items, ElementsAre("Flemish (MV-A2 keyboard)", "Greek (MV-B7 keyboard)",
                                       "Romanian (MV-B7 keyboard)", "Swedish (MV-A2 keyboard)"));
  EXPECT_EQ(shown.selected, 0);
  EXPECT_EQ(shown.texts.at(1008), "C:\\windows\\system32");
  EXPECT_EQ(shown.owner, "");
  EXPECT_NEAR(shown.left + shown.right, shown.screen_width, 2);
  EXPECT_NEAR(shown.top + shown.bottom, shown.screen_height, 2);

  // Install has the focus: Shift+Tab reaches the list, Enter clicks Install.
  x_->Keys("shift+Tab Down Down Return");
  ProbedWindow box = MessageBox(kSuccess, "success.png");
  EXPECT_EQ(box.owner, kDialog);
  EXPECT_EQ(box.texts[kMessageText],
            "Keyboard \"Romanian (MV-B7 keyboard)\"  succesfully installed ");
  Answer(kSuccess, "Return");

  EXPECT_THAT(Values(kLayouts), ElementsAre(Pair("00010418", "romakeys.dll")));
  const std::map<std::string, std::string> registered =
      Values(kLayouts + std::string("\\00010418"));
  EXPECT_THAT(registered, UnorderedElementsAre(Pair("Layout File", "romakeys.dll"),
                                               Pair("Layout Text", "Romanian (MV-B7 keyboard)"),
                                               Pair("Layout Id", "18")));
  EXPECT_THAT(Values(kPreload), ElementsAre(Pair("1", "00000409"), Pair("2", "00010418")));
  const std::string library = testing_support::ReadWholeFile(kit().File("romakeys.dll"));
  EXPECT_EQ(testing_support::ReadWholeFile(SystemDirectory() + "/romakeys.dll"), library);
  EXPECT_FALSE(std::filesystem::exists(OtherSystemDirectory() + "/romakeys.dll"));

  // Again, with something else in the library's place: No leaves it there
  // and the registry as it was.
  std::ofstream(SystemDirectory() + "/romakeys.dll", std::ios::trunc) << "not the library";
  const std::string layouts = Export(kLayouts);
  const std::string preload = Export(kPreload);
  const std::vector<std::string> subkeys = Subkeys(kLayouts);
  x_->Activate(dialog);
  x_->Keys("Return");
  box = MessageBox(kOverwrite, "overwrite.png");
  EXPECT_EQ(box.owner, kDialog);
  EXPECT_EQ(box.texts[kMessageText],
            "\"Romanian (MV-B7 keyboard)\" is already installed \n Do you want to rewrite it ?");
  EXPECT_EQ(box.texts[kYes], "&Yes");
  EXPECT_EQ(box.texts[kNo], "&No");
  Answer(kOverwrite, "n");
  EXPECT_EQ(testing_support::ReadWholeFile(SystemDirectory() + "/romakeys.dll"), "not the library");
  EXPECT_EQ(Export(kLayouts), layouts);
  EXPECT_EQ(Export(kPreload), preload);

  // Yes: the library again, under the same key with the same Layout Id.
  x_->Activate(dialog);
  x_->Keys("Return");
  MessageBox(kOverwrite, "");
  Answer(kOverwrite, "y");
  box = MessageBox(kSuccess, "");
  EXPECT_EQ(box.texts[kMessageText],
            "Keyboard \"Romanian (MV-B7 keyboard)\"  succesfully installed ");
  Answer(kSuccess, "Return");
  EXPECT_EQ(testing_support::ReadWholeFile(SystemDirectory() + "/romakeys.dll"), library);
  EXPECT_EQ(Subkeys(kLayouts), subkeys);
  EXPECT_EQ(Values(kLayouts + std::string("\\00010418")), registered);
  EXPECT_EQ(Export(kPreload), preload);

  // Escape ends the program.
  x_->Activate(dialog);
  x_->Keys("Escape");
  EXPECT_EQ(layinst_->WaitForExit(std::chrono::seconds(20)), 0) << dir_.Read("err.txt");
  EXPECT_EQ(dir_.Read("out.txt"), "");
}

TEST_P(WineInstaller, RefusesAKeyboardLayoutsKeyOfTwoValues) {
  Reg({"add", kLayouts, "/v", "00010418", "/d", "romakeys.dll", "/f"});
  Reg({"add", kLayouts, "/v", "00000409", "/d", "uskeys.dll", "/f"});
  const std::string layouts = Export(kLayouts);
  const unsigned long dialog = StartDialog(kit().dir);
  ASSERT_NE(dialog, 0u) << dir_.Read("err.txt");

  // Greek, the second label.
  x_->Keys("shift+Tab Home Down Return");
  ProbedWindow box = MessageBox(kApplicationName, "refusal.png");
  EXPECT_EQ(box.owner, kDialog);
  EXPECT_EQ(box.texts[kMessageText],
            "HKLM\\CurrentControlSet\\Control\\Keyboard Layouts has more than one value "
            "installation cannot safely proceed!");
  Answer(kApplicationName, "Return");
  box = MessageBox(kFailure, "failure.png");
  EXPECT_EQ(box.owner, kDialog);
  EXPECT_EQ(box.texts[kMessageText],
            "The keyboard \"Greek (MV-B7 keyboard)\" is NOT correctly installed !");
  Answer(kFailure, "Return");

  // Nothing under the Keyboard Layouts key changed. The library was copied
  // and the layout preloaded before the refusal: the seed holds Greek
  // variants 0 to 5, so the new one is 6.
  EXPECT_EQ(Export(kLayouts), layouts);
  EXPECT_THAT(Values(kPreload), ElementsAre(Pair("1", "00000409"), Pair("2", "00060408")));
  EXPECT_EQ(testing_support::ReadWholeFile(SystemDirectory() + "/ellkeys.dll"),
            testing_support::ReadWholeFile(kit().File("ellkeys.dll")));

  x_->Activate(dialog);
  x_->Keys("Escape");
  EXPECT_EQ(layinst_->WaitForExit(std::chrono::seconds(20)), 0) << dir_.Read("err.txt");
}

TEST_P(WineInstaller, RegistersNothingForALibraryOfRandomBytes) {
  // A kit whose one keyboard has a library of random bytes.
  const std::string kit_dir = dir_.Mkdir("kit");
  std::filesystem::copy_file(kit().File("layinst.exe"), kit_dir + "/layinst.exe");
  dir_.Write("kit/keyboard.ini",
             "[OptionsTextENG]\n0425=\"Estonian (random bytes)\"\n\n[Options]\n0425=estkeys.dll\n");
  for (const layout_test::HostileDll& dll : layout_test::HostileDlls()) {
    if (std::string(dll.name) == "random bytes") {
      const layout_test::Bytes bytes = dll.file();
      dir_.Write("kit/estkeys.dll", std::string(bytes.begin(), bytes.end()));
    }
  }
  ASSERT_TRUE(std::filesystem::exists(kit_dir + "/estkeys.dll"));
  const std::string layouts = Export(kLayouts);
  const std::string preload = Export(kPreload);

  const unsigned long dialog = StartDialog(kit_dir);
  ASSERT_NE(dialog, 0u) << dir_.Read("err.txt");
  x_->Keys("Return");
  ProbedWindow box = MessageBox(kFailure, "random-bytes.png");
  EXPECT_EQ(box.owner, kDialog);
  EXPECT_EQ(box.texts[kMessageText],
            "The keyboard \"Estonian (random bytes)\" is NOT correctly installed !");
  Answer(kFailure, "Return");
  // The only box: the library was refused as a file, before it was copied.
  EXPECT_EQ(x_->VisibleWindows(), std::string(kDialog) + "\n");

  EXPECT_EQ(Export(kLayouts), layouts);
  EXPECT_EQ(Export(kPreload), preload);
  EXPECT_FALSE(std::filesystem::exists(SystemDirectory() + "/estkeys.dll"));

  x_->Activate(dialog);
  x_->Keys("Escape");
  EXPECT_EQ(layinst_->WaitForExit(std::chrono::seconds(20)), 0) << dir_.Read("err.txt");
}

INSTANTIATE_TEST_SUITE_P(Kits, WineInstaller, testing::ValuesIn(layout_test::WindowsKits()),
                         [](const auto& info) { return info.param.name; });

// The check layinst.exe makes of a copied library, in a Windows program of
// the kit's architecture (layout_library_check.exe) over files: the hostile
// files of the check's own tests that are meant for the kit's machine, each
// with its verdict, the kit's own DLLs, and a file that is not there.
class WineLibraryCheck : public testing::TestWithParam<WindowsKit> {};

TEST_P(WineLibraryCheck, ReadsEachFileAndGivesItsVerdict) {
  const WindowsKit& kit = GetParam();
  if (!kit.built()) GTEST_SKIP() << "the " << kit.name << " kit is not built";
  std::string error;
  const std::optional<WinePrefix> wine = WinePrefix::OfTestRun(&error);
  ASSERT_TRUE(wine) << error;

  const TempDir dir;
  std::vector<std::string> names, paths, expected;
  for (const layout_test::HostileDll& dll : layout_test::HostileDlls()) {
    if (dll.machine != kit.machine) continue;
    const layout_test::Bytes bytes = dll.file();
    names.push_back(dll.name);
    paths.push_back(WinePrefix::WindowsPath(
        dir.Write(std::to_string(paths.size()) + ".dll", std::string(bytes.begin(), bytes.end()))));
    expected.push_back(*dll.error == '\0' ? "agreed pass"
                                          : std::string("agreed fail: ") + dll.error);
  }
  for (const char* layout : {"romakeys", "svenkeys", "ellkeys", "vlamkeys"}) {
    names.push_back(std::string("the kit's ") + layout + ".dll");
    paths.push_back(WinePrefix::WindowsPath(kit.File(std::string(layout) + ".dll")));
    expected.push_back("agreed pass");
  }
  names.push_back("a file that is not there");
  paths.push_back(WinePrefix::WindowsPath(dir.path() + "/missing.dll"));
  expected.push_back("agreed fail: the file cannot be opened (system error 2)");

  const WineRun run =
      wine->Run(kit.program_dir + "/layout_library_check.exe", paths, dir.path(), kWineTimeout);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::vector<std::string> verdicts = Lines(run.output);
  ASSERT_EQ(verdicts.size(), expected.size()) << run.output;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(verdicts[i], expected[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Kits, WineLibraryCheck, testing::ValuesIn(layout_test::WindowsKits()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
