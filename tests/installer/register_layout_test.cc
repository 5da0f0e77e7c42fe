/*
 * Tests how CInstallDlg::RegisterLayout writes a layout into the fixture's registry: it adds the
 * key to the current user's Preload values, replaces the Keyboard Layouts key's value with key and
 * file, and fills the layout's subkey. Each call runs inside a live dialog through InDialog, and
 * results are read back with Get and Subkeys. Tables of rows share one store, so each row first
 * rebuilds the keys it checks and resets dialog_ so the row gets a new dialog. Failures are
 * checked through the message boxes the fixture records and through what the registry holds
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/cwinapp.h"
#include "tests/installer/installer_fixture.h"

namespace installer_test {
namespace {

class RegisterLayoutTest : public InstallerTest {
 protected:
  // The defaults describe one registration of key 00010418 with id 3, file NEW.DLL and text
  // Romanian.
  BOOL Register(const char* key = "00010418", const char* id = "3", const char* file = "NEW.DLL",
                const char* text = "Romanian") {
    BOOL ok = FALSE;
    // ok is captured by reference and set from inside the dialog's run.
    InDialog([&](CInstallDlg& dlg) { ok = dlg.RegisterLayout(key, id, file, text); });
    return ok;
  }
  std::string LayoutPath(const char* key = "00010418") {
    return std::string(kLayoutsKey) + "\\" + key;
  }
};

// The key is added under the next number after the highest numeric name, unless some value already
// holds exactly that data. Names 1, 3, 2 give 4, because the highest is 3, not the last. Names 1,
// x give 2, because x is skipped. Nine values give 10, so names compare as numbers. "0001041D"
// does not match "0001041d", so a third value is added. A value named "02" holding the key counts
// as present.
TEST_F(RegisterLayoutTest, PreloadGetsTheLayoutOnce) {
  struct Row {
    const char* name;
    Values before;
    const char* key;
    Values after;
  } rows[] = {
      {"added after the last",
       {{"1", "00000409"}, {"2", "00000418"}},
       "00010418",
       {{"1", "00000409"}, {"2", "00000418"}, {"3", "00010418"}}},
      {"already preloaded: written again, no new value",
       {{"1", "00000409"}, {"2", "00000418"}, {"3", "00010418"}},
       "00010418",
       {{"1", "00000409"}, {"2", "00000418"}, {"3", "00010418"}}},
      {"after nine values comes 10",
       {{"1", "a"},
        {"2", "b"},
        {"3", "c"},
        {"4", "d"},
        {"5", "e"},
        {"6", "f"},
        {"7", "g"},
        {"8", "h"},
        {"9", "i"}},
       "00010418",
       {{"1", "a"},
        {"2", "b"},
        {"3", "c"},
        {"4", "d"},
        {"5", "e"},
        {"6", "f"},
        {"7", "g"},
        {"8", "h"},
        {"9", "i"},
        {"10", "00010418"}}},
      {"letter case of the data counts",
       {{"1", "00000409"}, {"2", "0001041D"}},
       "0001041d",
       {{"1", "00000409"}, {"2", "0001041D"}, {"3", "0001041d"}}},
      // No value that holds another layout is ever replaced.
      {"an empty Preload key starts at 1", {}, "00010418", {{"1", "00010418"}}},
      {"the last value is not the highest",
       {{"1", "00000409"}, {"3", "00000418"}, {"2", "0000041d"}},
       "00010418",
       {{"1", "00000409"}, {"3", "00000418"}, {"2", "0000041d"}, {"4", "00010418"}}},
      {"names that are not numbers",
       {{"1", "00000409"}, {"x", "00000418"}},
       "00010418",
       {{"1", "00000409"}, {"x", "00000418"}, {"2", "00010418"}}},
      {"preloaded under a name with a leading zero",
       {{"1", "00000409"}, {"02", "00010418"}},
       "00010418",
       {{"1", "00000409"}, {"02", "00010418"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Preload is deleted and rebuilt for every row. The Keyboard Layouts key is put with no values
    // so that it exists before the call.
    nt::DeleteKeyTree(*store_, HKEY_CURRENT_USER, kPreloadKey);
    Put(HKEY_CURRENT_USER, kPreloadKey, row.before);
    Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {});
    dialog_.reset();
    EXPECT_TRUE(Register(row.key));
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kPreloadKey), row.after);
  }
}

// Whatever single value the Keyboard Layouts key held, or none, afterwards it holds exactly one:
// the new key naming its file.
TEST_F(RegisterLayoutTest, WritesTheLastInstallationValueAndTheSubkey) {
  struct Row {
    const char* name;
    Values before;
  } rows[] = {
      {"no value before", {}},
      {"one value before, whatever its name", {{"0001041d", "SW.DLL"}}},
      {"one foreign value", {{"Something", "else"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, kLayoutsKey);
    Put(HKEY_LOCAL_MACHINE, kLayoutsKey, row.before);
    dialog_.reset();
    EXPECT_TRUE(Register());
    // Values compare in order, and a new subkey gets File, Text and Id in that order.
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kLayoutsKey), (Values{{"00010418", "NEW.DLL"}}));
    EXPECT_EQ(
        Get(HKEY_LOCAL_MACHINE, LayoutPath()),
        (Values{{"Layout File", "NEW.DLL"}, {"Layout Text", "Romanian"}, {"Layout Id", "3"}}));
  }
}

// Two values make the call return FALSE with one box (owner, message, application name, type 0).
// No Keyboard Layouts value changes and no subkey is made. The Preload value written before the
// refusal stays.
TEST_F(RegisterLayoutTest, TwoValuesRefuseAndKeepThePreloadValue) {
  Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {{"a", "1"}, {"b", "2"}});
  EXPECT_FALSE(Register());
  EXPECT_EQ(Boxes(), (std::vector<framework::BoxRecord>{
                         {owner(),
                          "HKLM\\CurrentControlSet\\Control\\Keyboard Layouts has more than one "
                          "value installation cannot safely proceed!",
                          AfxGetAppName(), 0}}));
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kLayoutsKey), (Values{{"a", "1"}, {"b", "2"}}));
  EXPECT_TRUE(Subkeys(HKEY_LOCAL_MACHINE, kLayoutsKey).empty());
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kPreloadKey), (Values{{"1", "00000409"}, {"2", "00010418"}}));
}

TEST_F(RegisterLayoutTest, ExistingSubkeyKeepsItsOtherValues) {
  Put(HKEY_LOCAL_MACHINE, LayoutPath(),
      {{"Layout File", "OLD.DLL"}, {"Layout Display Name", "kept"}, {"Layout Id", "9"}});
  EXPECT_TRUE(Register());
  // Existing values are overwritten in place, an unrelated value keeps its data and position, and
  // the missing Layout Text is appended.
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, LayoutPath()), (Values{{"Layout File", "NEW.DLL"},
                                                           {"Layout Display Name", "kept"},
                                                           {"Layout Id", "3"},
                                                           {"Layout Text", "Romanian"}}));
}

TEST_F(RegisterLayoutTest, TextsAreStoredExactlyAndWhole) {
  const std::string long_text(60, 'T');
  EXPECT_TRUE(Register("00010418", "3", "NEW.DLL", "Romanian  "));
  // at(1) is Layout Text, the second value in the subkey's order.
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, LayoutPath())->at(1), (Value{"Layout Text", "Romanian  "}));
  HKEY key;
  ASSERT_EQ(store_->OpenKey(HKEY_LOCAL_MACHINE, LayoutPath().c_str(), KEY_READ, &key), 0);
  BYTE data[64];
  DWORD size = sizeof data;
  ASSERT_EQ(store_->QueryValue(key, "Layout Text", nullptr, data, &size), 0);
  // 10 bytes is "Romanian" (8) plus its two trailing spaces: the data is not trimmed and has no
  // terminator added.
  EXPECT_EQ(size, 10u) << "no terminating zero is stored";
  store_->CloseKey(key);

  dialog_.reset();
  // A 60-character text is stored whole as well.
  EXPECT_TRUE(Register("00010418", "3", "NEW.DLL", long_text.c_str()));
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, LayoutPath())->at(1), (Value{"Layout Text", long_text}));
}

// Each row fails one registry call, matched by function, key path and sometimes value name, with
// ERROR_CANTWRITE. Opens and reads expect box type 48; writes, deletes and creates expect 64.
// layouts_after shows the order of steps: the old value is deleted before the new one is written,
// and the subkey is created only after that.
TEST_F(RegisterLayoutTest, FailuresAreReportedWithTheirTypes) {
  const std::string layouts = std::string("HKLM\\") + kLayoutsKey;
  const std::string preload = std::string("HKCU\\") + kPreloadKey;
  struct Row {
    const char* name;
    nt::RegistryCall call;
    UINT type;
    Values layouts_after;  // the Keyboard Layouts key's values afterwards
    bool subkey_after;
  } rows[] = {
      {"opening the current-user root",
       {.call = "RegOpenKeyExA", .key = "HKCU"},
       48,
       {{"0001041d", "SW.DLL"}},
       false},
      {"opening the Preload key",
       {.call = "RegOpenKeyExA", .key = preload},
       48,
       {{"0001041d", "SW.DLL"}},
       false},
      {"reading the Preload values",
       {.call = "RegEnumValueA", .key = preload},
       48,
       {{"0001041d", "SW.DLL"}},
       false},
      {"writing the Preload value",
       {.call = "RegSetValueExA", .key = preload},
       64,
       {{"0001041d", "SW.DLL"}},
       false},
      {"opening the local-machine root",
       {.call = "RegOpenKeyExA", .key = "HKLM"},
       48,
       {{"0001041d", "SW.DLL"}},
       false},
      {"opening the Keyboard Layouts key",
       {.call = "RegOpenKeyExA", .key = layouts},
       48,
       {{"0001041d", "SW.DLL"}},
       false},
      {"reading the Keyboard Layouts values",
       {.call = "RegEnumValueA", .key = layouts},
       48,
       {{"0001041d", "SW.DLL"}},
       false},
      {"deleting the last installation",
       {.call = "RegDeleteValueA", .key = layouts, .value = "0001041d"},
       64,
       {{"0001041d", "SW.DLL"}},
       false},
      {"writing the last installation",
       {.call = "RegSetValueExA", .key = layouts, .value = "00010418"},
       64,
       {},
       false},
      {"creating the subkey",
       {.call = "RegCreateKeyExA", .key = layouts + "\\00010418"},
       64,
       {{"00010418", "NEW.DLL"}},
       false},
      {"writing Layout File",
       {.call = "RegSetValueExA", .key = layouts + "\\00010418", .value = "Layout File"},
       64,
       {{"00010418", "NEW.DLL"}},
       true},
      {"writing Layout Text",
       {.call = "RegSetValueExA", .key = layouts + "\\00010418", .value = "Layout Text"},
       64,
       {{"00010418", "NEW.DLL"}},
       true},
      {"writing Layout Id",
       {.call = "RegSetValueExA", .key = layouts + "\\00010418", .value = "Layout Id"},
       64,
       {{"00010418", "NEW.DLL"}},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The Keyboard Layouts key is rebuilt with one old value for each row, so the delete step has
    // something to delete.
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, kLayoutsKey);
    Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {{"0001041d", "SW.DLL"}});
    dialog_.reset();
    ui_.ClearBoxes();
    BOOL ok = TRUE;
    InDialog([&](CInstallDlg& dlg) {
      registry_.Fail(row.call, ERROR_CANTWRITE);  // the dialog has read Preload by now
      ok = dlg.RegisterLayout("00010418", "3", "NEW.DLL", "Romanian");
    });
    // Faults are cleared before the checks, so the reads that follow are not failed too.
    registry_.ClearFaults();
    EXPECT_FALSE(ok);
    // Exactly one box is expected, built from the error code and the row's type.
    EXPECT_EQ(Boxes(),
              std::vector<framework::BoxRecord>{SystemErrorBox(ERROR_CANTWRITE, row.type)});
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kLayoutsKey), row.layouts_after);
    EXPECT_EQ(!Subkeys(HKEY_LOCAL_MACHINE, kLayoutsKey).empty(), row.subkey_after);
  }
}

}  // namespace
}  // namespace installer_test
