// The install command and procedure: whole conversations with the user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/cwinapp.h"
#include "installer/dialog/resource.h"
#include "installer/platform/install_mutex.h"
#include "tests/installer/installer_fixture.h"
#include "tests/support/temp_dir.h"

namespace installer_test {
namespace {

using BoxList = std::vector<framework::BoxRecord>;

// Three entries. Greek (0408, ellkeys.so) is what a bare Install click installs in these tests, as
// FirstLabelInstallsAtOnce shows.
constexpr char kCatalogue[] =
    "[OptionsTextENG]\n0408=\"Greek\"\n0418=\"Romanian\"\n041d=\"Swedish\"\n[Options]\n"
    "0408=ellkeys.so\n0418=romakeys.so\n041d=svenkeys.so\n";

class InstallCommandTest : public InstallerTest {
 protected:
  // Runs for every test, so tests that rewrite keyboard.ini or a kit library start from these
  // files.
  InstallCommandTest() {
    dir_.Write("kit/keyboard.ini", kCatalogue);
    for (const char* file : {"ellkeys.so", "romakeys.so", "svenkeys.so"}) {
      dir_.Write(std::string("kit/") + file, KitLibrary(file));
    }
  }

  // Opens the dialog, runs `script` (then Escape), returns the boxes shown.
  BoxList Run(const std::function<void(framework::ScriptedUi&)>& script) {
    // Dropping the dialog makes DoModal build a new one, which reads the catalogue and directory
    // afresh.
    dialog_.reset();
    ui_.ClearBoxes();
    // The script only queues steps; they run inside DoModal's loop, and the Escape queued last
    // closes the dialog.
    script(ui_);
    ui_.Escape();
    dialog().DoModal();
    return ui_.boxes();
  }

  // The numbers are message-box flags: 64 is the information icon, 48 the exclamation icon, and 36
  // the question icon with Yes/No. Texts must match the installer's exactly, spaces included.
  framework::BoxRecord Success(const std::string& label) {
    return {owner(), "Keyboard \"" + label + "\"  succesfully installed ", "Keyboard installation",
            64};
  }
  framework::BoxRecord Failure(const std::string& label) {
    return {owner(), "The keyboard \"" + label + "\" is NOT correctly installed !",
            "Keyboard installation failed !!", 48};
  }
  framework::BoxRecord Question(const std::string& label) {
    return {owner(), "\"" + label + "\" is already installed \n Do you want to rewrite it ?",
            "WARNING  Keyboard already exists !", 36};
  }
  std::string Installed(const char* file) {
    return dir_.Read(std::string("station/system32/") + file);
  }
  // Renders a layout key's values as "name=data;" in stored order, for example "Layout
  // File=ellkeys.so;Layout Text=Greek;Layout Id=0;", or "none" when the key is absent.
  std::string Layout(const char* key) {
    auto values = Get(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\" + key);
    if (!values) return "none";
    std::string text;
    for (const auto& [name, data] : *values) text += name + "=" + data + ";";
    return text;
  }

  // Changes Preload "1" behind the open dialog's back: only the rewrite at the
  // end of the command brings back the layout the dialog found there.
  void ChangePreloadOne() { Put(HKEY_CURRENT_USER, kPreloadKey, {{"1", "0000041d"}}); }
  // Takes the first value of the Preload key, which these tests expect to be "1"; the key must
  // exist.
  Value PreloadOne() { return Get(HKEY_CURRENT_USER, kPreloadKey)->front(); }

  // Captures the dialog's window for the expected boxes.
  std::function<void(framework::ScriptedUi&)> Click(
      std::function<void(framework::ScriptedUi&)> before = {}) {
    // The first step records the dialog's window in owner_, so expected boxes built afterwards
    // name it as their owner. Optional extra steps run next, then the Install click.
    return [this, before](framework::ScriptedUi& ui) {
      ui.Do([this](HWND window) { owner_ = window; });
      if (before) before(ui);
      ui.Click(IDC_INSTALL);
    };
  }
};

// A fresh install shows one box and copies the file. It writes the layout key with Id 0, adds a
// value naming the file under Keyboard Layouts, and appends Preload "2".
TEST_F(InstallCommandTest, FirstLabelInstallsAtOnce) {
  const BoxList boxes = Run(Click());
  EXPECT_EQ(boxes, BoxList{Success("Greek")});
  EXPECT_EQ(Installed("ellkeys.so"), KitLibrary("ellkeys.so"));
  EXPECT_EQ(Layout("00000408"), "Layout File=ellkeys.so;Layout Text=Greek;Layout Id=0;");
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kLayoutsKey), (Values{{"00000408", "ellkeys.so"}}));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kPreloadKey), (Values{{"1", "00000409"}, {"2", "00000408"}}));
  // One load, with the flags value 29; the mutex test below also treats 29 as the mark of an
  // activation.
  EXPECT_EQ(keyboard_.loads, (std::vector<std::pair<std::string, UINT>>{{"00000408", 29}}));
  // The wait cursor goes on once and off once around the install.
  EXPECT_EQ(ui_.wait_cursor_changes(), (std::vector<bool>{true, false}));
}

