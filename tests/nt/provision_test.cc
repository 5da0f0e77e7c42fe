// Provisioning a station: what a new one holds, and that an existing one is
// never changed.
#include "nt/provision.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "nt/files.h"
#include "nt/host_services.h"
#include "nt/reg_file.h"
#include "nt/registry.h"
#include "nt/registry/hive_file.h"
#include "nt/station.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// The key path under HKEY_LOCAL_MACHINE that these tests read, enumerate and delete to tell
// whether provisioning wrote the keyboard layout table.
constexpr char kLayouts[] = "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";

class ProvisionTest : public testing::Test {
 protected:
  // The station sits inside share/layinst below the temp dir, so its parent directory holds only
  // what provisioning leaves beside it, which Siblings lists.
  ProvisionTest() : paths_{dir_.path() + "/share/layinst/station"} {}

  // Defaults to user alice with an empty US library path; last_error_ keeps the message for ASSERT
  // output and for the exact-message check on a root that is not a station.
  LONG Provision(const std::string& user = "alice", const std::string& us_library = "",
                 bool* created = nullptr) {
    std::string error;
    LONG rc = nt::ProvisionStation(paths_, user, {.us_library = us_library}, &error, created);
    // Holds every call to one rule: any return code other than ERROR_SUCCESS must come with a
    // non-empty error text.
    EXPECT_TRUE(rc == ERROR_SUCCESS || !error.empty());
    last_error_ = error;
    return rc;
  }

  // Opens the machine hive and the given user's hive as one registry. EXPECT_NE is used rather
  // than ASSERT_NE because gtest's fatal assertions cannot be used in a function that returns a
  // value.
  std::unique_ptr<nt::Registry> Open(const std::string& user = "alice") {
    std::string error;
    auto registry = nt::OpenHiveRegistry(paths_.MachineHive(), paths_.UserHive(user), &error);
    EXPECT_NE(registry, nullptr) << error;
    return registry;
  }

  // Masks to permission, setuid, setgid and sticky bits; a path that cannot be stat'ed gives 0,
  // which no expectation below accepts.
  static unsigned Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  // What lies beside the root: nothing but the station once provisioning ends.
  std::set<std::string> Siblings() const {
    std::set<std::string> names;
    // Lists the parent of root, so any temporary file or directory that provisioning left beside
    // the station shows up as an extra name.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(paths_.root).parent_path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // dir_ is declared before paths_ so it is constructed first; the constructor's initializer of
  // paths_ calls dir_.path().
  TempDir dir_;
  nt::StationPaths paths_;
  std::string last_error_;
};

TEST_F(ProvisionTest, ANewStationHoldsTheSeedAndTheUsLibrary) {
  // The library is written under kit/, outside the station, so the read at system32/uskeys.so only
  // matches if provisioning copied its bytes.
  const std::string library = dir_.Write("kit/uskeys.so",
                                         "\x7f"
                                         "ELF our US layout");
  // Starts false so the expectation below passes only if ProvisionStation sets it.
  bool created = false;
  ASSERT_EQ(Provision("alice", library, &created), ERROR_SUCCESS) << last_error_;
  EXPECT_TRUE(created);
  EXPECT_EQ(Siblings(), std::set<std::string>{"station"});
  EXPECT_EQ(Mode(paths_.root), 0755u);
  EXPECT_EQ(Mode(paths_.SystemDirectory()), 0755u);
  EXPECT_EQ(Mode(paths_.MachineHive()), 0644u);
  EXPECT_EQ(Mode(paths_.UserHive("alice")), 0600u);
  EXPECT_EQ(Mode(paths_.UserDirectory("alice")), 0700u);
  // The users directory is world-writable with the sticky bit when the test runs as root, and 0755
  // otherwise.
  EXPECT_EQ(Mode(paths_.UsersDirectory()), geteuid() == 0 ? 01777u : 0755u);
  EXPECT_EQ(dir_.Read("share/layinst/station/system32/uskeys.so"),
            "\x7f"
            "ELF our US layout");

  auto registry = Open();
  std::string preload;
  ASSERT_EQ(nt::ExportRegFile(*registry, HKEY_CURRENT_USER, "Keyboard Layout\\Preload", &preload),
            ERROR_SUCCESS);
  EXPECT_EQ(preload,
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Keyboard Layout\\Preload]\n\"1\"=\"00000409\"\n\n");

