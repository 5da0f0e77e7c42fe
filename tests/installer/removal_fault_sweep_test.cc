// One removal, repeated with the Nth registry or file call failing, for every
// N until it runs clean: each run ends in messages the removal knows, leaves
// the hives sound and nothing for station check to find, and removing again
// completes the removal.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "installer/app/unattended.h"
#include "nt/file_faults.h"
#include "nt/registry/hive_file.h"
#include "nt/registry_faults.h"
#include "tests/installer/removal_fixture.h"
#include "tools/station/station_check.h"

namespace installer_test {
namespace {

// Registry calls counted across every registry a removal uses, the users'
// hives included: call `fail_at` fails.
struct SharedCount {
  // Counts every wrapped call, whichever registry makes it. The first call is number 1, so a
  // fail_at of 0 never fails.
  int calls = 0;
  int fail_at = 0;
};

// Each override counts the call and fails it when it is the chosen one; otherwise it forwards.
// CloseKey counts too.
class CountedRegistry : public nt::RegistryWrapper {
 public:
  CountedRegistry(nt::Registry& target, SharedCount& count)
      : nt::RegistryWrapper(target), count_(count) {}

  LONG OpenKey(HKEY key, LPCSTR sub_key, REGSAM access, PHKEY result) override {
    if (Fails()) return ERROR_REGISTRY_IO_FAILED;
    return RegistryWrapper::OpenKey(key, sub_key, access, result);
  }
  LONG CreateKey(HKEY key, LPCSTR sub_key, LPCSTR key_class, REGSAM access, PHKEY result,
                 LPDWORD disposition) override {
    if (Fails()) return ERROR_REGISTRY_IO_FAILED;
    return RegistryWrapper::CreateKey(key, sub_key, key_class, access, result, disposition);
  }
  LONG EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPSTR key_class,
               LPDWORD class_length) override {
    if (Fails()) return ERROR_REGISTRY_IO_FAILED;
    return RegistryWrapper::EnumKey(key, index, name, name_length, key_class, class_length);
  }
  LONG EnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD type, LPBYTE data,
                 LPDWORD data_length) override {
    if (Fails()) return ERROR_REGISTRY_IO_FAILED;
    return RegistryWrapper::EnumValue(key, index, name, name_length, type, data, data_length);
  }
  LONG QueryValue(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD data_length) override {
    if (Fails()) return ERROR_REGISTRY_IO_FAILED;
    return RegistryWrapper::QueryValue(key, name, type, data, data_length);
  }
  LONG SetValue(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD data_length) override {
    if (Fails()) return ERROR_REGISTRY_IO_FAILED;
    return RegistryWrapper::SetValue(key, name, type, data, data_length);
  }
  LONG DeleteValue(HKEY key, LPCSTR name) override {
    if (Fails()) return ERROR_REGISTRY_IO_FAILED;
    return RegistryWrapper::DeleteValue(key, name);
  }
  LONG DeleteKey(HKEY key, LPCSTR sub_key) override {
    if (Fails()) return ERROR_REGISTRY_IO_FAILED;
    return RegistryWrapper::DeleteKey(key, sub_key);
  }
  LONG CloseKey(HKEY key) override {
    if (Fails()) return ERROR_REGISTRY_IO_FAILED;
    return RegistryWrapper::CloseKey(key);
  }

 private:
  bool Fails() { return ++count_.calls == count_.fail_at; }
  SharedCount& count_;
};

class RemovalFaultSweepTest : public RemovalFixture {
 protected:
  // Each hive is its own SQLite file under the station.
  std::string HiveFile(const std::string& user) const {
    return dir_.path() + "/station/registry/" + user + ".db";
  }

