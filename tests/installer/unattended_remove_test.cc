// layinst --remove: one row per message of the removal, each with the state
// it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "installer/app/unattended.h"
#include "nt/errors.h"
#include "nt/file_faults.h"
#include "tests/installer/removal_fixture.h"

namespace installer_test {
namespace {

using nt::kbd::KeyboardSession;

// The exact success line the rows expect from Remove. Rows compare whole lines, so this text must
// match the installer's wording character for character.
std::string Removed(const std::string& label) {
  return "Keyboard removal: Keyboard \"" + label + "\" successfully removed";
}
// The line the rows expect after a failure that leaves the layout partly in place. In every row
// that uses it, it follows a line naming the error.
std::string NotCompletely(const std::string& label) {
  return "Keyboard removal failed !!: The keyboard \"" + label +
         "\" is NOT completely removed !  /  Run the removal again to complete it.";
}

class UnattendedRemoveTest : public RemovalFixture {
 public:
  // Romanian installed as example 2 of the allocation leaves it, preloaded
  // by ana and bo, loaded by ana and cy.
  void PutInstalled() {
    // Five layout subkeys. Only 00010409 and 00010418 carry a Layout Id, because a null id skips
    // that value. 00010418 is the Romanian key that the removal rows expect to be gone.
    for (const auto& [key, file, id] :
         std::vector<std::tuple<const char*, const char*, const char*>>{
             {"00000409", "uskeys.so", nullptr},
             {"00000418", "RO.DLL", nullptr},
             {"00010409", "DV.DLL", "0002"},
             {"00010418", "romakeys.so", "3"},
             {"0000041d", "svenkeys.so", nullptr}}) {
      Values values = {{"Layout File", file}};
      if (id) values.emplace_back("Layout Id", id);
      // Each entry becomes its own subkey under kLayoutsKey. For example, "00010418" gets Layout
      // File=romakeys.so and Layout Id=3.
      Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\" + key, values);
    }
    PutRomanianInUse();
    // Only two libraries are written. uskeys.so, RO.DLL and DV.DLL are named in the registry but
    // have no file, so the expected "system32:" lists name at most romakeys.so and svenkeys.so.
    dir_.Write("station/system32/romakeys.so", KitLibrary("romakeys.so"));
    dir_.Write("station/system32/svenkeys.so", KitLibrary("svenkeys.so"));
  }