  // The Keyboard Layouts key: no value of its own, every subkey a layout with
  // its file and text, variants numbered without gaps and with Layout Ids of
  // their own.
  HKEY layouts = nullptr;
  ASSERT_EQ(registry->OpenKey(HKEY_LOCAL_MACHINE, kLayouts, KEY_ALL_ACCESS, &layouts),
            ERROR_SUCCESS);
  // 40-byte buffers fit the eight-digit layout names and the value data checked here. Index 0
  // returning ERROR_NO_MORE_ITEMS shows the Layouts key holds no value of its own.
  char name[40];
  DWORD length = 40;
  BYTE data[40];
  DWORD data_length = 40;
  EXPECT_EQ(registry->EnumValue(layouts, 0, name, &length, nullptr, data, &data_length),
            ERROR_NO_MORE_ITEMS);
  std::map<std::string, std::map<std::string, std::string>> entries;
  for (DWORD i = 0;; ++i) {
    // Reset before every call so each enumeration is offered the full 40 bytes again.
    length = 40;
    if (registry->EnumKey(layouts, i, name, &length, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY key = nullptr;
    ASSERT_EQ(registry->OpenKey(layouts, name, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    for (DWORD v = 0;; ++v) {
      char value_name[40];
      DWORD name_length = 40;
      data_length = 40;
      // Any nonzero return, including ERROR_NO_MORE_ITEMS, ends the value loop; the data is taken
      // as text up to its first zero byte.
      if (registry->EnumValue(key, v, value_name, &name_length, nullptr, data, &data_length)) break;
      entries[name][value_name] = reinterpret_cast<char*>(data);
    }
    registry->CloseKey(key);
  }
  EXPECT_GE(entries.size(), 40u);
  EXPECT_EQ(entries["00000409"]["Layout File"], "uskeys.so");
  EXPECT_EQ(entries["00000409"]["Layout Text"], "US");
  std::set<unsigned long> ids;
  for (const auto& [key, values] : entries) {
    SCOPED_TRACE(key);
    EXPECT_EQ(values.count("Layout File"), 1u);
    EXPECT_EQ(values.count("Layout Text"), 1u);
    // Layout names are read as hex; a zero high word marks a base layout, which needs no
    // predecessor. For 00010409, number is 0x10409, number >> 16 is 1, and the key 00000409 must
    // exist; 00020409 in turn needs 00010409.
    const unsigned long number = std::stoul(key, nullptr, 16);
    if (number >> 16 == 0) continue;
    char previous[9];
    // %08X gives eight uppercase digits, the same form as the key names, so 0x409 becomes
    // 00000409.
    std::snprintf(previous, sizeof previous, "%08X", static_cast<unsigned>(number - 0x10000));
    EXPECT_EQ(entries.count(previous), 1u) << "a gap before this variant";
    ASSERT_EQ(values.count("Layout Id"), 1u);
    // set::insert reports false for a value already present, so a Layout Id shared by two variants
    // fails here.
    EXPECT_TRUE(ids.insert(std::stoul(values.at("Layout Id"), nullptr, 16)).second)
        << "Layout Id used twice";
  }
  registry->CloseKey(layouts);
}

TEST_F(ProvisionTest, AnExistingStationIsLeftAsItIs) {
  // A library path that does not exist still provisions successfully, but copies nothing into
  // system32.
  ASSERT_EQ(Provision("alice", "/none/uskeys.so"), ERROR_SUCCESS) << last_error_;
  EXPECT_FALSE(std::filesystem::exists(paths_.SystemDirectory() + "/uskeys.so"));
  {
    // The registry lives in its own scope so both hives are released before provisioning runs
    // again.
    auto registry = Open();
    ASSERT_EQ(nt::DeleteKeyTree(*registry, HKEY_LOCAL_MACHINE, kLayouts), ERROR_SUCCESS);
  }
  const std::string library = dir_.Write("kit/uskeys.so", "library");
  // Starts true so the expectation passes only if the second call sets it to false. The station is
  // then left untouched: no library copied and the deleted Layouts key not restored.
  bool created = true;
  ASSERT_EQ(Provision("alice", library, &created), ERROR_SUCCESS) << last_error_;
  EXPECT_FALSE(created);
  EXPECT_FALSE(std::filesystem::exists(paths_.SystemDirectory() + "/uskeys.so"));
  auto registry = Open();
  HKEY key = nullptr;
  EXPECT_EQ(registry->OpenKey(HKEY_LOCAL_MACHINE, kLayouts, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(ProvisionTest, AUserNewToAStationGetsAHiveOfTheirOwn) {
  ASSERT_EQ(Provision("alice"), ERROR_SUCCESS) << last_error_;
  {
    auto registry = Open("alice");
    HKEY key = nullptr;
    ASSERT_EQ(
        registry->OpenKey(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    // The length of 8 leaves out a terminating zero, which is why alice's export below shows this
    // value in hex(1) form.
    ASSERT_EQ(registry->SetValue(key, "2", REG_SZ, reinterpret_cast<const BYTE*>("00000418"), 8),
              ERROR_SUCCESS);
  }
  // Provisioning bob on alice's existing station must add bob's hive and keep alice's extra
  // Preload value.
  ASSERT_EQ(Provision("bob"), ERROR_SUCCESS) << last_error_;
  EXPECT_EQ(Mode(paths_.UserHive("bob")), 0600u);
  EXPECT_EQ(Mode(paths_.UserDirectory("bob")), 0700u);
  std::set<std::string> users;
  for (const auto& entry : std::filesystem::directory_iterator(paths_.UsersDirectory())) {
    users.insert(entry.path().filename().string());
  }
  EXPECT_EQ(users, (std::set<std::string>{"alice", "bob"}));
  // Each user's Preload export is the seeded "1" line followed by that user's own extra lines:
  // alice's added value, and nothing for bob.
  for (const auto& [user, expected] : std::map<std::string, std::string>{
           {"alice", "\"2\"=hex(1):30,30,30,30,30,34,31,38\n"}, {"bob", ""}}) {
    SCOPED_TRACE(user);
    auto registry = Open(user);
    std::string text;
    ASSERT_EQ(nt::ExportRegFile(*registry, HKEY_CURRENT_USER, "Keyboard Layout\\Preload", &text),
              ERROR_SUCCESS);
    EXPECT_EQ(text,
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Keyboard Layout\\Preload]\n"
              "\"1\"=\"00000409\"\n" +
                  expected + "\n");
  }
}

TEST_F(ProvisionTest, TheRootMayBeMissingOrEmptyButNothingElse) {
  // An existing empty root counts as missing and is accepted.
  dir_.Mkdir("share/layinst/station");
  ASSERT_EQ(Provision(), ERROR_SUCCESS) << last_error_;
  EXPECT_TRUE(nt::MayWriteMachineHive(paths_));

  // Trailing slashes on the root still place the machine hive at trailing/registry/machine.db.
  paths_.root = dir_.path() + "/trailing//";
  ASSERT_EQ(Provision(), ERROR_SUCCESS) << last_error_;
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/trailing/registry/machine.db"));

  paths_.root = dir_.path() + "/other";
  // A root holding an unrelated file is refused before provisioning with ERROR_ALREADY_EXISTS and
  // a message naming it, and the file's content is unchanged.
  dir_.Write("other/notes.txt", "mine");
  EXPECT_FALSE(nt::MayWriteMachineHive(paths_));
  EXPECT_EQ(Provision(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(last_error_, paths_.root + " exists but is not a station");
  EXPECT_EQ(dir_.Read("other/notes.txt"), "mine");
}

TEST_F(ProvisionTest, ProcessesProvisioningAtOnceShareOneStation) {
  // Each round uses a fresh root and three forked children, one per user, so all three provision
  // the same new station at once.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    paths_.root = dir_.path() + "/race" + std::to_string(round) + "/station";
    std::vector<pid_t> children;
    for (const char* user : {"alice", "bob", "carol"}) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::string error;
        // _exit ends the child without running the copied process's atexit handlers or gtest
        // teardown; the exit status carries the result to the parent.
        _exit(nt::ProvisionStation(paths_, user, {}, &error) == ERROR_SUCCESS ? 0 : 1);
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // After all children exit, nothing besides the station may remain beside it, and every hive
    // must pass the integrity check.
    EXPECT_EQ(Siblings(), std::set<std::string>{"station"});
    std::string report;
    EXPECT_TRUE(nt::CheckHiveIntegrity(paths_.MachineHive(), &report)) << report;
    for (const char* user : {"alice", "bob", "carol"}) {
      EXPECT_TRUE(nt::CheckHiveIntegrity(paths_.UserHive(user), &report)) << user << report;
    }
  }
}

TEST_F(ProvisionTest, HostServicesServeTheStationForTheirLifetime) {
  std::string error;
  {
    // With default options Open succeeds on a root that does not yet exist, and the keys read
    // below are then present.
    auto host = nt::HostServices::Open(paths_, {}, &error);
    ASSERT_NE(host, nullptr) << error;
    char directory[MAX_PATH];
    // While the host lives, the process-wide GetSystemDirectoryA and RegOpenKeyExA calls are
    // served from this station.
    ASSERT_GT(GetSystemDirectoryA(directory, sizeof directory), 0u);
    EXPECT_EQ(std::string(directory), paths_.SystemDirectory());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLayouts, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Once the host is destroyed, nt::Current() holds neither a registry nor a file service.
  EXPECT_EQ(nt::Current().registry, nullptr);
  EXPECT_EQ(nt::Current().files, nullptr);

  nt::StationPaths missing{dir_.path() + "/missing"};
  // With provisioning turned off, a missing root makes Open return null with an error naming the
  // root.
  EXPECT_EQ(nt::HostServices::Open(missing, {.provision = false}, &error), nullptr);
  EXPECT_NE(error.find(missing.root), std::string::npos) << error;
}

}  // namespace
