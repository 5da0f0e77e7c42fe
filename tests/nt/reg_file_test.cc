// .reg files: parsing with line numbers, applying all or nothing, exporting
// in enumeration order, and the round trip between the two.
#include "nt/reg_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nt/registry.h"
#include "nt/registry_faults.h"
#include "tests/nt/registry_backends.h"

namespace {

using Kind = nt::RegEdit::Kind;

// "\\k" `levels` times: a key path that many levels deep.
std::string Levels(int levels) {
  std::string path;
  // Appended after a root such as HKCU, Levels(512) gives a path 512 keys deep, each key name
  // being a single k.
  for (int i = 0; i < levels; ++i) path += "\\k";
  return path;
}

// Builds little-endian UTF-16 bytes behind the FF FE byte order mark, low byte first; for example
// u"A" becomes FF FE 41 00. Code units are copied as given, so a lone surrogate passes through for
// the malformed-input rows.
std::string Utf16(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

TEST(RegFileTest, MalformedFilesAreRefusedWithTheirLine) {
  struct Row {
    const char* name;
    std::string text;
    int line;
    const char* message;
  } rows[] = {
      {"no header", "REGEDIT\n[HKLM\\a]\n", 1, "expected \"REGEDIT4\""},
      {"version 5 header in UTF-16 required", Utf16(u"REGEDIT4\r\n"), 1,
       "expected \"Windows Registry Editor Version 5.00\""},
      {"UTF-16 with a lone surrogate", Utf16(u"Windows Registry Editor Version 5.00\r\n\xD800"), 2,
       "not valid UTF-16"},
      {"UTF-16 with an odd last byte on a line of its own",
       Utf16(u"Windows Registry Editor Version 5.00\r\n[HKCU\\a]\r\n") + "A", 3,
       "ends in half a UTF-16 character"},
      {"UTF-16 with an odd last byte at the end of a line",
       Utf16(u"Windows Registry Editor Version 5.00\r\n[HKCU\\a]") + "A", 2,
       "ends in half a UTF-16 character"},
      {"NUL in a key name", std::string("REGEDIT4\n[HKLM\\a") + '\0' + "b]\n", 2,
       "NUL character in the key path"},
      {"NUL after the root's name", std::string("REGEDIT4\n[HKLM") + '\0' + "x\\a]\n", 2,
       "NUL character in the key path"},
      {"NUL in a deleted key", std::string("REGEDIT4\n[-HKCU\\a") + '\0' + "b]\n", 2,
       "NUL character in the key path"},
      {"NUL in a value name", std::string("REGEDIT4\n[HKLM\\a]\n\"a") + '\0' + "b\"=\"x\"\n", 3,
       "NUL character in the value name"},
      {"NUL in a value name of a version 5 file",
       Utf16(std::u16string(u"Windows Registry Editor Version 5.00\r\n[HKCU\\a]\r\n\"a") + u'\0' +
             u"b\"=-\r\n"),
       3, "NUL character in the value name"},
      {"a key name of 256 characters", "REGEDIT4\n[HKCU\\a\\" + std::string(256, 'k') + "]\n", 2,
       "a key name longer than 255 characters"},
      {"a key path 513 levels deep", "REGEDIT4\n[HKCU" + Levels(513) + "]\n", 2,
       "a key path deeper than 512 levels"},
      {"a value name of 16,384 characters",
       "REGEDIT4\n[HKLM\\a]\n\"" + std::string(16384, 'v') + "\"=\"x\"\n", 3,
       "a value name longer than 16383 characters"},
      {"a bad name on a late line",
       "REGEDIT4\n[HKLM\\a]\n\"a\"=\"1\"\n[HKCU\\b]\n[HKCU" + Levels(600) + "]\n", 5,
       "deeper than 512 levels"},
      {"a value before any key", "REGEDIT4\n\n\"a\"=\"b\"\n", 3, "a value outside of a key"},
      {"a value after a deleted key", "REGEDIT4\n[-HKLM\\a]\n\"a\"=\"b\"\n", 3,
       "a value outside of a key"},
      {"unknown root", "REGEDIT4\n\n[HKEY_USERS\\.DEFAULT]\n", 3, "unknown root key"},
      {"key line without ]", "REGEDIT4\n[HKLM\\a\n", 2, "must end with ]"},
      {"empty key name", "REGEDIT4\n[HKLM\\a\\\\b]\n", 2, "empty key name"},
      {"deleting a root", "REGEDIT4\n[-HKEY_CURRENT_USER]\n", 2, "root key cannot be deleted"},
      {"stray text", "REGEDIT4\n[HKLM\\a]\nname=value\n", 3, "expected a [key] or a value"},
      {"no =", "REGEDIT4\n[HKLM\\a]\n\"n\" \"v\"\n", 3, "expected = after"},
      {"nothing after =", "REGEDIT4\n[HKLM\\a]\n\"n\"=", 3, "no value data after ="},
      {"open quote", "REGEDIT4\n[HKLM\\a]\n\"n\"=\"v\n", 3, "closing quote"},
      {"unknown escape", "REGEDIT4\n[HKLM\\a]\n\"n\"=\"a\\tb\"\n", 3, "backslash in quotes"},
      {"text after the string", "REGEDIT4\n[HKLM\\a]\n\"n\"=\"v\" x\n", 3,
       "after the closing quote"},
      {"long dword", "REGEDIT4\n[HKLM\\a]\n\"n\"=dword:123456789\n", 3, "dword:"},
      {"bad dword", "REGEDIT4\n[HKLM\\a]\n\"n\"=dword:12z\n", 3, "dword:"},
      {"unknown data", "REGEDIT4\n[HKLM\\a]\n\"n\"=qword:1\n", 3, "unrecognised value data"},
      {"bad hex type", "REGEDIT4\n[HKLM\\a]\n\"n\"=hex(x):00\n", 3, "hex(n):"},
      {"bad hex digit", "REGEDIT4\n[HKLM\\a]\n@=hex:0g\n", 3, "two hexadecimal digits"},
      {"no comma", "REGEDIT4\n[HKLM\\a]\n@=hex:00 01\n", 3, "comma between bytes"},
      {"bad byte on a continued line",
       "REGEDIT4\n[HKLM\\a]\n@=hex:00,\\\n  01,\\\n  0x\n\"ok\"=\"\"\n", 5,
       "two hexadecimal digits"},
      {"file ends inside hex data", "REGEDIT4\n[HKLM\\a]\n@=hex:00,\\", 3, "ends inside"},
      {"text of hex(1) in version 5 not UTF-16",
       "Windows Registry Editor Version 5.00\n[HKLM\\a]\n@=hex(1):41\n", 3, "not UTF-16"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<nt::RegEdit> edits;
    std::string error;
    int line = 0;
    // The line also comes back through the out parameter, and the message must start with "line N:
    // ".
    EXPECT_FALSE(nt::ParseRegFile(row.text, &edits, &error, &line));
    EXPECT_EQ(line, row.line);
    EXPECT_TRUE(error.starts_with("line " + std::to_string(row.line) + ": ")) << error;
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
    // Even after valid lines, as in the late-line row, a failed parse leaves no edits, so a caller
    // never sees part of a file.
    EXPECT_TRUE(edits.empty());
  }
}

// A narrow file may use either header, so both are named; a UTF-16 file names only the version 5
// header, and neither message repeats a header.
TEST(RegFileTest, TheHeaderErrorNamesEachAcceptedHeaderOnce) {
  struct Row {
    const char* name;
    std::string text;
    std::string error;
  } rows[] = {
      {"a narrow file", "REGEDIT5\n",
       "line 1: expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\""},
      {"a UTF-16 file", Utf16(u"REGEDIT4\r\n"),
       "line 1: expected \"Windows Registry Editor Version 5.00\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<nt::RegEdit> edits;
    std::string error;
    EXPECT_FALSE(nt::ParseRegFile(row.text, &edits, &error));
    EXPECT_EQ(error, row.error);
  }
}

TEST(RegFileTest, NamesAtTheLimitsParse) {
  // Eleven-hundred nothing: 511 levels of k plus one 255-character name make exactly 512 levels,
  // and the value name is 16383 characters. These are the largest the parser accepts, each one
  // less than the refused rows above.
  const std::string text = "REGEDIT4\n[HKCU" + Levels(511) + "\\" + std::string(255, 'k') +
                           "]\n\"" + std::string(16383, 'v') + "\"=\"x\"\n";
  std::vector<nt::RegEdit> edits;
  std::string error;
  ASSERT_TRUE(nt::ParseRegFile(text, &edits, &error)) << error;
  // Two edits result, one creating the key and one setting the value; applying them shows the
  // memory registry also takes names at these limits.
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[1].name.size(), 16383u);
  std::unique_ptr<nt::Registry> registry = nt::MakeMemoryRegistry();
  EXPECT_EQ(nt::ApplyRegEdits(*registry, edits, &error), ERROR_SUCCESS) << error;
}

TEST(RegFileTest, EveryKindOfLineParses) {
  // CRLF endings, blank lines and the comment line yield no edits. @ names the default value,
  // spaces may surround =, a trailing backslash continues hex data onto the next line, and HKCU is
  // accepted for HKEY_CURRENT_USER.
  const std::string text =
      "REGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\Layouts]\r\n"
      "\"Layout File\"=\"a \\\"b\\\" \\\\c\"\r\n"
      "@=\"\"\r\n"
      "\"n\" = dword:0000001B\r\n"
      "\"bin\"=hex:00,ff,\\\r\n"
      "  10\r\n"
      "\"none\"=hex:\r\n"
      "\"exp\"=hex(2):41,00\r\n"
      "\"gone\"=-\r\n"
      "[-HKCU\\Keyboard Layout\\Old]\r\n";
  std::vector<nt::RegEdit> edits;
  std::string error;
  ASSERT_TRUE(nt::ParseRegFile(text, &edits, &error)) << error;
  struct Expected {
    Kind kind;
    HKEY root;
    std::string path;
    std::string name;
    DWORD type;
    std::string data;
    int line;
  } expected[] = {
      {Kind::kCreateKey, HKEY_LOCAL_MACHINE, "SYSTEM\\Layouts", "", REG_NONE, "", 4},
      {Kind::kSetValue, HKEY_LOCAL_MACHINE, "SYSTEM\\Layouts", "Layout File", REG_SZ,
       std::string("a \"b\" \\c\0", 9), 5},
      {Kind::kSetValue, HKEY_LOCAL_MACHINE, "SYSTEM\\Layouts", "", REG_SZ, std::string("\0", 1), 6},
      {Kind::kSetValue, HKEY_LOCAL_MACHINE, "SYSTEM\\Layouts", "n", REG_DWORD,
       std::string("\x1b\0\0\0", 4), 7},
      {Kind::kSetValue, HKEY_LOCAL_MACHINE, "SYSTEM\\Layouts", "bin", REG_BINARY,
       std::string("\0\xff\x10", 3), 8},
      {Kind::kSetValue, HKEY_LOCAL_MACHINE, "SYSTEM\\Layouts", "none", REG_BINARY, "", 10},
      {Kind::kSetValue, HKEY_LOCAL_MACHINE, "SYSTEM\\Layouts", "exp", REG_EXPAND_SZ,
       std::string("A\0", 2), 11},
      {Kind::kDeleteValue, HKEY_LOCAL_MACHINE, "SYSTEM\\Layouts", "gone", REG_NONE, "", 12},
      {Kind::kDeleteKey, HKEY_CURRENT_USER, "Keyboard Layout\\Old", "", REG_NONE, "", 13},
  };
  ASSERT_EQ(edits.size(), std::size(expected));
  for (size_t i = 0; i < edits.size(); ++i) {
    SCOPED_TRACE("edit " + std::to_string(i));
    EXPECT_EQ(edits[i].kind, expected[i].kind);
    EXPECT_EQ(edits[i].root, expected[i].root);
    EXPECT_EQ(edits[i].path, expected[i].path);
    EXPECT_EQ(edits[i].name, expected[i].name);
    EXPECT_EQ(edits[i].type, expected[i].type);
    EXPECT_EQ(edits[i].data, expected[i].data);
    EXPECT_EQ(edits[i].line, expected[i].line);
  }
}

TEST(RegFileTest, Version5FilesReadAsUtf8) {
  // Version 5 files are UTF-16 and their text is stored as UTF-8, so U+00E2 becomes C3 A2. hex(7)
  // gives REG_MULTI_SZ, and its three UTF-16 units a, 0, 0 become the three bytes a\0\0.
  const std::string text = Utf16(
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Keyboard Layout\\Preload]\r\n"
      u"\"1\"=\"Rom\u00e2n\u0103\"\r\n"
      u"\"2\"=hex(7):61,00,00,00,00,00\r\n");
  std::vector<nt::RegEdit> edits;
  std::string error;
  ASSERT_TRUE(nt::ParseRegFile(text, &edits, &error)) << error;
  // Three edits: the key creation and the two values.
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[1].data, std::string("Rom\xC3\xA2n\xC4\x83\0", 9));
  EXPECT_EQ(edits[2].type, static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_EQ(edits[2].data, std::string("a\0\0", 3));
}

class RegFileRegistryTest : public testing::Test {
 protected:
  // Import fails the test on either a parse error or an apply error, so each later test starts
  // from a fully applied file.
  void Import(const std::string& text) {
    std::vector<nt::RegEdit> edits;
    std::string error;
    ASSERT_TRUE(nt::ParseRegFile(text, &edits, &error)) << error;
    ASSERT_EQ(nt::ApplyRegEdits(*registry_, edits, &error), ERROR_SUCCESS) << error;
  }

  std::string Export(HKEY root, const std::string& path) {
    std::string text;
    EXPECT_EQ(nt::ExportRegFile(*registry_, root, path, &text), ERROR_SUCCESS);
    return text;
  }

  std::unique_ptr<nt::Registry> registry_ = nt::MakeMemoryRegistry();
};

TEST_F(RegFileRegistryTest, ExportWritesEveryTypeSoThatItReadsBack) {
  HKEY key = nullptr;
  // Keys created as Top\b and then top\A end up under one key, exported with the Top spelling, and
  // the export below asks for TOP. Top itself appears in the export though it holds no value.
  ASSERT_EQ(
      registry_->CreateKey(HKEY_LOCAL_MACHINE, "Top\\b", nullptr, KEY_ALL_ACCESS, &key, nullptr),
      ERROR_SUCCESS);
  registry_->CloseKey(key);
  ASSERT_EQ(
      registry_->CreateKey(HKEY_LOCAL_MACHINE, "top\\A", nullptr, KEY_ALL_ACCESS, &key, nullptr),
      ERROR_SUCCESS);
  auto set = [&](const char* name, DWORD type, const std::string& data) {
    ASSERT_EQ(registry_->SetValue(key, name, type, reinterpret_cast<const BYTE*>(data.data()),
                                  static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  };
  set("with zero", REG_SZ, std::string("uskeys.so\0", 10));
  set("without zero", REG_SZ, "romakeys.so");
  set("quote \" and \\", REG_SZ, std::string("a\"b\\c\0", 6));
  set("", REG_SZ, std::string("\0", 1));
  set("two zeros", REG_SZ, std::string("a\0b\0", 4));
  set("line break", REG_SZ, std::string("a\nb\0", 4));
  set("number", REG_DWORD, std::string("\x1b\0\0\1", 4));
  set("short number", REG_DWORD, "ab");
  set("expand", REG_EXPAND_SZ, std::string("%x%\0", 4));
  set("long", REG_BINARY, std::string(40, '\xab'));
  registry_->CloseKey(key);

  // The 40 bytes of long are split into 22 on the first line and 18 on the indented continuation
  // line.
  const std::string expected =
      "REGEDIT4\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Top]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Top\\A]\n"
      "\"with zero\"=\"uskeys.so\"\n"
      "\"without zero\"=hex(1):72,6f,6d,61,6b,65,79,73,2e,73,6f\n"
      "\"quote \\\" and \\\\\"=\"a\\\"b\\\\c\"\n"
      "@=\"\"\n"
      "\"two zeros\"=hex(1):61,00,62,00\n"
      "\"line break\"=hex(1):61,0a,62,00\n"
      "\"number\"=dword:0100001b\n"
      "\"short number\"=hex(4):61,62\n"
      "\"expand\"=hex(2):25,78,25,00\n"
      "\"long\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\n"
      "  ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Top\\b]\n"
      "\n";
  const std::string exported = Export(HKEY_LOCAL_MACHINE, "TOP");
  EXPECT_EQ(exported, expected);

  // Into an empty registry and out again: the same text, the same bytes.
  registry_ = nt::MakeMemoryRegistry();
  Import(exported);
  EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, "Top"), expected);
  char data[16];
  DWORD length = sizeof data;
  ASSERT_EQ(
      registry_->CreateKey(HKEY_LOCAL_MACHINE, "Top\\A", nullptr, KEY_ALL_ACCESS, &key, nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(
      registry_->QueryValue(key, "without zero", nullptr, reinterpret_cast<BYTE*>(data), &length),
      ERROR_SUCCESS);
  // The value written without a zero reads back as 11 bytes, so the hex(1) round trip adds no
  // terminator.
  EXPECT_EQ(length, 11u);
}

TEST_F(RegFileRegistryTest, DeletionsRemoveWholeKeysAndMissingThingsAreNoError) {
  Import("REGEDIT4\n[HKCU\\a\\b\\c]\n\"v\"=\"1\"\n[HKCU\\a\\d]\n\"w\"=\"2\"\n\"x\"=\"3\"\n");
  // Deleting a\b also removes its subkey c. Deleting the missing key none and the missing value
  // missing is no error.
  Import("REGEDIT4\n[-HKCU\\a\\b]\n[-HKCU\\none]\n[HKCU\\a\\d]\n\"w\"=-\n\"missing\"=-\n");
  EXPECT_EQ(Export(HKEY_CURRENT_USER, "a"),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\n[HKEY_CURRENT_USER\\a\\d]\n\"x\"=\"3\"\n\n");
}

TEST_F(RegFileRegistryTest, AFailingEditLeavesItsHiveAsItWas) {
  Import("REGEDIT4\n[HKLM\\k]\n\"old\"=\"1\"\n");
  // The wrapper lets every call through except RegSetValueExA for value x under HKLM\k\sub, which
  // returns ERROR_DISK_FULL.
  nt::FaultyRegistry faulty(*registry_);
  faulty.Fail({.call = "RegSetValueExA", .key = "HKLM\\k\\sub", .value = "x"}, ERROR_DISK_FULL);
  std::vector<nt::RegEdit> edits;
  std::string error;
  ASSERT_TRUE(nt::ParseRegFile(
      "REGEDIT4\n[HKLM\\k]\n\"old\"=\"2\"\n\"new\"=\"3\"\n[HKLM\\k\\sub]\n\"x\"=\"4\"\n", &edits,
      &error));
  EXPECT_EQ(nt::ApplyRegEdits(faulty, edits, &error), ERROR_DISK_FULL);
  EXPECT_EQ(error,
            "cannot apply line 6 to HKEY_LOCAL_MACHINE\\k\\sub: There is not enough "
            "space on the disk. Nothing was applied.");
  EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, "k"),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\k]\n\"old\"=\"1\"\n\n");
}

// Over each backend: both hives at once, and keys deeper than a call stack.
class RegFileHivesTest : public testing::TestWithParam<testing_support::RegistryBackend> {
 protected:
  // Each test gets a fresh registry from the parameter's factory. dir_ is declared first, so it is
  // destroyed after registry_.
  void SetUp() override { registry_ = GetParam().make(dir_, {}); }