TEST_F(InstallCommandTest, EnterInstallsTheSelectedKeyboard) {
  const BoxList boxes = Run([this](framework::ScriptedUi& ui) {
    ui.Do([this](HWND window) { owner_ = window; }).Select(IDC_KEYBOARD_LIST, "Swedish").Enter();
  });
  EXPECT_EQ(boxes, BoxList{Success("Swedish")});
  EXPECT_EQ(Layout("0000041d"), "Layout File=svenkeys.so;Layout Text=Swedish;Layout Id=0;");
}

// With an empty catalogue the list is empty, so Install only asks for a selection. No wait cursor
// shows, because no install started.
TEST_F(InstallCommandTest, EmptyCatalogueAsksForASelection) {
  dir_.Write("kit/keyboard.ini", "");
  const BoxList boxes = Run(Click());
  EXPECT_EQ(boxes, (BoxList{{owner(), "Please select a Keyboard", "Information", 0x30}}));
  EXPECT_TRUE(ui_.wait_cursor_changes().empty());
}

// The label is added to the list after the dialog opened, so the catalogue has no entry for it.
TEST_F(InstallCommandTest, LabelMissingFromTheMapIsNotAvailable) {
  const BoxList boxes = Run(Click([this](framework::ScriptedUi& ui) {
    ui.Do([this](HWND) {
        dialog().m_listKeyboards.AddString("Klingon");
      }).Select(IDC_KEYBOARD_LIST, "Klingon");
  }));
  EXPECT_EQ(boxes, (BoxList{{owner(), "Keyboard Not Availaible", "Error", 0x30}}));
}

TEST_F(InstallCommandTest, OverwriteQuestion) {
  struct Row {
    const char* name;
    int answer;
    bool replaced;
    bool registered;
  } rows[] = {{"Yes replaces and installs", IDYES, true, true},
              {"No changes nothing", IDNO, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Puts an "old" file in place so the overwrite question comes up, and deletes the layout key
    // so any new registration shows.
    dir_.Write("station/system32/ellkeys.so", "old");
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\00000408");
    keyboard_.loads.clear();
    // Queues the reply the next question box receives.
    ui_.Answer(row.answer);
    const BoxList boxes = Run(Click());
    EXPECT_EQ(boxes, row.replaced ? (BoxList{Question("Greek"), Success("Greek")})
                                  : BoxList{Question("Greek")});
    EXPECT_EQ(Installed("ellkeys.so"), row.replaced ? KitLibrary("ellkeys.so") : "old");
    EXPECT_EQ(Layout("00000408") != "none", row.registered);
    EXPECT_EQ(keyboard_.loads.size(), row.registered ? 1u : 0u);
    // The rewrite of Preload "1" runs either way.
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kPreloadKey)->front(), (Value{"1", "00000409"}));
  }
}

