/*
 * Checks the keyboard driver at two levels: the session rules on their own (ApplyLoadFlags,
 * UnloadFromSession and the layout-name checks), written as tables of sessions before and after,
 * and the driver itself through the Win32-style calls inside a DriverStationTest fixture. The
 * fixture gives one test library several file names and registers layouts that point at good,
 * missing, misplaced and initialiser-bearing libraries. The first query or load builds the session
 * from the registry's Preload list, and later calls act on that session. Each refused call is
 * checked for its last-error code and for leaving the session as it was.
 */
#include "nt/keyboard/driver.h"

#include <gtest/gtest.h>

#include "nt/registry/hive_file.h"
#include "nt/registry_faults.h"
#include "nt/system.h"
#include "tests/keyboard/support/driver_station.h"

namespace {

using nt::kbd::KeyboardSession;

// Each row starts from `before`, applies one set of LoadKeyboardLayout flags for `layout` and
// expects `after`; a session is the loaded layouts in order plus the active one. Read together,
// the rows give these rules: KLF_UNLOADPREVIOUS does nothing without KLF_ACTIVATE or when the
// layout is already active. KLF_REORDER moves the layout to the head and activates it.
// KLF_REPLACELANG puts the new layout in the place of the one with the same low four digits
// (00000418 becomes 00010418), or only drops the old one when the new one is already loaded. An
// empty session makes the new layout active.
TEST(LoadFlagsTest, ActOnTheSessionAsTheirNamesSay) {
  struct Row {
    const char* name;
    KeyboardSession before;
    const char* layout;
    UINT flags;
    KeyboardSession after;
  } rows[] = {
      {"no flag adds at the end",
       {{"00000409"}, "00000409"},
       "00000418",
       0,
       {{"00000409", "00000418"}, "00000409"}},
      {"activate",
       {{"00000409"}, "00000409"},
       "00000418",
       KLF_ACTIVATE,
       {{"00000409", "00000418"}, "00000418"}},
      {"loaded already",
       {{"00000409", "00000418"}, "00000418"},
       "00000409",
       KLF_ACTIVATE,
       {{"00000409", "00000418"}, "00000409"}},
      {"activate and unload the previous",
       {{"00000409", "00000418"}, "00000418"},
       "00000409",
       KLF_ACTIVATE | KLF_UNLOADPREVIOUS,
       {{"00000409"}, "00000409"}},
      {"unload previous needs activate",
       {{"00000409"}, "00000409"},
       "00000418",
       KLF_UNLOADPREVIOUS,
       {{"00000409", "00000418"}, "00000409"}},
      {"reactivating the active unloads nothing",
       {{"00000409", "00000418"}, "00000409"},
       "00000409",
       KLF_ACTIVATE | KLF_UNLOADPREVIOUS,
       {{"00000409", "00000418"}, "00000409"}},
      {"reorder moves to the head and activates",
       {{"00000409", "00000418", "0000041d"}, "00000409"},
       "0000041d",
       KLF_REORDER,
       {{"0000041d", "00000409", "00000418"}, "0000041d"}},
      {"replace language in place",
       {{"00000409", "00000418", "0000041d"}, "00000409"},
       "00010418",
       KLF_REPLACELANG,
       {{"00000409", "00010418", "0000041d"}, "00000409"}},
      {"replace the active language",
       {{"00000409", "00000418"}, "00000418"},
       "00010418",
       KLF_REPLACELANG,
       {{"00000409", "00010418"}, "00010418"}},
      {"replace language when both are loaded",
       {{"00000418", "00000409", "00010418"}, "00000418"},
       "00010418",
       KLF_REPLACELANG,
       {{"00000409", "00010418"}, "00010418"}},
      {"the installer's activation, another language",
       {{"00000409"}, "00000409"},
       "00000418",
       29,
       {{"00000418"}, "00000418"}},
      {"the installer's activation, same language",
       {{"00000409", "00000418"}, "00000409"},
       "00010418",
       29,
       {{"00010418"}, "00010418"}},
      {"the installer's release",
       {{"00000409", "d0010418"}, "d0010418"},
       "00000409",
       5,
       {{"00000409"}, "00000409"}},
      {"names compare without case",
       {{"d0010418"}, "d0010418"},
       "D0010418",
       KLF_ACTIVATE,
       {{"D0010418"}, "D0010418"}},
      {"an empty session gets an active layout",
       {{}, ""},
       "00000409",
       0,
       {{"00000409"}, "00000409"}},
  };
  // Each row works on its own copy of `before`, so no row affects the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyboardSession session = row.before;
    nt::kbd::ApplyLoadFlags(session, row.layout, row.flags);
    EXPECT_EQ(session.layouts, row.after.layouts);
    EXPECT_EQ(session.active, row.after.active);
  }
}