  // Takes the registry explicitly so a fault-injecting wrapper can stand in for registry_; the
  // parse must succeed and the apply must return expected.
  void Import(nt::Registry& registry, const std::string& text, LONG expected, std::string* error) {
    std::vector<nt::RegEdit> edits;
    ASSERT_TRUE(nt::ParseRegFile(text, &edits, error)) << *error;
    EXPECT_EQ(nt::ApplyRegEdits(registry, edits, error), expected) << *error;
  }

  std::string Export(HKEY root, const std::string& path) {
    std::string text, error;
    EXPECT_EQ(nt::ExportRegFile(*registry_, root, path, &text, &error), ERROR_SUCCESS) << error;
    return text;
  }

  testing_support::TempDir dir_;
  std::unique_ptr<nt::Registry> registry_;
};

TEST_P(RegFileHivesTest, AFileFailingOnAnyLineChangesNeitherHive) {
  std::string error;
  Import(*registry_,
         "REGEDIT4\n[HKLM\\k]\n\"m\"=\"old\"\n[HKLM\\old]\n\"o\"=\"1\"\n"
         "[HKCU\\k]\n\"u\"=\"old\"\n",
         ERROR_SUCCESS, &error);
  // An empty path exports each whole hive as the snapshot that every failing row is compared
  // against.
  const std::string machine = Export(HKEY_LOCAL_MACHINE, "");
  const std::string user = Export(HKEY_CURRENT_USER, "");
  const std::string file =
      "REGEDIT4\n"
      "[HKLM\\k]\n"        // 2
      "\"m\"=\"new\"\n"    // 3
      "[-HKLM\\old]\n"     // 4
      "[HKCU\\k]\n"        // 5
      "\"u\"=\"new\"\n"    // 6
      "[HKCU\\k\\sub]\n"   // 7
      "\"late\"=\"x\"\n";  // 8
  struct Row {
    const char* name;
    nt::RegistryCall call;
    std::string error;
  } rows[] = {
      {"the machine hive's first write",
       {.call = "RegSetValueExA", .key = "HKLM\\k", .value = "m"},
       "cannot apply line 3 to HKEY_LOCAL_MACHINE\\k"},
      {"deleting a machine key",
       {.call = "RegDeleteKeyA", .key = "HKLM\\old"},
       "cannot apply line 4 to HKEY_LOCAL_MACHINE\\old"},
      {"the user hive's first write",
       {.call = "RegSetValueExA", .key = "HKCU\\k", .value = "u"},
       "cannot apply line 6 to HKEY_CURRENT_USER\\k"},
      {"creating a user key",
       {.call = "RegCreateKeyExA", .key = "HKCU\\k\\sub"},
       "cannot apply line 7 to HKEY_CURRENT_USER\\k\\sub"},
      {"the last line",
       {.call = "RegSetValueExA", .key = "HKCU\\k\\sub", .value = "late"},
       "cannot apply line 8 to HKEY_CURRENT_USER\\k\\sub"},
  };
  // Each row fails a different line, from the first machine write to the last user write; both
  // hives must match their snapshots after every row, even when the earlier edits of the other
  // hive had already run.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nt::FaultyRegistry faulty(*registry_);
    faulty.Fail(row.call, ERROR_DISK_FULL);
    Import(faulty, file, ERROR_DISK_FULL, &error);
    EXPECT_EQ(error, row.error + ": There is not enough space on the disk. Nothing was applied.");
    EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, ""), machine);
    EXPECT_EQ(Export(HKEY_CURRENT_USER, ""), user);
  }
  // Without a fault the same file applies, showing that each failure above came from the injected
  // fault alone.
  Import(*registry_, file, ERROR_SUCCESS, &error);
  EXPECT_EQ(Export(HKEY_CURRENT_USER, "k\\sub"),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\k\\sub]\n\"late\"=\"x\"\n\n");
}