TEST_F(InstallCommandTest, InstallingTwiceReusesTheRegistration) {
  // Replies are taken in order: OK to the first success box, Yes to the question, OK to the second
  // success box.
  ui_.Answer(IDOK).Answer(IDYES).Answer(IDOK);
  const BoxList boxes = Run(Click([this](framework::ScriptedUi& ui) {
    // Preload "1" is changed before each click; the check between the two clicks proves the first
    // command rewrote it.
    ui.Do([this](HWND) { ChangePreloadOne(); }).Click(IDC_INSTALL).Do([this](HWND) {
      EXPECT_EQ(PreloadOne(), (Value{"1", "00000409"})) << "rewritten after the first";
      ChangePreloadOne();
    });
  }));
  EXPECT_EQ(boxes, (BoxList{Success("Greek"), Question("Greek"), Success("Greek")}));
  // The second install reuses subkey 00000408 rather than making another, and Preload still holds
  // two entries.
  EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, kLayoutsKey), std::vector<std::string>{"00000408"});
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kPreloadKey), (Values{{"1", "00000409"}, {"2", "00000408"}}));
}

// Whatever the install procedure did, the command ends by writing Preload
// "1" back as the dialog found it.
TEST_F(InstallCommandTest, EveryInstallEndsByRewritingPreloadOne) {
  struct Row {
    const char* name;
    bool in_place;          // the library is in the destination already
    int answer;             // to the overwrite question
    std::string directory;  // typed into the field; empty: as it is
    // A function rather than a list, because Success and friends need owner(), which is set only
    // once Click's first step has run.
    std::function<BoxList()> boxes;
  } rows[] = {
      {"installed", false, 0, "", [this] { return BoxList{Success("Greek")}; }},
      {"the overwrite declined", true, IDNO, "", [this] { return BoxList{Question("Greek")}; }},
      {"the overwrite accepted", true, IDYES, "",
       [this] {
         return BoxList{Question("Greek"), Success("Greek")};
       }},
      {"failed", false, 0, "/nonexistent/dir", [this] { return BoxList{Failure("Greek")}; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row resets the library and the layout key, so rows do not see each other's results.
    std::filesystem::remove(dir_.path() + "/station/system32/ellkeys.so");
    if (row.in_place) dir_.Write("station/system32/ellkeys.so", KitLibrary("ellkeys.so"));
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\00000408");
    // A reply is queued only for rows that expect the question; otherwise it would be left over
    // for the next row.
    if (row.answer != 0) ui_.Answer(row.answer);
    const BoxList boxes = Run(Click([&](framework::ScriptedUi& ui) {
      ui.Do([this](HWND) { ChangePreloadOne(); });
      if (!row.directory.empty()) ui.SetText(IDC_DIRECTORY, row.directory);
    }));
    EXPECT_EQ(boxes, row.boxes());
    EXPECT_EQ(PreloadOne(), (Value{"1", "00000409"}));
  }
}

// A registration that fails shows its own box, then the failure message,
// and nothing is activated; the library stays copied.
TEST_F(InstallCommandTest, ARegistrationThatFailsActivatesNothing) {
  const std::string layouts = std::string("HKLM\\") + kLayoutsKey;
  struct Row {
    const char* name;
    std::function<void()> arrange;  // in the open dialog, before the click
    std::function<framework::BoxRecord()> box;
  } rows[] = {
      {"the first open of the Preload key after the dialog's own",
       [&] {
         // Armed from inside the open dialog, after the dialog's own open of Preload, so it hits
         // the install's first open.
         registry_.Fail(
             {.call = "RegOpenKeyExA", .key = std::string("HKCU\\") + kPreloadKey, .occurrence = 1},
             ERROR_ACCESS_DENIED);
       },
       [&] { return SystemErrorBox(ERROR_ACCESS_DENIED, 48); }},
      {"the write of the layout's Layout Text",
       [&] {
         registry_.Fail(
             {.call = "RegSetValueExA", .key = layouts + "\\00000408", .value = "Layout Text"},
             ERROR_DISK_FULL);
       },
       [&] { return SystemErrorBox(ERROR_DISK_FULL, 64); }},
      {"more than one value under the Keyboard Layouts key",
       [&] {
         // Two values under Keyboard Layouts make the installer refuse, with a box whose caption
         // is the app name and whose flags are 0.
         Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {{"a", "1"}, {"b", "2"}});
       },
       [&] {
         return framework::BoxRecord{owner(),
                                     "HKLM\\CurrentControlSet\\Control\\Keyboard Layouts has "
                                     "more than one value installation cannot safely proceed!",
                                     AfxGetAppName(), 0};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir_.path() + "/station/system32/ellkeys.so");
    // Keyboard Layouts is recreated empty on every row, so the values from the third row do not
    // leak into the next.
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, kLayoutsKey);
    Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {});
    keyboard_.loads.clear();
    const BoxList boxes =
        Run(Click([&](framework::ScriptedUi& ui) { ui.Do([&](HWND) { row.arrange(); }); }));
    // Cleared after the run, so a fault the run did not reach cannot fire in the next row.
    registry_.ClearFaults();
    EXPECT_EQ(boxes, (BoxList{row.box(), Failure("Greek")}));
    EXPECT_TRUE(keyboard_.loads.empty()) << "activated";
    EXPECT_EQ(Installed("ellkeys.so"), KitLibrary("ellkeys.so"));
  }
}

