// The fault-injecting registry: each way of failing a call, on the call
// sequences the installer makes.
#include "nt/registry_faults.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nt/registry.h"
#include "nt/system.h"

namespace {

constexpr char kLayouts[] = "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";

// store_ must be declared before faulty_, because faulty_ is built on *store_. The handles are
// members so that the step lambdas can write into them.
class FaultyRegistryTest : public testing::Test {
 protected:
  FaultyRegistryTest() : store_(Seeded()), faulty_(*store_) {}

  // A local-machine hive with one layout and a user hive with its Preload key.
  static std::unique_ptr<nt::Registry> Seeded() {
    // This store is the service only while seeding, and the results of these calls are not
    // checked.
    auto store = nt::MakeMemoryRegistry();
    nt::ScopedServices scope({.registry = store.get()});
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kLayouts) + "\\00000409").c_str(), 0, nullptr,
                    0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    RegCreateKeyExA(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    // Writes 8 bytes with no terminating zero.
    RegSetValueExA(key, "1", 0, REG_SZ, reinterpret_cast<const BYTE*>("00000409"), 8);
    RegCloseKey(key);
    return store;
  }

  // The registration's calls, step by step: the step that fails and its code
  // (0 when all succeed).
  std::pair<int, LONG> Register() {
    // Thirteen steps, each making exactly one Reg* call, so the call number of a step equals its
    // 1-based step number. root_ is reused by steps 1 and 5, and subkey_ by steps 9 and 13.
    std::vector<std::function<LONG()>> steps = {
        [&] { return RegOpenKeyExA(HKEY_CURRENT_USER, nullptr, 0, KEY_ALL_ACCESS, &root_); },
        [&] {
          return RegOpenKeyExA(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", 0, KEY_ALL_ACCESS,
                               &preload_);
        },
        [&] { return Write(preload_, "2", "00010418"); },
        [&] { return RegCloseKey(preload_); },
        [&] { return RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, &root_); },
        [&] { return RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLayouts, 0, KEY_ALL_ACCESS, &layouts_); },
        [&] { return Write(layouts_, "00010418", "romakeys.so"); },
        [&] { return RegDeleteValueA(layouts_, "00010418"); },
        [&] {
          char reg_sz[] = "REG_SZ";
          return RegCreateKeyExA(layouts_, "00010418", 0, reg_sz, 0, KEY_ALL_ACCESS, nullptr,
                                 &subkey_, nullptr);
        },
        [&] { return Write(subkey_, "Layout File", "romakeys.so"); },
        [&] { return Write(subkey_, "Layout Text", "Romanian"); },
        [&] { return Write(subkey_, "Layout Id", "3"); },
        [&] {
          return RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kLayouts) + "\\00000409").c_str(),
                               0, KEY_ALL_ACCESS, &subkey_);
        },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
      // Any nonzero code counts as a failure. It stops the run and is reported with the step's
      // 1-based number.
      if (LONG rc = steps[i]()) return {static_cast<int>(i + 1), rc};
    }
    return {0, ERROR_SUCCESS};
  }

  // Stores the text without a terminating zero.
  static LONG Write(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size()));
  }

  std::unique_ptr<nt::Registry> store_;
  nt::FaultyRegistry faulty_;
  HKEY root_ = nullptr, preload_ = nullptr, layouts_ = nullptr, subkey_ = nullptr;
};

