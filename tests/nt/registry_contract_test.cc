// The contract of the Reg* calls, run over every registry backend.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nt/registry.h"
#include "nt/system.h"
#include "tests/nt/registry_backends.h"

namespace {

using testing_support::RegistryBackend;
using testing_support::TempDir;

// A four-level path, separated by backslashes, that several tests create under the local-machine
// root.
constexpr char kLayouts[] = "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";

// Each test gets a fresh temp directory and a registry built by its backend with default options.
// The scope routes every Reg* call in the test to that registry.
class RegistryContract : public testing::TestWithParam<RegistryBackend> {
 protected:
  RegistryContract()
      : registry_(GetParam().make(dir_, {})), scope_({.registry = registry_.get()}) {}

  // Expects success but returns the key either way, which may be null; the disposition is
  // discarded. key_class is a non-const LPSTR to match the API's parameter.
  HKEY Create(HKEY root, const std::string& path, LPSTR key_class = nullptr) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExA(root, path.c_str(), 0, key_class, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS)
        << path;
    return key;
  }

  // A string value as the installer writes it: no terminating zero.
  void SetText(HKEY key, const std::string& name, const std::string& text) {
    // The size is text.size(), so "romakeys.so" is stored as 11 bytes. A failed ASSERT here
    // returns only from this helper, and the calling test keeps running.
    ASSERT_EQ(
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size())),
        ERROR_SUCCESS);
  }

  // Walks indices from 0 until ERROR_NO_MORE_ITEMS. Any other error is recorded and ends the walk,
  // so the list holds only the names before the failing index. The length used is the one the call
  // returns, which does not count the zero.
  std::vector<std::string> Subkeys(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
      char name[256];
      DWORD length = sizeof name;
      LONG rc = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(rc, ERROR_SUCCESS);
      if (rc != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    return names;
  }

  // Each entry is "name=data", with the data cut to the returned byte count. Embedded zeros
  // therefore survive, as in "bin=\0\1\2\0". The type is read but not checked.
  std::vector<std::string> Values(HKEY key) {
    std::vector<std::string> entries;
    for (DWORD i = 0;; ++i) {
      char name[256];
      BYTE data[256];
      DWORD name_length = sizeof name, data_length = sizeof data, type = 0;
      LONG rc = RegEnumValueA(key, i, name, &name_length, nullptr, &type, data, &data_length);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(rc, ERROR_SUCCESS);
      if (rc != ERROR_SUCCESS) break;
      entries.push_back(std::string(name, name_length) + "=" +
                        std::string(reinterpret_cast<char*>(data), data_length));
    }
    return entries;
  }

  // Member order matters. dir_ must exist before registry_ is built from it, and registry_ before
  // scope_ takes its pointer. Destruction runs in reverse, so the scope ends before the registry
  // goes away.
  TempDir dir_;
  std::unique_ptr<nt::Registry> registry_;
  nt::ScopedServices scope_;
};

TEST_P(RegistryContract, RootWithoutPathGivesAHandleOfItsOwn) {
  // Both a null and an empty path must give a new handle, distinct from the predefined root, that
  // works as a parent and can be closed.
  for (LPCSTR path : {static_cast<LPCSTR>(nullptr), ""}) {
    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
    EXPECT_NE(root, HKEY_LOCAL_MACHINE);
    RegCloseKey(Create(root, "SYSTEM"));
    EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
  }
  HKEY key = nullptr;
  // "SYSTEM" was created above, so opening "system" shows that case is ignored.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_P(RegistryContract, PathsMatchWithoutRegardToCaseAndKeepTheirSpelling) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, kLayouts));
  HKEY key = nullptr;
  ASSERT_EQ(
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\KEYBOARD LAYOUTS", 0,
                    KEY_ALL_ACCESS, &key),
      ERROR_SUCCESS);
  RegCloseKey(key);
  // Even after the open in other letters, enumeration shows the spelling used at creation.
  EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE), std::vector<std::string>{"SYSTEM"});

  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "system\\currentcontrolset", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // The lower-case create opens the existing key, whose only subkey keeps its spelling "Control".
  EXPECT_EQ(Subkeys(key), std::vector<std::string>{"Control"});
  RegCloseKey(key);
}