// Fails the machine hive's commit after its body ran, as a full disk would.
class FailingMachineCommit : public nt::RegistryWrapper {
 public:
  using RegistryWrapper::RegistryWrapper;
  // Other roots pass straight through. For HKEY_LOCAL_MACHINE the body runs inside the target's
  // transaction; a failure code from it is returned unchanged, and a success is turned into
  // ERROR_DISK_FULL, so the failure shows only after all machine edits ran.
  LONG Transact(HKEY root, const std::function<LONG()>& body) override {
    if (root != HKEY_LOCAL_MACHINE) return target_.Transact(root, body);
    return target_.Transact(root, [&]() -> LONG {
      const LONG rc = body();
      return rc != ERROR_SUCCESS ? rc : ERROR_DISK_FULL;
    });
  }
};

TEST_P(RegFileHivesTest, OnlyAMachineCommitFailingLastLeavesTheUserHiveChangedAndSaysSo) {
  // The same wrapper serves both imports. The second import succeeds only if no machine
  // transaction is started, since any would end in ERROR_DISK_FULL.
  FailingMachineCommit failing(*registry_);
  std::string error;
  Import(failing, "REGEDIT4\n[HKCU\\u]\n\"a\"=\"1\"\n[HKLM\\m]\n\"b\"=\"2\"\n", ERROR_DISK_FULL,
         &error);
  // The user hive's edits are committed while the machine hive's are not, and the message says
  // both.
  EXPECT_EQ(error,
            "cannot apply the edits of HKEY_LOCAL_MACHINE: There is not enough space on the disk. "
            "The edits of HKEY_CURRENT_USER were applied all the same.");
  EXPECT_EQ(Export(HKEY_CURRENT_USER, "u"), "REGEDIT4\n\n[HKEY_CURRENT_USER\\u]\n\"a\"=\"1\"\n\n");
  std::string text;
  EXPECT_EQ(nt::ExportRegFile(*registry_, HKEY_LOCAL_MACHINE, "m", &text), ERROR_FILE_NOT_FOUND);

  // A file for the user hive alone never opens the machine hive.
  Import(failing, "REGEDIT4\n[HKCU\\u]\n\"a\"=\"3\"\n", ERROR_SUCCESS, &error);
}