TEST_F(FaultyRegistryTest, EveryStepCanBeMadeToFail) {
  // Each row names the step the arranged fault should stop and the code it should return. Key
  // names match whatever their case, written as HKCU, HKLM or in full, and with or without a
  // trailing backslash.
  struct Row {
    const char* name;
    std::function<void(nt::FaultyRegistry&)> arrange;
    int failing_step;
    LONG code;
  } rows[] = {
      {"nothing broken", [](nt::FaultyRegistry&) {}, 0, ERROR_SUCCESS},
      {"the current-user root", [](auto& f) { f.DenyFullAccess("HKCU"); }, 1, ERROR_ACCESS_DENIED},
      {"the Preload key",
       [](auto& f) { f.DenyFullAccess("hkey_current_user\\keyboard layout\\preload"); }, 2,
       ERROR_ACCESS_DENIED},
      {"the Preload write",
       [](auto& f) {
         f.Fail({.call = "RegSetValueExA", .key = "HKCU\\Keyboard Layout\\Preload"},
                ERROR_CANTWRITE);
       },
       3, ERROR_CANTWRITE},
      {"the local-machine root by call number",
       [](auto& f) { f.FailCall(5, ERROR_REGISTRY_IO_FAILED); }, 5, ERROR_REGISTRY_IO_FAILED},
      {"the first open of the local-machine root",
       [](auto& f) {
         // Occurrence 1 picks step 5. Step 6 also opens under HKLM, but its key name is the longer
         // path, so it is a different key.
         f.Fail({.call = "RegOpenKeyExA", .key = "HKLM", .occurrence = 1}, ERROR_ACCESS_DENIED);
       },
       5, ERROR_ACCESS_DENIED},
      {"the Keyboard Layouts key",
       [](auto& f) { f.DenyFullAccess(std::string("HKLM\\") + kLayouts); }, 6, ERROR_ACCESS_DENIED},
      {"the last-installation value",
       [](auto& f) {
         f.Fail({.call = "RegSetValueExA",
                 .key = std::string("HKLM\\") + kLayouts,
                 .value = "00010418"},
                ERROR_DISK_FULL);
       },
       7, ERROR_DISK_FULL},
      {"the delete of the one value",
       [](auto& f) { f.Fail({.call = "RegDeleteValueA"}, ERROR_ACCESS_DENIED); }, 8,
       ERROR_ACCESS_DENIED},
      {"the layout's subkey",
       [](auto& f) { f.Fail({.call = "RegCreateKeyExA"}, ERROR_ACCESS_DENIED); }, 9,
       ERROR_ACCESS_DENIED},
      {"the subkey by its path",
       [](auto& f) { f.DenyFullAccess(std::string("HKLM\\") + kLayouts + "\\00010418"); }, 9,
       ERROR_ACCESS_DENIED},
      {"the second call of any kind on the subkey",
       [](auto& f) {
         f.Fail({.key = std::string("HKLM\\") + kLayouts + "\\00010418", .occurrence = 2},
                ERROR_CANTWRITE);
       },
       10, ERROR_CANTWRITE},
      {"Layout Text, in any key",
       [](auto& f) { f.Fail({.call = "RegSetValueExA", .value = "Layout Text"}, ERROR_CANTWRITE); },
       11, ERROR_CANTWRITE},
      {"Layout Id, its key in other letters",
       [](auto& f) {
         f.Fail({.call = "RegSetValueExA",
                 .key = "hkey_local_machine\\system\\currentcontrolset\\control\\"
                        "keyboard layouts\\00010418\\",
                 .value = "Layout Id"},
                ERROR_CANTWRITE);
       },
       12, ERROR_CANTWRITE},
      {"a value of that name in another key",
       [](auto& f) {
         f.Fail({.key = "HKCU\\Keyboard Layout\\Preload", .value = "Layout Text"}, ERROR_CANTWRITE);
       },
       0, ERROR_SUCCESS},
      {"a value name in other letters is another value",
       [](auto& f) { f.Fail({.value = "layout text"}, ERROR_CANTWRITE); }, 0, ERROR_SUCCESS},
      {"an occurrence past the last",
       [](auto& f) {
         f.Fail(
             {.call = "RegSetValueExA", .key = "HKCU\\Keyboard Layout\\Preload", .occurrence = 2},
             ERROR_CANTWRITE);
       },
       0, ERROR_SUCCESS},
      {"an existing layout's subkey",
       [](auto& f) {
         f.DenyFullAccess(std::string("HKEY_LOCAL_MACHINE\\") + kLayouts + "\\00000409");
       },
       13, ERROR_ACCESS_DENIED},
  };
  // Each row builds its own seeded store and wrapper rather than using the fixture's, so faults
  // and counts never carry from one row to the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto store = Seeded();
    nt::FaultyRegistry faulty(*store);
    row.arrange(faulty);
    nt::ScopedServices scope({.registry = &faulty});
    SetLastError(0);
    auto [step, code] = Register();
    EXPECT_EQ(step, row.failing_step);
    EXPECT_EQ(code, row.code);
    // An injected failure must also set the last error. A clean run leaves the 0 set just before
    // it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(row.code));
  }
}

// A fault set in the middle of a run counts its occurrences from then on, so
// a test can name "the first open of the Preload key" after a dialog has
// opened it for itself.
TEST_F(FaultyRegistryTest, OccurrencesCountFromTheMomentTheFaultIsSet) {
  nt::ScopedServices scope({.registry = &faulty_});
  // The open at 701 comes before the fault is set, so it does not count. The open at 705 is
  // occurrence 1 and fails, and the open after it succeeds again.
  const nt::RegistryCall first_open{
      .call = "RegOpenKeyExA", .key = "HKCU\\Keyboard Layout\\Preload", .occurrence = 1};
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  faulty_.Fail(first_open, ERROR_CANTREAD);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", 0, KEY_READ, &key),
            ERROR_CANTREAD);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(FaultyRegistryTest, DeniedKeysStillReadAndCallsAreLogged) {
  nt::ScopedServices scope({.registry = &faulty_});
  // Only full-access opens are refused, whether they come from the root or through a parent
  // handle, and whatever the case or trailing backslash.
  faulty_.DenyFullAccess(std::string("HKLM\\") + kLayouts);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLayouts, 0, KEY_ALL_ACCESS, &key),
            ERROR_ACCESS_DENIED);
  HKEY system = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System", 0, KEY_ALL_ACCESS, &system), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(system, "currentcontrolset\\control\\keyboard layouts\\", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_ACCESS_DENIED);
  // The same key opened with KEY_READ is allowed and can be enumerated.
  ASSERT_EQ(
      RegOpenKeyExA(system, "CurrentControlSet\\Control\\Keyboard Layouts", 0, KEY_READ, &key),
      ERROR_SUCCESS);
  // The name is built from the root's long form and the spellings used at each open: "System" from
  // the open of system, and the rest from this call.
  EXPECT_EQ(faulty_.KeyNameOf(key),
            "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Keyboard Layouts");
  char name[40];
  DWORD length = 40;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(system), ERROR_SUCCESS);
  // The log lists every call made through the wrapper, including the two refused opens.
  EXPECT_EQ(faulty_.calls(), (std::vector<std::string>{
                                 "RegOpenKeyExA", "RegOpenKeyExA", "RegOpenKeyExA", "RegOpenKeyExA",
                                 "RegEnumKeyExA", "RegCloseKey", "RegCloseKey"}));
  // Once the faults are cleared, the full-access open that was refused succeeds.
  faulty_.ClearFaults();
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLayouts, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
