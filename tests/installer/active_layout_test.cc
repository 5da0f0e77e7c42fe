/*
 * Exercises CInstallDlg's keyboard-layout steps: ReleaseActiveLayout, ActivateLayout and
 * RewriteDefaultPreload. Each case prepares the current user's Preload key in the fixture's
 * registry store, resets the dialog and runs the method inside InDialog. Some cases run it behind
 * an nt::FaultyRegistry that counts the registry calls or makes one of them fail. Results are read
 * from the fake keyboard's recorded loads, from the store afterwards and from the message boxes
 * shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/installer/installer_fixture.h"

namespace installer_test {
namespace {

using Loads = std::vector<std::pair<std::string, UINT>>;

class ActiveLayoutTest : public InstallerTest {
 protected:
  // Runs `body` in the dialog with a fresh call count; returns the registry
  // calls it made.
  template <typename Body>
  std::vector<std::string> Calls(Body body) {
    // The counting wrapper is installed only inside the dialog body, so calls made while the
    // dialog opens are not counted; the list is copied out before the scope ends.
    nt::FaultyRegistry counted(*store_);
    std::vector<std::string> calls;
    InDialog([&](CInstallDlg& dlg) {
      nt::ScopedServices scope(nt::Services{.registry = &counted});
      body(dlg);
      calls = counted.calls();
    });
    return calls;
  }

  void SetPreloadOne(const std::string& bytes) {
    HKEY key;
    ASSERT_EQ(store_->OpenKey(HKEY_CURRENT_USER, kPreloadKey, KEY_ALL_ACCESS, &key), 0);
    // The bytes are stored exactly as given, with no zero added, so a row can write its own zero
    // or store a value of length zero.
    store_->SetValue(key, "1", REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                     static_cast<DWORD>(bytes.size()));
    store_->CloseKey(key);
  }
};

TEST_F(ActiveLayoutTest, ReleaseSwitchesOnlyOffTheActiveLayout) {
  struct Row {
    const char* name;
    const char* active;
    const char* key;
    std::string preload_one;  // "-" for no value "1"
    Loads loads;
  } rows[] = {
      {"another layout is active", "00000409", "00010418", "00000409", {}},
      {"a name in another letter case is another layout", "0001041D", "0001041d", "00000409", {}},
      {"a catalogue key never equals a layout name", "00000418", "418", "00000409", {}},
      {"the active layout falls back on Preload 1",
       "00010418",
       "00010418",
       "00000409",
       {{"00000409", KLF_ACTIVATE | KLF_UNLOADPREVIOUS}}},
      {"Preload 1 stored with its zero",
       "00010418",
       "00010418",
       std::string("00000409\0", 9),
       {{"00000409", KLF_ACTIVATE | KLF_UNLOADPREVIOUS}}},
      // Nothing defined to load: the layout stays active.
      {"no Preload 1", "00010418", "00010418", "-", {}},
      {"Preload 1 longer than its buffer", "00010418", "00010418", "0000040900000409", {}},
      {"empty Preload 1", "00010418", "00010418", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The key is deleted and recreated empty so that no value from an earlier row survives into
    // this one.
    nt::DeleteKeyTree(*store_, HKEY_CURRENT_USER, kPreloadKey);
    Put(HKEY_CURRENT_USER, kPreloadKey, {});
    // "-" leaves value 1 out altogether, unlike the empty string, which stores a value of length
    // zero.
    if (row.preload_one != "-") SetPreloadOne(row.preload_one);
    keyboard_.active = row.active;
    keyboard_.loads.clear();
    dialog_.reset();
    const auto calls = Calls([&](CInstallDlg& dlg) { dlg.ReleaseActiveLayout(row.key); });
    EXPECT_EQ(keyboard_.loads, row.loads);
    // A key unlike the active layout must make no registry call at all; for the active layout the
    // calls are not checked.
    if (std::string(row.active) != row.key) {
      EXPECT_TRUE(calls.empty());
    }
    // No row, not even an overlong or empty Preload 1, may show a message box.
    EXPECT_TRUE(Boxes().empty());
  }
}

TEST_F(ActiveLayoutTest, ReleaseReportsAPreloadKeyItCannotOpen) {
  keyboard_.active = "00010418";
  nt::FaultyRegistry faulty(*store_);
  // Only opening HKCU Preload fails, so the release must stop there, load nothing and show a
  // system error box whose flags, 48, are MB_ICONEXCLAMATION.
  faulty.Fail({.call = "RegOpenKeyExA", .key = std::string("HKCU\\") + kPreloadKey},
              ERROR_ACCESS_DENIED);
  InDialog([&](CInstallDlg& dlg) {
    nt::ScopedServices scope(nt::Services{.registry = &faulty});
    dlg.ReleaseActiveLayout("00010418");
  });
  EXPECT_EQ(Boxes(), std::vector<framework::BoxRecord>{SystemErrorBox(ERROR_ACCESS_DENIED, 48)});
  EXPECT_TRUE(keyboard_.loads.empty());
}

TEST_F(ActiveLayoutTest, ActivateLoadsWithItsFlagsAndAlwaysSucceeds) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "load fails" : "load works");
    keyboard_.fail_loads = fail;
    keyboard_.loads.clear();
    BOOL result = FALSE;
    dialog_.reset();
    InDialog([&](CInstallDlg& dlg) { result = dlg.ActivateLayout("00010418"); });
    EXPECT_TRUE(result);
    EXPECT_EQ(
        keyboard_.loads,
        (Loads{{"00010418", KLF_ACTIVATE | KLF_UNLOADPREVIOUS | KLF_REORDER | KLF_REPLACELANG}}));
    // The flags add up as 1 + 4 + 8 + 16 = 29 for KLF_ACTIVATE, KLF_UNLOADPREVIOUS, KLF_REORDER
    // and KLF_REPLACELANG.
    EXPECT_EQ(29u, KLF_ACTIVATE | KLF_UNLOADPREVIOUS | KLF_REORDER | KLF_REPLACELANG);
  }
}

TEST_F(ActiveLayoutTest, RewriteRestoresPreloadOneAsTheDialogFoundIt) {
  Put(HKEY_CURRENT_USER, kPreloadKey, {{"1", "0000041d"}, {"2", "00000409"}});
  BOOL result = FALSE;
  InDialog([&](CInstallDlg& dlg) {
    // Written after the dialog opened, so the expected "0000041d" can only come from what the
    // dialog read when it opened; value 2 is left as stored.
    SetPreloadOne("00010418");  // as if something changed it meanwhile
    result = dlg.RewriteDefaultPreload();
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kPreloadKey), (Values{{"1", "0000041d"}, {"2", "00000409"}}));
}

TEST_F(ActiveLayoutTest, RewriteWritesNothingWithoutASavedDefault) {
  nt::DeleteKeyTree(*store_, HKEY_CURRENT_USER, kPreloadKey);
  Put(HKEY_CURRENT_USER, kPreloadKey, {});
  BOOL result = TRUE;
  std::vector<std::string> calls;
  // The Preload key was empty when the dialog opened, so nothing was saved: RewriteDefaultPreload
  // must return FALSE without a registry call and leave this value in place.
  InDialog([&](CInstallDlg& dlg) {
    SetPreloadOne("00010418");  // the first install of a user without layouts
    nt::FaultyRegistry counted(*store_);
    nt::ScopedServices scope(nt::Services{.registry = &counted});
    result = dlg.RewriteDefaultPreload();
    calls = counted.calls();
  });
  EXPECT_FALSE(result);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kPreloadKey), (Values{{"1", "00010418"}}));
}

TEST_F(ActiveLayoutTest, RewriteFailuresHaveTheirOwnMessages) {
  const std::string preload = std::string("HKCU\\") + kPreloadKey;
  struct Row {
    const char* name;
    nt::RegistryCall call;
    const char* text;
    const char* caption;
  } rows[] = {
      {"opening the current-user root",
       {.call = "RegOpenKeyExA", .key = "HKCU"},
       "RegOpenKeyEx Error",
       "RegOpenKeyEx on HCU"},
      {"opening the Preload key",
       {.call = "RegOpenKeyExA", .key = preload},
       "RegOpenKeyEx Error",
       "RegOpenKeyEx on HCU\\Keyboard Layout\\Preload"},
      {"writing value 1",
       {.call = "RegSetValueExA", .key = preload, .value = "1"},
       "RegSetValueEx Error",
       "RegSetValueEx on HCU\\Keyboard Layout\\Preload"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dialog_.reset();
    ui_.ClearBoxes();
    BOOL result = TRUE;
    InDialog([&](CInstallDlg& dlg) {
      nt::FaultyRegistry faulty(*store_);
      // Every row fails a different step with the same code, ERROR_CANTWRITE, so only the box text
      // and caption tell which step failed.
      faulty.Fail(row.call, ERROR_CANTWRITE);
      nt::ScopedServices scope(nt::Services{.registry = &faulty});
      result = dlg.RewriteDefaultPreload();
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(Boxes(), (std::vector<framework::BoxRecord>{{owner(), row.text, row.caption, 48}}));
  }
}

}  // namespace
}  // namespace installer_test