TEST_F(InstallCommandTest, FailuresStillCopyAndEndInTheFailureMessage) {
  struct Row {
    const char* name;
    std::string catalogue;
    std::string directory;  // typed into the field; empty: as it is
    const char* copied;     // file expected in system32 afterwards, or null
  } rows[] = {
      {"text missing at install time", "[OptionsTextENG]\n[Options]\n0408=ellkeys.so\n", "",
       "ellkeys.so"},
      {"the label error is the not-found marker",
       "[OptionsTextENG]\n0408=\"error\"\n[Options]\n0408=ellkeys.so\n", "", "ellkeys.so"},
      {"no [Options] entry: a file named error, which is not there",
       "[OptionsTextENG]\n0408=\"Greek\"\n[Options]\n", "", nullptr},
      {"a destination that does not exist", kCatalogue, "/nonexistent/dir", nullptr},
      {"a file name with a directory part",
       "[OptionsTextENG]\n0408=\"Greek\"\n[Options]\n0408=..\\ellkeys.so\n", "", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // system32 is emptied and recreated, so the copied check sees only this row's file.
    std::filesystem::remove_all(dir_.path() + "/station/system32");
    dir_.Mkdir("station/system32");
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, kLayoutsKey);
    Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {});
    // The listing read the good catalogue when the dialog opened; the
    // install reads the changed one.
    const std::string catalogue = row.catalogue;
    const BoxList boxes = Run(Click([&](framework::ScriptedUi& ui) {
      // Written inside the open dialog, after it listed the good catalogue. Greek is still
      // offered, while the install reads the changed file.
      ui.Do([&](HWND) { dir_.Write("kit/keyboard.ini", catalogue); });
      if (!row.directory.empty()) ui.SetText(IDC_DIRECTORY, row.directory);
    }));
    EXPECT_EQ(boxes, BoxList{Failure("Greek")});
    EXPECT_TRUE(Subkeys(HKEY_LOCAL_MACHINE, kLayoutsKey).empty());
    if (row.copied) {
      EXPECT_EQ(Installed(row.copied), KitLibrary(row.copied));
    }
    // Restores the good catalogue before the next row opens the dialog.
    dir_.Write("kit/keyboard.ini", kCatalogue);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/station/ellkeys.so"))
      << "a file name with a directory part wrote outside the destination";
}

TEST_F(InstallCommandTest, ADirectoryInTheWayIsAskedAboutAndFailsToCopy) {
  // A directory named like the library counts as already present, so the question comes; after
  // Yes, the copy fails.
  dir_.Mkdir("station/system32/ellkeys.so");
  ui_.Answer(IDYES);
  const BoxList boxes = Run(Click());
  EXPECT_EQ(boxes, (BoxList{Question("Greek"), Failure("Greek")}));
}