  // A fresh station of SQLite hives where Romanian is installed: preloaded
  // by ana and bo, loaded by ana and cy; consistent for station check.
  void FreshStation() {
    const std::string machine = HiveFile("machine");
    std::string error;
    // Scopes, users and per-user hives that refer to the old stores are dropped before those
    // stores are reset and their files removed.
    hives_scope_.reset();
    users_.Clear();
    hives_.clear();
    store_.reset();
    for (const std::string& hive :
         {std::string("machine"), std::string("ana"), std::string("bo"), std::string("cy")}) {
      // The -wal and -shm side files are removed too, so a new hive cannot pick up an earlier
      // run's journal.
      for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(HiveFile(hive) + suffix);
      }
      ASSERT_EQ(nt::CreateHiveFile(HiveFile(hive), 0600, &error), 0) << error;
    }
    // Opens the machine hive with ana's as the current user's.
    store_ = nt::OpenHiveRegistry(machine, HiveFile("ana"), &error);
    ASSERT_NE(store_, nullptr) << error;
    // The fixture's Put and Get go through these hives.
    hives_scope_.emplace(nt::Services{.registry = store_.get()});
    for (const char* user : {"bo", "cy"}) {
      hives_[user] = nt::OpenHiveRegistry(machine, HiveFile(user), &error);
      ASSERT_NE(hives_[user], nullptr) << error;
    }
    // Every user gets a fresh in-memory session store and is registered with their hive.
    for (const std::string& user : kUsers) {
      sessions_[user] = nt::kbd::MemorySessionStore();
      users_.Add(user, Hive(user), sessions_[user]);
    }
    std::filesystem::remove_all(dir_.path() + "/station/system32");
    dir_.Mkdir("station/system32");
    // Three layouts, each with its library written to system32.
    for (const auto& [key, file] : std::vector<std::pair<std::string, std::string>>{
             {"00000409", "uskeys.so"}, {"0000041d", "svenkeys.so"}, {"00010418", "romakeys.so"}}) {
      Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\" + key, {{"Layout File", file}});
      dir_.Write("station/system32/" + file, KitLibrary(file));
    }
    PutRomanianInUse();
  }

  // A line is known when it starts with one of the removal's message prefixes.
  bool Known(const std::string& line) {
    static const std::vector<std::string> kStarts = {
        "Keyboard removal: ", "Keyboard removal failed !!: ", "GetLastError: ", "Error: "};
    for (const std::string& start : kStarts) {
      if (line.starts_with(start)) return true;
    }
    return false;
  }

  // What a run left: sound hives and nothing for station check to find.
  void CheckStation() {
    for (const char* hive : {"machine", "ana", "bo", "cy"}) {
      std::string report;
      EXPECT_TRUE(nt::CheckHiveIntegrity(HiveFile(hive), &report)) << hive << ": " << report;
    }
    station::CheckReport report;
    std::string error;
    ASSERT_EQ(station::CheckStation(&report, &error), ERROR_SUCCESS) << error;
    EXPECT_EQ(report.findings, std::vector<std::string>{});
    // Station check must see all three users.
    EXPECT_EQ(report.users, 3u);
  }

  // Removes again without faults: the removal completes.
  void RemoveAgain(int first_status) {
    std::vector<std::string> lines;
    const int status = Remove(kRomanian, &lines);
    // If the first run already completed, removing again only reports that the keyboard is not
    // installed; otherwise the second run must complete.
    if (first_status == unattended::kDone) {
      EXPECT_EQ(lines, std::vector<std::string>{"Keyboard removal: The keyboard \"" +
                                                std::string(kRomanian) + "\" is not installed"});
    } else {
      EXPECT_EQ(status, unattended::kDone) << testing::PrintToString(lines);
    }
    // Romanian is gone from Keyboard Layouts, from every Preload and from system32. ana's and cy's
    // sessions are on the layouts that remain.
    EXPECT_EQ(State(),
              "Keyboard Layouts:\n"
              "  00000409: Layout File=uskeys.so\n"
              "  0000041d: Layout File=svenkeys.so\n"
              "ana Preload: 1=00000409 2=0000041d\n"
              "bo Preload: 1=00000409\n"
              "cy Preload: 1=0000041d\n"
              "system32: svenkeys.so uskeys.so");
    EXPECT_EQ(Session("ana").session(), (nt::kbd::KeyboardSession{{"00000409"}, "00000409"}));
    EXPECT_EQ(Session("cy").session(), (nt::kbd::KeyboardSession{{"0000041d"}, "0000041d"}));
    CheckStation();
  }

  std::optional<nt::ScopedServices> hives_scope_;  // the hives of FreshStation
};

TEST_F(RemovalFaultSweepTest, EveryFailingRegistryCallLeavesAStationToFinish) {
  // n stays outside the loop, so the final check can read how many calls the sweep reached.
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("registry call " + std::to_string(n));
    FreshStation();
    SharedCount count{.fail_at = n};
    // A deque keeps earlier elements in place as it grows, so the references handed to users_ stay
    // valid.
    std::deque<CountedRegistry> wrappers;
    // Each user's hive is wrapped with the same counter, so call numbers run across all
    // registries.
    users_.wrap = [&](nt::Registry& hive) -> nt::Registry& {
      return wrappers.emplace_back(hive, count);
    };
    CountedRegistry machine(*store_, count);
    std::vector<std::string> lines;
    int status;
    {
      // The counted machine registry is in force only for the faulty removal.
      nt::ScopedServices scope(nt::Services{.registry = &machine});
      status = Remove(kRomanian, &lines);
    }
    // Cleared before `wrappers` goes out of scope and before RemoveAgain, which must run without
    // faults.
    users_.wrap = nullptr;
    for (const std::string& line : lines) EXPECT_TRUE(Known(line)) << line;
    CheckStation();
    RemoveAgain(status);
    // Fewer calls than n means call n never happened: the run was clean, and the sweep ends.
    if (count.calls < n) {
      EXPECT_EQ(status, unattended::kDone) << "the clean run removes";
      break;
    }
    // Stops an endless sweep if a removal never runs clean.
    ASSERT_LT(n, 1000);
  }
  // A sweep that ends too early would mean the counting missed most calls.
  EXPECT_GT(n, 30) << "a removal makes more registry calls than that";
}

TEST_F(RemovalFaultSweepTest, EveryFailingFileCallLeavesAStationToFinish) {
  // Filled by the run with no failing call. It names each failing call in the trace and tells the
  // sweep when to stop.
  std::vector<nt::FileCall> clean_run;
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n == 0 ? std::string("no file call failing")
                        : "file call " + std::to_string(n) + ", " +
                              nt::FileCallName(clean_run[static_cast<size_t>(n - 1)]));
    FreshStation();
    nt::FaultyFiles faulty(files_);
    // Fails only the nth file call.
    if (n > 0) faulty.FailCall(n, ERROR_ACCESS_DENIED);
    // The profile reader reads through the faulty files, so its reads are counted and can fail.
    nt::IniProfileReader profile(faulty);
    std::vector<std::string> lines;
    int status;
    {
      nt::ScopedServices scope(nt::Services{.files = &faulty, .profile = &profile});
      status = Remove(kRomanian, &lines);
    }
    for (const std::string& line : lines) EXPECT_TRUE(Known(line)) << line;
    CheckStation();
    RemoveAgain(status);
    if (n == 0) {
      EXPECT_EQ(status, unattended::kDone) << "the clean run removes";
      clean_run = faulty.calls();
    }
    // Stops after failing the clean run's last call.
    if (n == static_cast<int>(clean_run.size())) break;
  }
  // The clean removal makes at least four file calls, so the sweep covers at least that many.
  EXPECT_GE(clean_run.size(), 4u);
}

}  // namespace
}  // namespace installer_test
