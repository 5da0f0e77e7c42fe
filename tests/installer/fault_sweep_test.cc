// One whole install, repeated with the Nth registry or file call failing,
// for every N until the install runs clean: each run ends in messages the
// installer knows, and the station's hives stay sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "installer/dialog/resource.h"
#include "nt/file_faults.h"
#include "nt/reg_file.h"
#include "nt/registry/hive_file.h"
#include "tests/installer/installer_fixture.h"

namespace installer_test {
namespace {

class FaultSweepTest : public InstallerTest {
 protected:
  FaultSweepTest() {
    dir_.Write("kit/keyboard.ini",
               "[OptionsTextENG]\n0418=\"Romanian\"\n[Options]\n0418=romakeys.so\n");
    dir_.Write("kit/romakeys.so", KitLibrary("romakeys.so"));
    machine_ = dir_.path() + "/station/registry/machine.db";
    user_ = dir_.path() + "/station/registry/users/u.db";
    dir_.Mkdir("station/registry/users");
  }

  // A fresh station: hives with a few layouts, Preload 1, and an earlier install.
  std::unique_ptr<nt::Registry> FreshHives() {
    for (const std::string& hive : {machine_, user_}) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(hive + suffix);
    }
    std::filesystem::remove(dir_.path() + "/station/system32/romakeys.so");
    std::string error;
    EXPECT_EQ(nt::CreateHiveFile(machine_, 0644, &error), 0) << error;
    EXPECT_EQ(nt::CreateHiveFile(user_, 0600, &error), 0) << error;
    auto hives = nt::OpenHiveRegistry(machine_, user_, &error);
    EXPECT_NE(hives, nullptr) << error;
    std::swap(store_, hives);
    Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\00000409",
        {{"Layout File", "uskeys.so"}});
    Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\00000418", {{"Layout File", "ro.so"}});
    Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\00010409",
        {{"Layout File", "dv.so"}, {"Layout Id", "0002"}});
    Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {{"00010409", "dv.so"}});
    Put(HKEY_CURRENT_USER, kPreloadKey, {{"1", "00000409"}});
    std::swap(store_, hives);
    return hives;
  }

  bool Known(const framework::BoxRecord& box) {
    static const std::set<std::string> kCaptions = {
        "GetLastError",
        "Keyboard installation",
        "Keyboard installation failed !!",
        "RegOpenKeyEx on HKLM\\CurrentControlSet\\Control\\Keyboard Layouts",
        "RegOpenKeyEx on HCU",
        "RegOpenKeyEx on HCU\\Keyboard Layout\\Preload",
        "RegSetValueEx on HCU\\Keyboard Layout\\Preload",
        "Information"};
    return kCaptions.count(box.caption) != 0 || box.caption == AfxGetAppName();
  }

  // Installs the first keyboard with `services` in force; every box it shows
  // must be one the installer knows, and the hives must stay sound.
  void InstallAndCheck(std::unique_ptr<nt::Registry> hives, const nt::Services& services) {
    {
      nt::ScopedServices scope(services);
      ui_.ClearBoxes();
      dialog_.reset();
      ui_.Click(IDC_INSTALL).Escape();
      dialog().DoModal();
    }
    for (const auto& box : ui_.boxes()) EXPECT_TRUE(Known(box)) << box;
    hives.reset();
    CheckHives();
  }

  void CheckHives() {
    std::string report;
    EXPECT_TRUE(nt::CheckHiveIntegrity(machine_, &report)) << report;
    EXPECT_TRUE(nt::CheckHiveIntegrity(user_, &report)) << report;
  }

  std::string machine_;
  std::string user_;
};

TEST_F(FaultSweepTest, EveryFailingRegistryCallEndsInAKnownMessage) {
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("registry call " + std::to_string(n));
    auto hives = FreshHives();
    nt::FaultyRegistry faulty(*hives);
    faulty.FailCall(n, ERROR_REGISTRY_IO_FAILED);
    InstallAndCheck(std::move(hives), nt::Services{.registry = &faulty});
    if (static_cast<int>(faulty.calls().size()) < n) break;  // this run met no fault
    ASSERT_LT(n, 1000);
  }
  EXPECT_GT(n, 20) << "an install makes more registry calls than that";
  EXPECT_EQ(ui_.boxes().back().caption, "Keyboard installation") << "the clean run succeeds";
}

TEST_F(FaultSweepTest, EveryFailingFileCallEndsInAKnownMessage) {
  // Each kind of call fails the way it most likely would.
  auto code_for = [](nt::FileCall call) -> DWORD {
    switch (call) {
      case nt::FileCall::kCopy:
        return ERROR_DISK_FULL;
      case nt::FileCall::kReadAll:
        return ERROR_SHARING_VIOLATION;
      default:
        return ERROR_ACCESS_DENIED;
    }
  };
  std::vector<nt::FileCall> clean_run;
  int n = 0;
  for (;; ++n) {
    SCOPED_TRACE(n == 0 ? std::string("no file call failing")
                        : "file call " + std::to_string(n) + ", " +
                              nt::FileCallName(clean_run[static_cast<size_t>(n - 1)]));
    auto hives = FreshHives();
    nt::FaultyFiles faulty(files_);
    // Run 0 is clean and tells which call comes when.
    if (n > 0) faulty.FailCall(n, code_for(clean_run[static_cast<size_t>(n - 1)]));
    nt::IniProfileReader profile(faulty);
    nt::Registry* registry = hives.get();
    InstallAndCheck(std::move(hives),
                    nt::Services{.files = &faulty, .profile = &profile, .registry = registry});
    if (n == 0) {
      ASSERT_FALSE(ui_.boxes().empty());
      EXPECT_EQ(ui_.boxes().back().caption, "Keyboard installation") << "the clean run succeeds";
      clean_run = faulty.calls();
    }
    if (n == static_cast<int>(clean_run.size())) break;
  }
  EXPECT_GT(n, 3);
}

}  // namespace
}  // namespace installer_test