// The destination is joined to the file name with a backslash, verbatim. "other\" gives
// "other\\ellkeys.so", and an empty field gives "\ellkeys.so".
TEST_F(InstallCommandTest, TheDestinationIsTakenAsTyped) {
  struct Row {
    const char* name;
    std::string typed;
    std::string target;
  } rows[] = {
      {"trailing separator gets a second one", dir_.path() + "/other\\",
       dir_.path() + "/other\\\\ellkeys.so"},
      {"an emptied field", "", "\\ellkeys.so"},
  };
  dir_.Mkdir("other");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The fake files_ records each copy as a source and target pair; it is cleared per row so
    // exactly one copy is expected.
    files_.copies.clear();
    Run(Click([&](framework::ScriptedUi& ui) { ui.SetText(IDC_DIRECTORY, row.typed); }));
    ASSERT_EQ(files_.copies.size(), 1u);
    EXPECT_EQ(files_.copies[0].second, row.target);
    // The source is built the same way: the kit folder, a backslash, then the file name.
    EXPECT_EQ(files_.copies[0].first, dir_.path() + "/kit\\ellkeys.so");
  }
}

TEST_F(InstallCommandTest, AllocationFailureReleasesByTheCatalogueKey) {
  keyboard_.active = "0408";  // the catalogue key: released only if it were a layout name
  // Denying full access to Keyboard Layouts makes the install's open fail, which brings the
  // RegOpenKeyEx box and then the failure box.
  nt::FaultyRegistry faulty(*store_);
  faulty.DenyFullAccess("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts");
  nt::ScopedServices scope(nt::Services{.registry = &faulty});
  const BoxList boxes = Run(Click());
  EXPECT_EQ(boxes,
            (BoxList{{owner(), "RegOpenKeyEx Error",
                      "RegOpenKeyEx on HKLM\\CurrentControlSet\\Control\\Keyboard Layouts", 48},
                     Failure("Greek")}));
  EXPECT_EQ(Installed("ellkeys.so"), KitLibrary("ellkeys.so"));
  ASSERT_FALSE(keyboard_.loads.empty()) << "release loads Preload 1 for the matching name";
  // The failure path still loads something: the first load is Preload "1", 00000409, with flags 5,
  // while the active layout is the catalogue key.
  EXPECT_EQ(keyboard_.loads[0], (std::pair<std::string, UINT>{"00000409", 5}));
}

TEST_F(InstallCommandTest, ReinstallOfTheActiveLayoutStepsOffItFirst) {
  Run(Click());
  // Marks the just-installed layout active; the second install must load Preload "1" with flags 5
  // before activating 00000408 with 29.
  keyboard_.active = "00000408";
  keyboard_.loads.clear();
  ui_.Answer(IDYES);
  Run(Click());
  EXPECT_EQ(keyboard_.loads,
            (std::vector<std::pair<std::string, UINT>>{{"00000409", 5}, {"00000408", 29}}));
}

// Only a library that loads is copied and registered. A source that does
// not load is not copied at all, so a good library in place, answered Yes
// to, stays as it was.
TEST_F(InstallCommandTest, OnlyALibraryThatLoadsIsCopiedAndRegistered) {
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(12);
  std::string noise(4096, '\0');
  // Each 32-bit draw is cut down to one byte.
  for (char& c : noise) c = static_cast<char>(random());
  const std::string hostile = testing_support::ReadWholeFile(HOSTILE_CRASHES);
  ASSERT_FALSE(hostile.empty());
  struct Row {
    const char* name;
    std::string source;
    bool good_in_place;  // a good library already installed, and Yes to the question
  } rows[] = {
      {"random bytes", noise, false},
      {"an empty file", "", false},
      {"a library that crashes when called", hostile, false},
      {"random bytes over a good library", noise, true},
      {"a crashing library over a good library", hostile, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir_.path() + "/station/system32/ellkeys.so");
    if (row.good_in_place) {
      dir_.Write("station/system32/ellkeys.so", KitLibrary("ellkeys.so"));
      ui_.Answer(IDYES);
    }
    dir_.Write("kit/ellkeys.so", row.source);
    keyboard_.loads.clear();
    const BoxList boxes = Run(Click());
    EXPECT_EQ(boxes, row.good_in_place ? (BoxList{Question("Greek"), Failure("Greek")})
                                       : BoxList{Failure("Greek")});
    EXPECT_EQ(Layout("00000408"), "none");
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kPreloadKey), (Values{{"1", "00000409"}}));
    // Loads may still happen, but the last one must not be an activation (flags 29).
    EXPECT_TRUE(keyboard_.loads.empty() || keyboard_.loads.back().second != 29) << "activated";
    if (row.good_in_place) {
      EXPECT_EQ(Installed("ellkeys.so"), KitLibrary("ellkeys.so"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/station/system32/ellkeys.so"));
    }
  }
}