TEST_P(RegFileHivesTest, DeepKeysExportAndDeleteWithoutRecursion) {
  // 100,000 levels, made through the registry's own calls.
  std::string deep = "deep";
  // A walk using one stack frame per level would need 100,000 frames, so this tree tests that
  // export and delete cope with the depth.
  for (int i = 0; i < 100000; ++i) deep += "\\k";
  HKEY key = nullptr;
  ASSERT_EQ(
      registry_->CreateKey(HKEY_CURRENT_USER, deep.c_str(), nullptr, KEY_ALL_ACCESS, &key, nullptr),
      ERROR_SUCCESS);
  registry_->CloseKey(key);
  std::string text, error;
  // Export refuses a tree with a key past the 512-level limit of a .reg file; the deletion below
  // still removes the whole tree.
  EXPECT_EQ(nt::ExportRegFile(*registry_, HKEY_CURRENT_USER, "deep", &text, &error),
            ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(error, "a key below it is deeper than 512 levels, more than a .reg file holds");
  EXPECT_EQ(nt::DeleteKeyTree(*registry_, HKEY_CURRENT_USER, "deep"), ERROR_SUCCESS);
  EXPECT_EQ(registry_->OpenKey(HKEY_CURRENT_USER, "deep", KEY_READ, &key), ERROR_FILE_NOT_FOUND);

  // 512 levels are exported, and read back the same.
  std::string limit = "top";
  // top plus 511 levels of k gives exactly 512 levels. The value's length of 2 includes the zero
  // after x.
  for (int i = 1; i < 512; ++i) limit += "\\k";
  ASSERT_EQ(registry_->CreateKey(HKEY_CURRENT_USER, limit.c_str(), nullptr, KEY_ALL_ACCESS, &key,
                                 nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(registry_->SetValue(key, "v", REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            ERROR_SUCCESS);
  registry_->CloseKey(key);
  const std::string exported = Export(HKEY_CURRENT_USER, "top");
  EXPECT_EQ(nt::DeleteKeyTree(*registry_, HKEY_CURRENT_USER, "top"), ERROR_SUCCESS);
  Import(*registry_, exported, ERROR_SUCCESS, &error);
  EXPECT_EQ(Export(HKEY_CURRENT_USER, "top"), exported);
  // Nothing was made one level below the limit: the import recreated exactly the exported tree.
  EXPECT_EQ(nt::ExportRegFile(*registry_, HKEY_CURRENT_USER, limit + "\\k", &text, &error),
            ERROR_FILE_NOT_FOUND);
}

// Runs every RegFileHivesTest case once per backend, using the backend's name as the test name
// suffix.
INSTANTIATE_TEST_SUITE_P(Backends, RegFileHivesTest,
                         testing::ValuesIn(testing_support::RegistryBackends()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
