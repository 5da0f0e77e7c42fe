/*
 * Checks that nt::AppendUtf8 encodes the first and last code point of each UTF-8 length, one to
 * four bytes, and appends after existing text.
 */
#include "nt/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, EachLengthAtItsBoundaries) {
  struct Row {
    const char* name;
    char32_t code;
    std::string bytes;
  } rows[] = {
      {"zero", 0, std::string(1, '\0')},
      {"last of one byte", 0x7F, "\x7F"},
      {"first of two bytes", 0x80, "\xC2\x80"},
      {"a breve", 0x0103, "\xC4\x83"},
      {"last of two bytes", 0x7FF, "\xDF\xBF"},
      {"first of three bytes", 0x800, "\xE0\xA0\x80"},
      {"last of three bytes", 0xFFFF, "\xEF\xBF\xBF"},
      {"first of four bytes", 0x10000, "\xF0\x90\x80\x80"},
      {"last code point", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from "x" shows the bytes are appended rather than assigned.
    std::string out = "x";
    nt::AppendUtf8(row.code, &out);
    EXPECT_EQ(out, "x" + row.bytes);
  }
}

}  // namespace