// The copied file is checked again: one that does not load after the copy
// (its source changed meanwhile, the copy went wrong) fails the install.
TEST_F(InstallCommandTest, ACopyThatDoesNotLoadFailsTheInstall) {
  // Performs the real copy, then overwrites the target with "spoilt" and returns the copy's own
  // result. The copy reports success, but the copied file no longer loads.
  class SpoilingFiles : public nt::FilesWrapper {
   public:
    using nt::FilesWrapper::FilesWrapper;
    DWORD Copy(const std::string& from, const std::string& to, bool fail_if_exists) override {
      const DWORD result = nt::FilesWrapper::Copy(from, to, fail_if_exists);
      std::ofstream(nt::ResolvePath(to), std::ios::binary | std::ios::trunc) << "spoilt";
      return result;
    }
  } spoiling(files_);
  nt::ScopedServices scope(nt::Services{.files = &spoiling});
  const BoxList boxes = Run(Click());
  EXPECT_EQ(boxes, BoxList{Failure("Greek")});
  EXPECT_EQ(Layout("00000408"), "none");
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kPreloadKey), (Values{{"1", "00000409"}}));
}

// A layout file name that reaches outside the destination fails as a copy
// would, before the question: nobody is asked about a file elsewhere.
TEST_F(InstallCommandTest, AFileNameThatIsNotPlainFailsBeforeTheQuestion) {
  // Sits one level above system32, where a name that escapes the destination would land; it must
  // still read "outside" after every row.
  dir_.Write("station/ellkeys.so", "outside");
  struct Row {
    const char* name;
    const char* file;
  } rows[] = {
      {"the parent directory", "..\\ellkeys.so"},
      {"down and up again", "sub\\..\\..\\ellkeys.so"},
      {"a drive", "C:ellkeys.so"},
  };
  // sub exists, so the second row's path passes through a real directory before climbing out.
  dir_.Mkdir("station/system32/sub");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string catalogue =
        std::string("[OptionsTextENG]\n0408=\"Greek\"\n[Options]\n0408=") + row.file + "\n";
    dir_.Write("kit/keyboard.ini", catalogue);
    const BoxList boxes = Run(Click());
    EXPECT_EQ(boxes, BoxList{Failure("Greek")});
    EXPECT_EQ(dir_.Read("station/ellkeys.so"), "outside");
    EXPECT_TRUE(Subkeys(HKEY_LOCAL_MACHINE, kLayoutsKey).empty());
  }
}

// The install mutex as the installer uses it: taken, with the wait cursor
// on, before the layout key is chosen; given back after the activation and
// before the closing message.
class WatchedMutex : public nt::Synchronization {
 public:
  // state is called at every wait and release, to record what the install had done at that moment.
  explicit WatchedMutex(std::function<std::string()> state) : state_(std::move(state)) {}
  // On create_error the call returns before setting the handle or existed, so the install must not
  // use them.
  DWORD CreateMutex(const std::string& name, bool, HANDLE* mutex, bool* existed) override {
    events.push_back("create " + name);
    if (create_error) return create_error;
    *mutex = kHandle;
    *existed = false;
    return ERROR_SUCCESS;
  }
  // Records whether the wait was INFINITE, passes wait_result through the out parameter and
  // returns wait_error as the call's status.
  DWORD Wait(HANDLE, DWORD milliseconds, DWORD* result) override {
    events.push_back(std::string("wait ") + (milliseconds == INFINITE ? "forever" : "a while") +
                     ", " + state_());
    *result = wait_result;
    return wait_error;
  }
  DWORD Release(HANDLE) override {
    events.push_back("release, " + state_());
    return ERROR_SUCCESS;
  }
  // Recognises only the one handle this fake hands out.
  bool Owns(HANDLE handle) override { return handle == kHandle; }
  DWORD Close(HANDLE) override {
    events.push_back("close");
    return ERROR_SUCCESS;
  }

