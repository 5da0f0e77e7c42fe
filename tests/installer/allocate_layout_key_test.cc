/*
 * Tests CInstallDlg::AllocateLayoutKey, which chooses a subkey name under HKLM Keyboard Layouts
 * and a Layout Id for a layout file of the catalogue's language. Each row rebuilds the Keyboard
 * Layouts key from its subkeys, reopens the dialog and compares the result as "key/id". The rows
 * set out the rules. The first subkey of the same language whose Layout File equals the file
 * exactly is reused with its own name and Layout Id. Otherwise the lowest free variant number
 * fills the high four hex digits, and the Layout Id is one above the largest readable one, or 0
 * when there is none. Failures show a message box and leave the inputs. VariantsOf0418 fakes a key
 * that holds variants in bulk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/installer/installer_fixture.h"

namespace installer_test {
namespace {

// A subkey of the Keyboard Layouts key; a null file or id is an absent value.
struct Layout {
  const char* name;
  const char* file;
  const char* id;
};

// catalogue_key and file are the inputs; key and layout_id are the expected outputs.
struct AllocationRow {
  const char* name;
  const char* catalogue_key;
  const char* file;
  std::vector<Layout> layouts;  // in enumeration order
  const char* key;
  const char* layout_id;
};

class AllocateLayoutKeyTest : public InstallerTest {
 protected:
  void PutLayouts(const std::vector<Layout>& layouts) {
    for (const Layout& layout : layouts) {
      Values values;
      if (layout.file) values.emplace_back("Layout File", layout.file);
      if (layout.id) values.emplace_back("Layout Id", layout.id);
      Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\" + layout.name, values);
    }
  }

  // The allocation's result: "key/id" on success, "false key/id" with the
  // unchanged inputs after a failure. `arm` runs in the open dialog first.
  std::string Allocate(const char* catalogue_key, const char* file,
                       const std::function<void(nt::FaultyRegistry&)>& arm = {}) {
    // key goes both ways: the catalogue key goes in and the chosen subkey name comes back, while
    // layout_id starts empty.
    CString key = catalogue_key;
    CString layout_id;
    BOOL ok = FALSE;
    InDialog([&](CInstallDlg& dlg) {
      // The fault is armed after the dialog is open, so only calls made by the allocation itself
      // can fail.
      if (arm) arm(registry_);
      ok = dlg.AllocateLayoutKey(key, layout_id, file);
    });
    // Faults are cleared so that the next row or test starts with a working registry.
    registry_.ClearFaults();
    return (ok ? "" : "false ") + key.str() + "/" + layout_id.str();
  }
};

TEST_F(AllocateLayoutKeyTest, ChoosesKeyAndLayoutId) {
  // In the first row 00000418 already exists, so variant 1 gives 00010418, and the largest Layout
  // Id, 2, gives 3. Ids are read as hexadecimal, so 0010, 0011 and 0014 give 15. They are written
  // without leading zeros, so "0003" comes back as 3. A subkey name counts by its number, not its
  // text: "0000000020418" is variant 2 of 0418, and "0000041D" is of language 41d, while the new
  // key is written in small letters.
  const AllocationRow rows[] = {
      {.name = "first install",
       .catalogue_key = "418",
       .file = "NEW.DLL",
       .layouts = {{"00000409", "US.DLL", nullptr},
                   {"00000418", "RO.DLL", nullptr},
                   {"00010409", "DV.DLL", "0002"},
                   {"00020409", "IN.DLL", "0001"}},
       .key = "00010418",
       .layout_id = "3"},
      {.name = "the same install again reuses its registration",
       .catalogue_key = "418",
       .file = "NEW.DLL",
       .layouts = {{"00000409", "US.DLL", nullptr},
                   {"00000418", "RO.DLL", nullptr},
                   {"00010409", "DV.DLL", "0002"},
                   {"00010418", "NEW.DLL", "3"},
                   {"00020409", "IN.DLL", "0001"}},
       .key = "00010418",
       .layout_id = "3"},
      {.name = "equal Layout Ids raise the next one; lower-case key",
       .catalogue_key = "41d",
       .file = "SW.DLL",
       .layouts = {{"0000041D", "SV.DLL", nullptr},
                   {"00010409", "DV.DLL", "0001"},
                   {"00020409", "IN.DLL", "0002"}},
       .key = "0001041d",
       .layout_id = "3"},
      {.name = "Layout Ids of the language count like all others",
       .catalogue_key = "408",
       .file = "GR.DLL",
       .layouts = {{"00000408", "EL.DLL", nullptr},
                   {"00010405", "CZ.DLL", "0014"},
                   {"00010408", "E2.DLL", "0010"},
                   {"00020408", "E3.DLL", "0011"}},
       .key = "00030408",
       .layout_id = "15"},
      {.name = "no subkey of the language",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000409", "US.DLL", "0001"}},
       .key = "00000418",
       .layout_id = "2"},
      {.name = "no Layout Id anywhere",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000409", "US.DLL", nullptr}},
       .key = "00000418",
       .layout_id = "0"},
      {.name = "Layout Ids met as 2, 1",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00010409", "A.DLL", "2"}, {"00020409", "B.DLL", "1"}},
       .key = "00000418",
       .layout_id = "3"},
      {.name = "a file name in another letter case is no match",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000418", "new.dll", "0004"}},
       .key = "00010418",
       .layout_id = "5"},
      {.name = "a subkey of the language without values",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000418", nullptr, nullptr}},
       .key = "00010418",
       .layout_id = "0"},
      {.name = "higher variant met first",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"0000000020418", "B.DLL", nullptr}, {"00000418", "A.DLL", nullptr}},
       .key = "00010418",
       .layout_id = "0"},
      {.name = "catalogue key of more than four digits counts by its low bits",
       .catalogue_key = "10418",
       .file = "NEW.DLL",
       .layouts = {{"00000418", "RO.DLL", nullptr}},
       .key = "00010418",
       .layout_id = "0"},
      {.name = "a catalogue key of more than sixteen digits still counts by its low bits",
       .catalogue_key = "fedcba98765432100418",
       .file = "NEW.DLL",
       .layouts = {{"00000418", "RO.DLL", nullptr}},
       .key = "00010418",
       .layout_id = "0"},
      {.name = "a catalogue key read by its leading digits",
       .catalogue_key = "41dx",
       .file = "NEW.DLL",
       .layouts = {},
       .key = "0000041d",
       .layout_id = "0"},
      // Where the plain count of variants would collide with a subkey of
      // another file, the first free variant is taken.
      {.name = "a gap in the variants is filled",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000418", "A.DLL", "1"}, {"00020418", "C.DLL", "2"}},
       .key = "00010418",
       .layout_id = "3"},
      {.name = "no variant 0: variant 0 is free",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00010418", "A.DLL", "1"}, {"00020418", "B.DLL", "2"}},
       .key = "00000418",
       .layout_id = "3"},
      // On a match, the matching subkey's own key and Layout Id, whatever follows.
      {.name = "a later subkey of the language does not move a match",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000418", "RO.DLL", "1"},
                   {"00010418", "NEW.DLL", "0003"},
                   {"00020418", "OTHER.DLL", "5"}},
       .key = "00010418",
       .layout_id = "3"},
      {.name = "the first of two matches",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00010418", "NEW.DLL", "7"}, {"00020418", "NEW.DLL", "8"}},
       .key = "00010418",
       .layout_id = "7"},
      {.name = "a match out of order keeps its own variant",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000418", "RO.DLL", "1"}, {"00050418", "NEW.DLL", "9"}},
       .key = "00050418",
       .layout_id = "9"},
      {.name = "a match without Layout Id gets one that no layout uses",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000418", "RO.DLL", "0004"},
                   {"00010418", "NEW.DLL", nullptr},
                   {"00020409", "IN.DLL", "0020"}},
       .key = "00010418",
       .layout_id = "21"},
      {.name = "subkey names that are not numbers are passed over",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"Extra", "NEW.DLL", "0001"}, {"00000418", "RO.DLL", nullptr}},
       .key = "00010418",
       .layout_id = "2"},
      {.name = "the largest Layout Id but one leaves the largest",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000409", "US.DLL", "fffffffe"}},
       .key = "00000418",
       .layout_id = "ffffffff"},
      // A Layout Id is read by its leading hexadecimal digits; one without
      // any, or with more than 32 bits, has no number and counts as absent.
      {.name = "a Layout Id read by its leading digits",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000409", "US.DLL", "1f (old)"}},
       .key = "00000418",
       .layout_id = "20"},
      {.name = "a Layout Id that is no number counts as absent",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000409", "US.DLL", "x1"}},
       .key = "00000418",
       .layout_id = "0"},
      {.name = "a Layout Id that is no number beside one that is",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000409", "US.DLL", "0002"}, {"00010409", "DV.DLL", " 7"}},
       .key = "00000418",
       .layout_id = "3"},
      {.name = "a Layout Id of more than 32 bits counts as absent",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000409", "US.DLL", "100000000"}},
       .key = "00000418",
       .layout_id = "0"},
      {.name = "a match whose Layout Id is no number gets one that no layout uses",
       .catalogue_key = "0418",
       .file = "NEW.DLL",
       .layouts = {{"00000418", "NEW.DLL", "zz"}, {"00000409", "US.DLL", "0004"}},
       .key = "00000418",
       .layout_id = "5"},
      {.name = "a long layout file name still matches",
       .catalogue_key = "0418",
       .file = "a-layout-library-with-a-very-long-name.dll",
       .layouts = {{"00000418", "RO.DLL", nullptr},
                   {"00010418", "a-layout-library-with-a-very-long-name.dll", "6"}},
       .key = "00010418",
       .layout_id = "6"},
  };
  // Each row starts from an empty Keyboard Layouts key, a new dialog and no boxes, so nothing
  // carries over from the row before.
  for (const AllocationRow& row : rows) {
    SCOPED_TRACE(row.name);
    nt::DeleteKeyTree(*store_, HKEY_LOCAL_MACHINE, kLayoutsKey);
    Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {});
    PutLayouts(row.layouts);
    dialog_.reset();
    ui_.ClearBoxes();
    // In the "Extra" row, a subkey whose name is no number cannot match even with the right file,
    // yet its Layout Id 1 still counts, which gives 2.
    EXPECT_EQ(Allocate(row.catalogue_key, row.file), std::string(row.key) + "/" + row.layout_id);
    // No row may show a box, not even one with ids such as " 7" or "100000000": those only count
    // as absent.
    EXPECT_TRUE(Boxes().empty());
  }
}

TEST_F(AllocateLayoutKeyTest, WrongLetterCaseOfValueNamesIsNotRead) {
  // These value names differ from Layout File and Layout Id only in letter case, so the subkey has
  // neither: no match on NEW.DLL, variant 1 and Layout Id 0.
  Put(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\00000418",
      {{"layout file", "NEW.DLL"}, {"LAYOUT ID", "0007"}});
  EXPECT_EQ(Allocate("0418", "NEW.DLL"), "00010418/0");
}

TEST_F(AllocateLayoutKeyTest, LargestLayoutIdLeavesNoNextOne) {
  // ffffffff is the largest 32-bit Layout Id, so there is no id above it and the allocation fails
  // with a box.
  PutLayouts({{"00000409", "US.DLL", "ffffffff"}});
  EXPECT_EQ(Allocate("0418", "NEW.DLL"), "false 0418/");
  EXPECT_EQ(Boxes(), (std::vector<framework::BoxRecord>{
                         {owner(), "No Layout Id is left for a new layout: ffffffff is in use.",
                          "Keyboard Layouts", MB_OK | MB_ICONEXCLAMATION}}));
}

// A Keyboard Layouts key whose subkeys are variants 0 to count-1 of language
// 0418, without values; made up on the fly, since a store of 65,536 keys
// takes seconds to fill under the sanitizers. The rest is the store's.
class VariantsOf0418 : public nt::RegistryWrapper {
 public:
  VariantsOf0418(nt::Registry& target, uint32_t count) : RegistryWrapper(target), count_(count) {}

  LONG OpenKey(HKEY key, LPCSTR sub_key, REGSAM access, PHKEY result) override {
    const std::string path = sub_key == nullptr ? "" : sub_key;
    // rfind from position 0 can only match at the start, so this is a prefix test: any path at or
    // below Keyboard Layouts under HKLM is faked, and all else goes to the store.
    if (key != HKEY_LOCAL_MACHINE || path.rfind(kLayoutsKey, 0) != 0) {
      return target_.OpenKey(key, sub_key, access, result);
    }
    *result = path == kLayoutsKey ? kLayouts : kVariant;
    return ERROR_SUCCESS;
  }
  LONG EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPSTR key_class,
               LPDWORD class_length) override {
    if (key != kLayouts) {
      return target_.EnumKey(key, index, name, name_length, key_class, class_length);
    }
    // Past count_ the enumeration ends the way the registry's does, with ERROR_NO_MORE_ITEMS.
    if (index >= count_) return ERROR_NO_MORE_ITEMS;
    *name_length = static_cast<DWORD>(std::snprintf(name, *name_length, "%04x0418", index));
    return ERROR_SUCCESS;
  }
  LONG EnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD type, LPBYTE data,
                 LPDWORD data_length) override {
    // Every faked subkey reports no values, so none has a Layout File or a Layout Id.
    if (key == kVariant) return ERROR_NO_MORE_ITEMS;
    return target_.EnumValue(key, index, name, name_length, type, data, data_length);
  }
  LONG CloseKey(HKEY key) override {
    // The fake handles were never opened in the store, so they are closed here without it.
    return key == kLayouts || key == kVariant ? ERROR_SUCCESS : target_.CloseKey(key);
  }

 private:
  // Handle values the wrapper compares against; they are never passed to the store.
  inline static const HKEY kLayouts = reinterpret_cast<HKEY>(uintptr_t{0x7001});
  inline static const HKEY kVariant = reinterpret_cast<HKEY>(uintptr_t{0x7002});
  uint32_t count_;
};

TEST_F(AllocateLayoutKeyTest, TheLastVariantNumberIsGivenThenNoneIsLeft) {
  {
    // Variants 0 to fffe are taken, so ffff is the only one free, and with no Layout Id anywhere
    // the id is 0.
    VariantsOf0418 all_but_the_last(*store_, 0xFFFF);
    nt::ScopedServices scope({.registry = &all_but_the_last});
    EXPECT_EQ(Allocate("0418", "NEW.DLL"), "ffff0418/0");
    EXPECT_TRUE(Boxes().empty());
  }
  // With 0x10000 subkeys every variant from 0 to ffff is in use, so none is left.
  VariantsOf0418 all(*store_, 0x10000);
  nt::ScopedServices scope({.registry = &all});
  dialog_.reset();
  EXPECT_EQ(Allocate("0418", "NEW.DLL"), "false 0418/");
  EXPECT_EQ(Boxes(), (std::vector<framework::BoxRecord>{
                         {owner(), "Every variant number of this language is in use.",
                          "Keyboard Layouts", MB_OK | MB_ICONEXCLAMATION}}));
}

TEST_F(AllocateLayoutKeyTest, FailuresAreReportedAndLeaveTheInputs) {
  PutLayouts({{"00000409", "US.DLL", "0001"}, {"00000418", "RO.DLL", nullptr}});
  struct Row {
    const char* name;
    std::function<void(nt::FaultyRegistry&)> arm;
    std::function<framework::BoxRecord(InstallerTest&)> box;
  };
  // Only a failure to open Keyboard Layouts, or opening it without full access, gets its own text
  // and caption; every other failure shows the system's message for its code.
  auto keyboard_layouts_box = [](InstallerTest& t) {
    return framework::BoxRecord{
        t.owner(), "RegOpenKeyEx Error",
        "RegOpenKeyEx on HKLM\\CurrentControlSet\\Control\\Keyboard Layouts", 48};
  };
  const std::string layouts = std::string("HKLM\\") + kLayoutsKey;
  auto system_error = [](DWORD code) {
    return [code](InstallerTest& t) { return t.SystemErrorBox(code, 48); };
  };
  // Subkeys of 0409 fail just as those of 0418 do: every subkey is opened and its values read
  // whatever its language, and denying full access is enough to make the opening fail.
  const Row rows[] = {
      {"opening the local-machine root",
       [](auto& r) { r.Fail({.call = "RegOpenKeyExA", .key = "HKLM"}, ERROR_ACCESS_DENIED); },
       system_error(ERROR_ACCESS_DENIED)},
      {"opening the Keyboard Layouts key",
       [&](auto& r) { r.Fail({.call = "RegOpenKeyExA", .key = layouts}, ERROR_FILE_NOT_FOUND); },
       keyboard_layouts_box},
      {"the Keyboard Layouts key without full access", [&](auto& r) { r.DenyFullAccess(layouts); },
       keyboard_layouts_box},
      {"a subkey of another language without full access",
       [&](auto& r) { r.DenyFullAccess(layouts + "\\00000409"); },
       system_error(ERROR_ACCESS_DENIED)},
      {"a subkey of the language without full access",
       [&](auto& r) { r.DenyFullAccess(layouts + "\\00000418"); },
       system_error(ERROR_ACCESS_DENIED)},
      {"reading the values of a subkey of another language",
       [&](auto& r) {
         r.Fail({.call = "RegEnumValueA", .key = layouts + "\\00000409"}, ERROR_REGISTRY_IO_FAILED);
       },
       system_error(ERROR_REGISTRY_IO_FAILED)},
      {"reading the values of a subkey of the language",
       [&](auto& r) {
         r.Fail({.call = "RegEnumValueA", .key = layouts + "\\00000418"}, ERROR_REGISTRY_IO_FAILED);
       },
       system_error(ERROR_REGISTRY_IO_FAILED)},
      {"listing the second subkey of the Keyboard Layouts key",
       [&](auto& r) {
         // occurrence 2 fails the second listing call, so the failure comes after one subkey has
         // already been listed.
         r.Fail({.call = "RegEnumKeyExA", .key = layouts, .occurrence = 2},
                ERROR_REGISTRY_IO_FAILED);
       },
       system_error(ERROR_REGISTRY_IO_FAILED)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dialog_.reset();
    ui_.ClearBoxes();
    // Every row must leave the catalogue key as given and the Layout Id empty.
    EXPECT_EQ(Allocate("0418", "NEW.DLL", row.arm), "false 0418/");
    EXPECT_EQ(Boxes(), std::vector<framework::BoxRecord>{row.box(*this)});
  }
}

TEST_F(AllocateLayoutKeyTest, AfterAMatchOtherLanguagesAreNotOpened) {
  PutLayouts({{"00000418", "RO.DLL", nullptr},
              {"00010418", "NEW.DLL", "3"},
              {"00020409", "IN.DLL", "0001"}});
  // 00010418 matches NEW.DLL before 00020409 is reached; opening 00020409 would fail with full
  // access denied, so the success shows that the enumeration stops at the match.
  registry_.DenyFullAccess("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\00020409");
  EXPECT_EQ(Allocate("0418", "NEW.DLL"), "00010418/3");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(AllocateLayoutKeyTest, CatalogueKeyThatIsNoNumberFails) {
  // "xyz" has no leading hex digit, so there is no language to allocate for, and the box carries
  // the system message for ERROR_INVALID_DATA.
  EXPECT_EQ(Allocate("xyz", "NEW.DLL"), "false xyz/");
  EXPECT_EQ(Boxes(), std::vector<framework::BoxRecord>{SystemErrorBox(ERROR_INVALID_DATA, 48)});
}

}  // namespace
}  // namespace installer_test