TEST_P(RegistryContract, MissingKeysAndBadHandlesFail) {
  HKEY key = nullptr;
  // The last error is cleared first, so the check below proves the failing call set it itself.
  SetLastError(0);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\None", 0, KEY_ALL_ACCESS, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, nullptr);

  HKEY closed = Create(HKEY_CURRENT_USER, "Keyboard Layout\\Preload");
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // An arbitrary value that the registry never handed out. HKEY_USERS is expected to be rejected
  // in the same way as the closed and bogus handles.
  const HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7777));
  // Every Reg* call must reject each bad handle, including a second RegCloseKey on a handle that
  // is already closed.
  for (HKEY bad : {closed, bogus, HKEY_USERS}) {
    char name[40];
    BYTE data[40];
    DWORD name_length = 40, data_length = 40;
    const BYTE text[] = "x";
    EXPECT_EQ(RegOpenKeyExA(bad, nullptr, 0, KEY_ALL_ACCESS, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyExA(bad, "a", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyExA(bad, 0, name, &name_length, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumValueA(bad, 0, name, &name_length, nullptr, nullptr, data, &data_length),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(bad, "1", nullptr, nullptr, data, &data_length),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExA(bad, "1", 0, REG_SZ, text, 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValueA(bad, "1"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKeyA(bad, "a"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_P(RegistryContract, CreateReportsNewOrExistingAndStoresTheClass) {
  // The class sits in a writable array because the parameter is a non-const LPSTR.
  char reg_sz[] = "REG_SZ";
  HKEY layouts = Create(HKEY_LOCAL_MACHINE, kLayouts);
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(layouts, "00010418", 0, reg_sz, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  SetText(key, "Layout File", "romakeys.so");
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(layouts, "00010418", 0, reg_sz, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  // The second create with the same name opens the existing key, and the value written after the
  // first create is still there.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(Values(key), std::vector<std::string>{"Layout File=romakeys.so"});
  RegCloseKey(key);

  char name[40], key_class[40];
  DWORD name_length = 40, class_length = 40;
  ASSERT_EQ(
      RegEnumKeyExA(layouts, 0, name, &name_length, nullptr, key_class, &class_length, nullptr),
      ERROR_SUCCESS);
  // Enumeration returns the class given at creation. Its length is 6, the characters of "REG_SZ"
  // without the zero.
  EXPECT_STREQ(key_class, "REG_SZ");
  EXPECT_EQ(class_length, 6u);
  RegCloseKey(layouts);
}

TEST_P(RegistryContract, SubkeysEnumerateInCaseInsensitiveNameOrder) {
  HKEY layouts = Create(HKEY_LOCAL_MACHINE, kLayouts);
  // Folded to upper case, "_" sorts after the letters.
  for (const char* name : {"c", "_x", "b", "B1", "0000041D", "A", "00000409", "0001041d"}) {
    RegCloseKey(Create(layouts, name));
  }
  // Worked order after folding to upper case: digits come before letters, so "00000409" <
  // "0000041D" < "0001041D" < "A". A prefix sorts first, so "B" < "B1". "_" (0x5F) follows "Z"
  // (0x5A). Each name keeps its own spelling, as with "0001041d".
  EXPECT_EQ(Subkeys(layouts), (std::vector<std::string>{"00000409", "0000041D", "0001041d", "A",
                                                        "b", "B1", "c", "_x"}));
  RegCloseKey(layouts);
}

TEST_P(RegistryContract, EnumerationHonoursTheCallersBuffers) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "k");
  // Against a 40-byte buffer, a 39-character name fits with its zero and a 40-character name does
  // not.
  const std::string fits(39, 'f'), too_long(40, 'l');
  RegCloseKey(Create(key, fits));
  RegCloseKey(Create(key, too_long));
  SetText(key, fits, "data");
  SetText(key, too_long, "data");
  SetText(key, "short", fits);
  SetText(key, "long", too_long);

  // Starts filled with '#'. Calls are told the buffer holds 40 bytes, so bytes 40 and 47 must stay
  // untouched. Only those two bytes are checked.
  struct Buffer {
    char bytes[48];
    Buffer() { std::memset(bytes, '#', sizeof bytes); }
    bool Guarded() const { return bytes[40] == '#' && bytes[47] == '#'; }
  };
  {
    Buffer name;
    DWORD length = 40;
    // "fff…" sorts before "lll…", so index 0 is the name that fits. The returned length of 39
    // leaves out the zero.
    ASSERT_EQ(RegEnumKeyExA(key, 0, name.bytes, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name.bytes), fits);
    EXPECT_EQ(length, 39u);
    Buffer longer;
    length = 40;
    // The 40-character name needs 41 bytes, so the call fails without writing past the 40 it was
    // given.
    EXPECT_EQ(RegEnumKeyExA(key, 1, longer.bytes, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_TRUE(longer.Guarded());
    length = 40;
    // There are only two subkeys, so index 2 is past the end.
    EXPECT_EQ(RegEnumKeyExA(key, 2, name.bytes, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
  }
  // Values enumerate in creation order, which is the 39-character name, the 40-character name,
  // "short", then "long".
  struct Row {
    const char* name;
    DWORD index;
    LONG result;
    std::string value_name = {};
    std::string data = {};
  } rows[] = {
      {.name = "name of 39 fits",
       .index = 0,
       .result = ERROR_SUCCESS,
       .value_name = fits,
       .data = "data"},
      {.name = "name of 40 does not", .index = 1, .result = ERROR_MORE_DATA},
      {.name = "data of 39 fits with its zero",
       .index = 2,
       .result = ERROR_SUCCESS,
       .value_name = "short",
       .data = fits},
      {.name = "data of 40 fits without a zero",
       .index = 3,
       .result = ERROR_SUCCESS,
       .value_name = "long",
       .data = too_long},
      {.name = "past the last", .index = 4, .result = ERROR_NO_MORE_ITEMS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Buffer name, data;
    DWORD name_length = 40, data_length = 40, type = 0;
    EXPECT_EQ(RegEnumValueA(key, row.index, name.bytes, &name_length, nullptr, &type,
                            reinterpret_cast<BYTE*>(data.bytes), &data_length),
              row.result);
    EXPECT_TRUE(name.Guarded());
    EXPECT_TRUE(data.Guarded());
    if (row.result != ERROR_SUCCESS) continue;
    EXPECT_EQ(std::string(name.bytes), row.value_name);
    EXPECT_EQ(name_length, row.value_name.size());
    EXPECT_EQ(std::string(data.bytes, data_length), row.data);
    // When the data leaves room, a zero follows it. For example, "data" is 4 bytes, so bytes[4] is
    // '\0'. Data of exactly 40 bytes fills the buffer, so bytes[40] stays '#'.
    EXPECT_EQ(data.bytes[data_length], row.data.size() < 40 ? '\0' : '#');
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  }
  {
    // Data too long for a short buffer: the size it needs, nothing written.
    Buffer name, data;
    DWORD name_length = 40, data_length = 10;
    EXPECT_EQ(RegEnumValueA(key, 3, name.bytes, &name_length, nullptr, nullptr,
                            reinterpret_cast<BYTE*>(data.bytes), &data_length),
              ERROR_MORE_DATA);
    // The call reports the 40 bytes it needs and leaves the buffer untouched.
    EXPECT_EQ(data_length, 40u);
    EXPECT_EQ(data.bytes[0], '#');
    // Asked again with room enough: the same value.
    name_length = 40;
    // The name length is reset too, since the failed call may have changed it. With 41 bytes the
    // data is followed by a zero, so reading up to the zero gives the full value.
    data_length = 41;
    ASSERT_EQ(RegEnumValueA(key, 3, name.bytes, &name_length, nullptr, nullptr,
                            reinterpret_cast<BYTE*>(data.bytes), &data_length),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(data.bytes), too_long);
  }
  RegCloseKey(key);
}

TEST_P(RegistryContract, ValuesKeepCreationOrderAndExactBytes) {
  HKEY key = Create(HKEY_CURRENT_USER, "Keyboard Layout\\Preload");
  SetText(key, "2", "00000418");
  SetText(key, "1", "00000409");
  const BYTE binary[] = {0, 1, 2, 0};
  ASSERT_EQ(RegSetValueExA(key, "bin", 0, REG_BINARY, binary, 4), ERROR_SUCCESS);
  SetText(key, "2", "00010418");  // replaced in place
  SetText(key, "3", "x");
  ASSERT_EQ(RegDeleteValueA(key, "3"), ERROR_SUCCESS);
  SetText(key, "3", "0001041d");  // back at the end
  // "2" keeps its first place after it is replaced, and "3" goes to the end after its delete and
  // re-add. The binary entry is 8 characters: "bin=" plus four raw bytes, two of them zero.
  EXPECT_EQ(Values(key), (std::vector<std::string>{"2=00010418", "1=00000409",
                                                   std::string("bin=\0\1\2\0", 8), "3=0001041d"}));
  // Value names ignore case and keep the first spelling.
  SetText(key, "BIN", "text");
  DWORD type = 0, length = 0;
  // A query with no buffer gives the size alone: 4 bytes for "text" with no zero, and the new type
  // REG_SZ.
  ASSERT_EQ(RegQueryValueExA(key, "Bin", nullptr, &type, nullptr, &length), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(length, 4u);
  // The value stays at index 2 under its first spelling "bin" while its type and data are
  // replaced.
  EXPECT_EQ(Values(key)[2], "bin=text");
  RegCloseKey(key);
}

TEST_P(RegistryContract, QueryReportsTheSizeItNeeds) {
  HKEY key = Create(HKEY_CURRENT_USER, "q");
  SetText(key, "Layout Id", "0000001b");
  SetText(key, "", "default");
  // "0000001b" is stored as 8 bytes with no zero, so each row that finds it reports 8. An exact 8
  // succeeds without a zero, 7 gives ERROR_MORE_DATA, and a missing value leaves the caller's 12
  // unchanged.
  struct Row {
    const char* name;
    const char* value_name;
    bool with_buffer;
    DWORD length;
    LONG result;
    DWORD length_out;
    std::string data;
  } rows[] = {
      {"fits with room for a zero", "Layout Id", true, 12, ERROR_SUCCESS, 8, "0000001b"},
      {"fits exactly", "layout id", true, 8, ERROR_SUCCESS, 8, "0000001b"},
      {"short buffer", "Layout Id", true, 7, ERROR_MORE_DATA, 8, ""},
      {"size only", "Layout Id", false, 0, ERROR_SUCCESS, 8, ""},
      {"the unnamed value", "", true, 12, ERROR_SUCCESS, 7, "default"},
      {"missing value", "Layout File", true, 12, ERROR_FILE_NOT_FOUND, 12, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char data[16];
    std::memset(data, '#', sizeof data);
    DWORD length = row.length;
    EXPECT_EQ(RegQueryValueExA(key, row.value_name, nullptr, nullptr,
                               row.with_buffer ? reinterpret_cast<BYTE*>(data) : nullptr, &length),
              row.result);
    EXPECT_EQ(length, row.length_out);
    if (row.result == ERROR_SUCCESS && row.with_buffer) {
      EXPECT_EQ(std::string(data, length), row.data);
      // A zero is written only when the caller's buffer is longer than the data. With 12 in and 8
      // out, data[8] is '\0'; with 8 in, data[8] stays '#'.
      EXPECT_EQ(data[length], row.length > length ? '\0' : '#');
    } else {
      EXPECT_EQ(data[0], '#');
    }
  }
  RegCloseKey(key);
}

TEST_P(RegistryContract, DeletionsAndWhatTheyLeave) {
  HKEY layouts = Create(HKEY_LOCAL_MACHINE, kLayouts);
  HKEY leaf = Create(layouts, "00010418");
  RegCloseKey(Create(layouts, "00000409\\sub"));
  // The value shares its name with the subkey 00010418. Deleting the value leaves the key, which
  // is deleted on its own below.
  SetText(layouts, "00010418", "romakeys.so");

  EXPECT_EQ(RegDeleteValueA(layouts, "00010418"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(layouts, "00010418"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(layouts, "00000409"), ERROR_ACCESS_DENIED);  // it has a subkey
  // The path may span two levels and differ in case from the one used at creation.
  EXPECT_EQ(RegDeleteKeyA(layouts, "00000409\\SUB"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(layouts, "00000409"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(layouts, "00000409"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(layouts, "00010418"), ERROR_SUCCESS);
  EXPECT_TRUE(Subkeys(layouts).empty());

  // The handle still open on the deleted key.
  const BYTE text[] = "x";
  // The handle opened before the delete can still be closed, but writes through it fail with
  // ERROR_KEY_DELETED.
  EXPECT_EQ(RegSetValueExA(leaf, "a", 0, REG_SZ, text, 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(leaf), ERROR_SUCCESS);
  RegCloseKey(layouts);
}

TEST_P(RegistryContract, EnumerationFollowsChangesMadeBetweenSteps) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "k");
  for (const char* name : {"a", "b", "c", "d"}) RegCloseKey(Create(key, name));
  char name[40];
  DWORD length = 40;
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  length = 40;
  ASSERT_EQ(RegEnumKeyExA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "b");
  ASSERT_EQ(RegDeleteKeyA(key, "a"), ERROR_SUCCESS);
  length = 40;
  // Each index is taken against the current content. After "a" is deleted the keys are b, c, d, so
  // index 2 is "d".
  ASSERT_EQ(RegEnumKeyExA(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "d");  // index 2 of b, c, d

  // Deleting at index 0 until nothing is left.
  int deleted = 0;
  // Deleting whatever sits at index 0 until enumeration stops removes b, c and d, three deletes in
  // all.
  for (;;) {
    length = 40;
    LONG rc = RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    ASSERT_EQ(RegDeleteKeyA(key, name), ERROR_SUCCESS);
    ++deleted;
  }
  EXPECT_EQ(deleted, 3);
  RegCloseKey(key);
}

TEST_P(RegistryContract, TransactionsKeepAllOrNothing) {
  HKEY key = Create(HKEY_CURRENT_USER, "t");
  SetText(key, "kept", "old");
  // Read first, so that what a store keeps of its reads is also put to the test.
  EXPECT_EQ(Values(key), std::vector<std::string>{"kept=old"});
  EXPECT_TRUE(Subkeys(key).empty());
  // The callback's return value becomes Transact's result. A nonzero return discards every change
  // made inside it, including the created child key.
  LONG rc = registry_->Transact(HKEY_CURRENT_USER, [&]() -> LONG {
    SetText(key, "kept", "new");
    RegCloseKey(Create(key, "child"));
    // A failed call inside the transaction only returns its error; it is the callback's return
    // value that rolls the changes back.
    EXPECT_EQ(RegDeleteValueA(key, "missing"), ERROR_FILE_NOT_FOUND);  // undoes nothing else
    return ERROR_INVALID_DATA;
  });
  EXPECT_EQ(rc, ERROR_INVALID_DATA);
  EXPECT_EQ(Values(key), std::vector<std::string>{"kept=old"});
  EXPECT_TRUE(Subkeys(key).empty());

  rc = registry_->Transact(HKEY_CURRENT_USER, [&]() -> LONG {
    SetText(key, "kept", "new");
    SetText(key, "added", "1");
    return ERROR_SUCCESS;
  });
  EXPECT_EQ(rc, ERROR_SUCCESS);
  // The committed changes show "kept" replaced in place and "added" after it.
  EXPECT_EQ(Values(key), (std::vector<std::string>{"kept=new", "added=1"}));
  RegCloseKey(key);
}

TEST_P(RegistryContract, AHiveThatMayNotBeWrittenRefusesFullAccess) {
  TempDir dir;
  // A second registry in its own directory has a read-only machine hive. While scope lives, the
  // Reg* calls below go to it.
  auto read_only = GetParam().make(dir, {.machine_read_only = true});
  nt::ScopedServices scope({.registry = read_only.get()});
  HKEY key = nullptr;
  SetLastError(0);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, &key),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "a", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_ACCESS_DENIED);
  const BYTE text[] = "x";
  EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "a", 0, REG_SZ, text, 1), ERROR_ACCESS_DENIED);
  // A read-only open of the same root succeeds, but the handle it gives cannot write.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "a", 0, REG_SZ, text, 1), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  // The user's hive is still writable.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, nullptr, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The third argument names each instance after its backend, for example
// Backends/RegistryContract.TransactionsKeepAllOrNothing/SqliteWalHeader.
INSTANTIATE_TEST_SUITE_P(Backends, RegistryContract,
                         testing::ValuesIn(testing_support::RegistryBackends()),
                         [](const testing::TestParamInfo<RegistryBackend>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