  DWORD create_error = ERROR_SUCCESS;
  DWORD wait_error = ERROR_SUCCESS;
  DWORD wait_result = WAIT_OBJECT_0;
  std::vector<std::string> events;

 private:
  inline static const HANDLE kHandle = reinterpret_cast<HANDLE>(0x77);
  std::function<std::string()> state_;
};

TEST_F(InstallCommandTest, HoldsTheInstallMutexFromAllocationToActivation) {
  // What the install has done at a moment of the mutex's life.
  size_t first_call = 0;  // of the row's install
  // "allocated" means RegEnumKeyExA appears among this row's registry calls, those at first_call
  // or later. "activated" means the last load carried flags 29.
  auto state = [this, &first_call] {
    const auto& calls = registry_.calls();
    const bool allocated =
        std::find(calls.begin() + first_call, calls.end(), "RegEnumKeyExA") != calls.end();
    const bool activated = !keyboard_.loads.empty() && keyboard_.loads.back().second == 29;
    return std::string(ui_.wait_cursor_shown() ? "cursor on" : "cursor off") +
           (allocated ? ", allocated" : "") + (activated ? ", activated" : "") + ", " +
           std::to_string(ui_.boxes().size()) + " boxes";
  };
  const std::string created = std::string("create ") + kInstallMutexName;
  struct Row {
    const char* name;
    DWORD create_error;
    DWORD wait_error;
    DWORD wait_result;
    // The expected event list. Each wait and release entry carries the state text as it was then.
    std::vector<std::string> events;
    bool installed;
  } rows[] = {
      {"taken at once",
       0,
       0,
       WAIT_OBJECT_0,
       {created, "wait forever, cursor on, 0 boxes",
        "release, cursor on, allocated, activated, 0 boxes", "close"},
       true},
      {"abandoned by an installer that died",
       0,
       0,
       WAIT_ABANDONED,
       {created, "wait forever, cursor on, 0 boxes",
        "release, cursor on, allocated, activated, 0 boxes", "close"},
       true},
      {"the mutex cannot be made", ERROR_ACCESS_DENIED, 0, 0, {created}, false},
      {"the wait fails",
       0,
       ERROR_INVALID_HANDLE,
       WAIT_FAILED,
       {created, "wait forever, cursor on, 0 boxes", "close"},
       false},
  };
  // The rows cover four cases. An abandoned mutex still installs. A failed create means no wait
  // and no close. A failed wait closes the mutex without releasing it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\00000408");
    std::filesystem::remove(dir_.path() + "/station/system32/ellkeys.so");
    Put(HKEY_CURRENT_USER, kPreloadKey, {{"1", "00000409"}});
    keyboard_.loads.clear();
    // Calls from earlier rows and from the dialog's earlier work come before first_call and are
    // ignored.
    first_call = registry_.calls().size();
    WatchedMutex mutex(state);
    mutex.create_error = row.create_error;
    mutex.wait_error = row.wait_error;
    mutex.wait_result = row.wait_result;
    // Only the sync service is replaced for this row; the scope ends with the iteration.
    nt::ScopedServices scope(nt::Services{.sync = &mutex});
    const BoxList boxes = Run(Click());
    EXPECT_EQ(mutex.events, row.events);
    if (row.installed) {
      EXPECT_EQ(boxes, BoxList{Success("Greek")});
    } else {
      // The error box shows whichever call failed: the create's code if it failed, otherwise the
      // wait's.
      const DWORD error = row.create_error != 0 ? row.create_error : row.wait_error;
      EXPECT_EQ(boxes, (BoxList{SystemErrorBox(error, 48), Failure("Greek")}));
      EXPECT_EQ(Layout("00000408"), "none");
    }
  }
}

}  // namespace
}  // namespace installer_test