  // The loop reads this after arrange has run and only then builds the FaultyFiles wrapper. A row
  // can therefore ask for a failing delete only by setting this flag, not by touching the wrapper.
  bool file_faults_on_delete_ = false;
};

TEST_F(UnattendedRemoveTest, EachMessageIsALineAndDecidesTheStatus) {
  // The expected state after a full removal: the 00010418 key is gone and bo's Preload holds only
  // 00000409. Each row appends the system32 files it expects to remain.
  const std::string state_removed =
      "Keyboard Layouts:\n"
      "  00000409: Layout File=uskeys.so\n"
      "  00000418: Layout File=RO.DLL\n"
      "  0000041d: Layout File=svenkeys.so\n"
      "  00010409: Layout File=DV.DLL Layout Id=0002\n"
      "ana Preload: 1=00000409 2=0000041d\n"
      "bo Preload: 1=00000409\n"
      "cy Preload: 1=0000041d\n"
      "system32:";
  struct Row {
    const char* name;
    std::string label = kRomanian;
    std::function<void(UnattendedRemoveTest&)> arrange = {};
    std::vector<std::string> lines;
    int status;
    // An empty state means the row expects no change. It is compared with the snapshot taken after
    // arrange, not with a fixed string.
    std::string state = "";  // afterwards; empty: as it was before
  } rows[] = {
      {.name = "removed from the registry, every user and system32",
       .lines = {Removed(kRomanian)},
       .status = unattended::kDone,
       .state = state_removed + " svenkeys.so"},
      {.name = "a label the catalogue does not have",
       .label = "Klingon",
       .lines = {"Error: Keyboard Not Availaible"},
       .status = unattended::kUsage},
      {.name = "nothing installed",
       .arrange =
           [](UnattendedRemoveTest& t) {
             // Removing both the key and the library leaves nothing of Romanian. The removal
             // reports it as not installed, and the state stays as arranged.
             nt::DeleteKeyTree(*t.store_, HKEY_LOCAL_MACHINE,
                               std::string(kLayoutsKey) + "\\00010418");
             std::filesystem::remove(t.dir_.path() + "/station/system32/romakeys.so");
           },
       .lines = {"Keyboard removal: The keyboard \"" + std::string(kRomanian) +
                 "\" is not installed"},
       .status = unattended::kFailed},
      {.name = "some user's only layout",
       .arrange =
           [](UnattendedRemoveTest& t) {
             // When Romanian is bo's only preloaded layout, the removal refuses. Since the row
             // gives no state, nothing may change.
             t.PutPreload("bo", {{"1", "00010418"}});
           },
       .lines = {"Keyboard removal refused !: \"" + std::string(kRomanian) +
                 "\" is the only keyboard of the user bo  /  It is not removed."},
       .status = unattended::kFailed},
      {.name = "a library that another layout names stays",
       .arrange =
           [](UnattendedRemoveTest& t) {
             // This library name differs from romakeys.so only in case, yet the expected state
             // keeps romakeys.so in system32. So a library still named by another layout is
             // matched without regard to case.
             t.Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\0000041d",
                   {{"Layout File", "ROMAKEYS.SO"}});
           },
       .lines = {Removed(kRomanian)},
       .status = unattended::kDone,
       .state = "Keyboard Layouts:\n"
                "  00000409: Layout File=uskeys.so\n"
                "  00000418: Layout File=RO.DLL\n"
                "  0000041d: Layout File=ROMAKEYS.SO\n"
                "  00010409: Layout File=DV.DLL Layout Id=0002\n"
                "ana Preload: 1=00000409 2=0000041d\n"
                "bo Preload: 1=00000409\n"
                "cy Preload: 1=0000041d\n"
                "system32: romakeys.so svenkeys.so"},
      {.name = "what an earlier removal left: the library",
       .arrange =
           [](UnattendedRemoveTest& t) {
             // This rebuilds what an earlier removal would leave: no 00010418 key or value,
             // Preload lists and sessions without Romanian, but romakeys.so still in system32. The
             // removal must delete only the library and still report success.
             nt::DeleteKeyTree(*t.store_, HKEY_LOCAL_MACHINE,
                               std::string(kLayoutsKey) + "\\00010418");
             HKEY layouts;
             ASSERT_EQ(t.store_->OpenKey(HKEY_LOCAL_MACHINE, kLayoutsKey, KEY_ALL_ACCESS, &layouts),
                       0);
             ASSERT_EQ(t.store_->DeleteValue(layouts, "00010418"), 0);
             t.store_->CloseKey(layouts);
             t.PutPreload("ana", {{"1", "00000409"}, {"2", "0000041d"}});
             t.PutPreload("bo", {{"1", "00000409"}});
             // These sessions are the ones the kDone check at the end of the loop expects, so this
             // row passes that check as well.
             t.SetSession("ana", {{"00000409"}, "00000409"});
             t.SetSession("cy", {{"0000041d"}, "0000041d"});
           },
       .lines = {Removed(kRomanian)},
       .status = unattended::kDone,
       .state = state_removed + " svenkeys.so"},
      {.name = "a user's hive that cannot be read",
       .arrange = [](UnattendedRemoveTest& t) { t.users_.failing["cy"] = ERROR_BADDB; },
       .lines = {"GetLastError: the hive of user cy: " + nt::DescribeError(ERROR_BADDB),
                 NotCompletely(kRomanian)},
       .status = unattended::kFailed},
      {.name = "the layout's subkey cannot be deleted",
       .arrange =
           [](UnattendedRemoveTest& t) {
             // With RegDeleteKeyA failing, the expected state shows the Preload lists already
             // without 00010418. The 00010418 key and romakeys.so remain, so the Preload lists are
             // cleaned before the key is deleted.
             t.registry_.Fail({.call = "RegDeleteKeyA"}, ERROR_ACCESS_DENIED);
           },
       .lines = {"GetLastError: " + nt::DescribeError(ERROR_ACCESS_DENIED),
                 NotCompletely(kRomanian)},
       .status = unattended::kFailed,
       .state = "Keyboard Layouts:\n"
                "  00000409: Layout File=uskeys.so\n"
                "  00000418: Layout File=RO.DLL\n"
                "  0000041d: Layout File=svenkeys.so\n"
                "  00010409: Layout File=DV.DLL Layout Id=0002\n"
                "  00010418: Layout File=romakeys.so Layout Id=3\n"
                "ana Preload: 1=00000409 2=0000041d\n"
                "bo Preload: 1=00000409\n"
                "cy Preload: 1=0000041d\n"
                "system32: romakeys.so svenkeys.so"},
      {.name = "the library cannot be deleted",
       .arrange = [](UnattendedRemoveTest& t) { t.file_faults_on_delete_ = true; },
       .lines = {"GetLastError: " + nt::DescribeError(ERROR_SHARING_VIOLATION),
                 NotCompletely(kRomanian)},
       .status = unattended::kFailed,
       .state = state_removed + " romakeys.so svenkeys.so"},
      {.name = "no administrator",
       .arrange = [](UnattendedRemoveTest& t) { t.security_.administrator = false; },
       .lines = {"MV-Bx Installation: You need Administrator Privileges"},
       .status = unattended::kFailed},
  };
  // Each row starts from a rebuilt layouts key, an emptied system32 and cleared faults, because
  // arrange and the removal both change the shared store and directory. Dropping any of these
  // resets would let one row's leftovers decide the next row's result.
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, kLayoutsKey);
    std::filesystem::remove_all(dir_.path() + "/station/system32");
    dir_.Mkdir("station/system32");
    PutInstalled();
    registry_.ClearFaults();
    users_.failing.clear();
    security_.administrator = true;
    file_faults_on_delete_ = false;
    if (row.arrange) row.arrange(*this);
    // Taken after arrange, so a row expecting no change is compared against its own arranged
    // state.
    const std::string before = State();

    // The file faults wrap files_ only for the removal below. The setup above has already written
    // its files without them.
    nt::FaultyFiles files(files_);
    if (file_faults_on_delete_) files.Fail(nt::FileCall::kDelete, ERROR_SHARING_VIOLATION);
    nt::ScopedServices scope(nt::Services{.files = &files});
    std::vector<std::string> lines;
    EXPECT_EQ(Remove(row.label, &lines), row.status);
    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(State(), row.state.empty() ? before : row.state);
    // After every successful removal, ana's and cy's sessions must still show their remaining
    // layouts. bo must have no stored session at all, which Read reports through `stored`.
    if (row.status == unattended::kDone) {
      EXPECT_EQ(Session("ana").session(), (KeyboardSession{{"00000409"}, "00000409"}));
      EXPECT_EQ(Session("cy").session(), (KeyboardSession{{"0000041d"}, "0000041d"}));
      bool stored = true;
      KeyboardSession ignored;
      Session("bo").Read(&ignored, &stored);
      EXPECT_FALSE(stored) << "bo never used the keyboard";
    }
  }
}

}  // namespace
}  // namespace installer_test
