/*
 * Checks nt::IsPlainFileName against a table of names. It accepts bare file names, including ones
 * with inner dots, device words embedded in longer names and com0. It rejects empty and dot names,
 * either kind of slash, drive or stream colons, zero and line-feed bytes, trailing dots or blanks,
 * and device names in any letter case, with or without an extension.
 */
#include "nt/plain_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlainFileNameTest, NamesAFileInTheDirectoryAndNothingElse) {
  struct Row {
    const char* name;
    std::string text;
    bool plain;
  } rows[] = {
      {"a library", "romakeys.so", true},
      {"upper case", "ROMAKEYS.DLL", true},
      {"dots inside", "..x.so", true},
      {"a device name inside a longer name", "console.dll", true},
      {"empty", "", false},
      {"dot", ".", false},
      {"dot dot", "..", false},
      {"parent directory", "../x.so", false},
      {"a directory part", "a/b.so", false},
      {"a Windows directory part", "a\\b.so", false},
      {"absolute", "/abs.so", false},
      {"a drive", "C:x.dll", false},
      {"a stream", "x.dll:stream", false},
      {"a zero byte", std::string("x.so\0.txt", 9), false},
      {"a line feed", "x\n.so", false},
      {"a trailing dot", "romakeys.dll.", false},
      {"a trailing blank", "romakeys.dll ", false},
      {"a device", "NUL", false},
      {"a device with an extension", "con.dll", false},
      {"a numbered device", "Com3.so", false},
      {"a printer port", "lpt9", false},
      {"no such device number", "com0.dll", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(nt::IsPlainFileName(row.text), row.plain);
  }
}

}  // namespace