// Unloading a layout that is not loaded leaves the session alone. Unloading the active one
// activates `fallback`, which goes to the head when it was not loaded (0000041d, 00000418 becomes
// 00000409, 0000041d). With an empty fallback, the first remaining layout becomes active.
// Unloading the last layout leaves no layouts and an empty active name.
TEST(UnloadTest, TakesTheLayoutOutAndFallsBackWhenItWasActive) {
  struct Row {
    const char* name;
    KeyboardSession before;
    const char* layout;
    const char* fallback;
    KeyboardSession after;
  } rows[] = {
      {"loaded, not active",
       {{"00000409", "00000418"}, "00000409"},
       "00000418",
       "00000409",
       {{"00000409"}, "00000409"}},
      {"active: the fallback, loaded already",
       {{"00000409", "00000418"}, "00000418"},
       "00000418",
       "00000409",
       {{"00000409"}, "00000409"}},
      {"active: the fallback joins the head",
       {{"0000041d", "00000418"}, "00000418"},
       "00000418",
       "00000409",
       {{"00000409", "0000041d"}, "00000409"}},
      {"active without a fallback: the first left",
       {{"0000041d", "00000418"}, "00000418"},
       "00000418",
       "",
       {{"0000041d"}, "0000041d"}},
      {"the last one: none left", {{"00000418"}, "00000418"}, "00000418", "", {{}, ""}},
      {"not loaded: nothing changes",
       {{"00000409"}, "00000409"},
       "00000418",
       "0000041d",
       {{"00000409"}, "00000409"}},
      {"names compare without case",
       {{"00000409", "D0010418"}, "D0010418"},
       "d0010418",
       "00000409",
       {{"00000409"}, "00000409"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyboardSession session = row.before;
    nt::kbd::UnloadFromSession(session, row.layout, row.fallback);
    EXPECT_EQ(session.layouts, row.after.layouts);
    EXPECT_EQ(session.active, row.after.active);
  }
}

// A name is exactly eight hex digits, in either case, whose low four digits (the language) are not
// zero, so 00010000 fails. The handle is the digits read as a number, but when the high four
// digits are zero the language is repeated there: 00000409 gives 0x04090409, while d0010418 stays
// 0xd0010418.
TEST(LayoutNameTest, IsEightHexDigitsWithALanguage) {
  EXPECT_TRUE(nt::kbd::IsLayoutName("00000409"));
  EXPECT_TRUE(nt::kbd::IsLayoutName("d0010418"));
  EXPECT_TRUE(nt::kbd::IsLayoutName("D0010418"));
  EXPECT_FALSE(nt::kbd::IsLayoutName("409"));
  EXPECT_FALSE(nt::kbd::IsLayoutName("0000040g"));
  EXPECT_FALSE(nt::kbd::IsLayoutName("00010000"));
  EXPECT_FALSE(nt::kbd::IsLayoutName("..\\00409"));
  EXPECT_FALSE(nt::kbd::IsLayoutName(" 0000409"));
  EXPECT_EQ(nt::kbd::LayoutHandle("00000409"), reinterpret_cast<HKL>(uintptr_t{0x04090409}));
  EXPECT_EQ(nt::kbd::LayoutHandle("d0010418"), reinterpret_cast<HKL>(uintptr_t{0xd0010418}));
}

// Copies the test library under three file names and puts a library with an initialiser in place
// as trapkeys.so, then registers layouts against them. 0000041d names casekeys.SO, which differs
// in case from the file CaseKeys.so. 00000408 names a path with directories, and 00000813 names a
// file that does not exist.
class KeyboardDriverTest : public testing_support::DriverStationTest {
 protected:
  KeyboardDriverTest() {
    for (const char* copy : {"testkeys.so", "romatest.so", "CaseKeys.so"}) {
      AddLibrary("testkeys.so", copy);
    }
    AddLibrary("bad_initialiser.so", "trapkeys.so");
    registry_.RegisterLayout("00000409", "testkeys.so");
    registry_.RegisterLayout("00000418", "romatest.so");
    registry_.RegisterLayout("d0010418", "romatest.so");
    registry_.RegisterLayout("0000041d", "casekeys.SO");
    registry_.RegisterLayout("00000408", "..\\station\\system32\\testkeys.so");
    registry_.RegisterLayout("00000813", "missing.so");
    registry_.RegisterLayout("00000807", "trapkeys.so");
  }

  // Prefills the buffer with "unset" so an untouched buffer shows up. A failed call becomes "error
  // N" with the last-error code, so each test compares a single string.
  std::string ActiveName() {
    char name[KL_NAMELENGTH] = "unset";
    if (!GetKeyboardLayoutNameA(name)) return "error " + std::to_string(GetLastError());
    return name;
  }
};

// Preload lists 00000418 twice; the session keeps only its first place, and the first entry is
// active.
TEST_F(KeyboardDriverTest, FirstUseLoadsThePreloadedLayoutsAndActivatesTheFirst) {
  registry_.SetPreload({"00000418", "00000409", "00000418"});
  EXPECT_EQ(ActiveName(), "00000418");
  KeyboardSession session;
  ASSERT_EQ(driver_.Session(&session), ERROR_SUCCESS);
  EXPECT_EQ(session.layouts, (std::vector<std::string>{"00000418", "00000409"}));
  // Later changes of Preload do not remake the session.
  registry_.SetPreload({"00000409"});
  EXPECT_EQ(ActiveName(), "00000418");
}

// 00000807's library has an initialiser and 00000813's file is missing, so both are left out and
// 0000041d, the first that loads, becomes active.
TEST_F(KeyboardDriverTest, FirstUseSkipsPreloadedLayoutsThatDoNotLoad) {
  registry_.SetPreload({"00000807", "00000813", "0000041d", "00000409"});
  EXPECT_EQ(ActiveName(), "0000041d");
  KeyboardSession session;
  ASSERT_EQ(driver_.Session(&session), ERROR_SUCCESS);
  EXPECT_EQ(session.layouts, (std::vector<std::string>{"0000041d", "00000409"}));
}

// A hive that cannot be read fails the first use instead of leaving the user
// with an empty session; a layout that is merely missing is left out.
TEST_F(KeyboardDriverTest, FirstUseFailsWhenAHiveCannotBeRead) {
  registry_.SetPreload({"00000813", "00000409"});  // 00000813's library is missing
  // Fails opening one key, or reading one value, with `code`.
  class FailingRead : public nt::RegistryWrapper {
   public:
    FailingRead(nt::Registry& target, std::string key, std::string value, LONG code)
        : RegistryWrapper(target), key_(std::move(key)), value_(std::move(value)), code_(code) {}
    // Compares the exact sub-key string passed in, so only an open by that relative path fails;
    // every other call is passed to the wrapped registry.
    LONG OpenKey(HKEY key, LPCSTR sub_key, REGSAM access, PHKEY result) override {
      if (sub_key != nullptr && key_ == sub_key) return code_;
      return RegistryWrapper::OpenKey(key, sub_key, access, result);
    }
    LONG QueryValue(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD length) override {
      if (name != nullptr && value_ == name) return code_;
      return RegistryWrapper::QueryValue(key, name, type, data, length);
    }

   private:
    std::string key_, value_;
    LONG code_;
  };
  // Joined with a layout name to form the key path that the driver opens for that layout.
  const std::string layouts = "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\";
  struct Row {
    const char* name;
    std::string key;
    std::string value;
    LONG code;
    std::string active;
  };
  // Each row fails one step of the first use. The first three codes come back as the last error of
  // GetKeyboardLayoutNameA. ERROR_ACCESS_DENIED on a layout's key is treated like a missing
  // layout, so 00000409 loads and becomes active.
  const Row rows[] = {
      {"the open of Preload", "Keyboard Layout\\Preload", "", ERROR_REGISTRY_CORRUPT,
       "error " + std::to_string(ERROR_REGISTRY_CORRUPT)},
      {"the read of Preload \"2\"", "", "2", ERROR_REGISTRY_IO_FAILED,
       "error " + std::to_string(ERROR_REGISTRY_IO_FAILED)},
      {"the open of the first layout's key", layouts + "00000813", "", ERROR_BADDB,
       "error " + std::to_string(ERROR_BADDB)},
      {"the first layout's key refused", layouts + "00000813", "", ERROR_ACCESS_DENIED, "00000409"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh store and driver in each row make each row's query a first use, and the failing
    // registry is installed for this scope only.
    nt::kbd::MemorySessionStore session;
    nt::kbd::KeyboardDriver driver(session);
    FailingRead failing(*registry_.get(), row.key, row.value, row.code);
    nt::ScopedServices scope(
        nt::Services{.files = &files_, .registry = &failing, .keyboard = &driver});
    EXPECT_EQ(ActiveName(), row.active);
    // The session stays empty exactly when the query failed, so a failed first use stores nothing.
    EXPECT_EQ(session.session().layouts.empty(), row.active.rfind("error", 0) == 0);
  }
}

// With no Preload set in this test and nothing loaded, the query fails with
// ERROR_INVALID_KEYBOARD_HANDLE rather than returning a name.
TEST_F(KeyboardDriverTest, NoLayoutAtAllIsAnError) {
  EXPECT_EQ(ActiveName(), "error " + std::to_string(ERROR_INVALID_KEYBOARD_HANDLE));
}

// The load runs the first use before it applies its flags, so the Preload layout stays at the head
// and 00000418 is added after it; its handle repeats the language, giving 0x04180418.
TEST_F(KeyboardDriverTest, LoadingJoinsTheFirstUseSession) {
  registry_.SetPreload({"00000409"});
  HKL layout = LoadKeyboardLayoutA("00000418", KLF_ACTIVATE);
  EXPECT_EQ(layout, reinterpret_cast<HKL>(uintptr_t{0x04180418}));
  EXPECT_EQ(session_.session().layouts, (std::vector<std::string>{"00000409", "00000418"}));
  EXPECT_EQ(ActiveName(), "00000418");
}

// Loaded as D0010418, the active name comes back as the registered d0010418, whereas
// ApplyLoadFlags on its own keeps the caller's spelling.
TEST_F(KeyboardDriverTest, ActiveNameIsSpelledAsTheRegistryStoresIt) {
  ASSERT_NE(LoadKeyboardLayoutA("D0010418", KLF_ACTIVATE), nullptr);
  EXPECT_EQ(ActiveName(), "d0010418");
}

// The registered file name casekeys.SO differs in case from the file CaseKeys.so; the driver's
// error text is printed if the load fails.
TEST_F(KeyboardDriverTest, FindsTheLayoutFileWithoutRegardToCase) {
  EXPECT_NE(LoadKeyboardLayoutA("0000041d", KLF_ACTIVATE), nullptr) << driver_.error();
}

// The rows run in turn on one session with KLF_UNLOADPREVIOUS set, so a refused load that still
// changed the session would drop 00000409 and show in that row's checks. The expected codes tell
// apart a bad name, an unregistered layout, a file with a directory part, a missing file and a
// library with an initialiser.
TEST_F(KeyboardDriverTest, RefusesWhatCannotBeLoadedAndLeavesTheSession) {
  registry_.SetPreload({"00000409"});
  struct Row {
    const char* name;
    const char* layout;
    DWORD error;
  } rows[] = {
      {"not hexadecimal", "0000040g", ERROR_INVALID_PARAMETER},
      {"too short", "409", ERROR_INVALID_PARAMETER},
      {"a path", "..\\..\\0409", ERROR_INVALID_PARAMETER},
      {"language 0", "00010000", ERROR_INVALID_PARAMETER},
      {"not registered", "00000c0c", ERROR_FILE_NOT_FOUND},
      {"layout file with a directory part", "00000408", ERROR_INVALID_NAME},
      {"layout file missing", "00000813", ERROR_MOD_NOT_FOUND},
      {"library with an initialiser", "00000807", ERROR_BAD_EXE_FORMAT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared first so that a code left over from an earlier row cannot pass the check.
    SetLastError(0);
    EXPECT_EQ(LoadKeyboardLayoutA(row.layout, KLF_ACTIVATE | KLF_UNLOADPREVIOUS), nullptr);
    EXPECT_EQ(GetLastError(), row.error) << driver_.error();
    EXPECT_FALSE(driver_.error().empty());
    EXPECT_EQ(ActiveName(), "00000409");
    EXPECT_EQ(session_.session().layouts, std::vector<std::string>{"00000409"});
  }
}

// The session is written to a hive file and read back by a new store and driver. The first block
// ends, destroying its store and driver, before the second store opens the file. Changing Preload
// to 0000041d in between shows that the second driver uses the stored session, not Preload.
TEST_F(KeyboardDriverTest, TheSessionLastsAcrossRunsInTheUsersHive) {
  const std::string hive = dir_.path() + "/station/user.db";
  std::string error;
  ASSERT_EQ(nt::CreateHiveFile(hive, 0600, &error), ERROR_SUCCESS) << error;
  registry_.SetPreload({"00000409"});
  {
    nt::kbd::SqliteSessionStore store(hive);
    nt::kbd::KeyboardDriver driver(store);
    HKL layout = nullptr;
    // KLF_REORDER puts 00000418 at the head, so the stored order is 00000418, 00000409.
    ASSERT_EQ(driver.Load("00000418", KLF_ACTIVATE | KLF_REORDER, &layout), ERROR_SUCCESS)
        << driver.error();
  }
  registry_.SetPreload({"0000041d"});
  nt::kbd::SqliteSessionStore store(hive);
  nt::kbd::KeyboardDriver driver(store);
  KeyboardSession session;
  ASSERT_EQ(driver.Session(&session), ERROR_SUCCESS);
  EXPECT_EQ(session.layouts, (std::vector<std::string>{"00000418", "00000409"}));
  EXPECT_EQ(session.active, "00000418");
}

}  // namespace
