// The resource script written for a Windows build: texts as windres reads
// them back, and what cannot be written said instead of written wrong. The
// whole script and icon of the installer are proven in layinst.exe itself
// (windows_exe_check.py).
#include "framework/resource_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using testing::HasSubstr;

// These two styles make 0x50000000, the value on the static control's line. Adding WS_TABSTOP
// gives the button's 0x50010000.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

struct DialogRow {
  const char* name;
  const char* caption;
  const char* control_text;
  // An empty expected value also tells the loop to check for refusal.
  const char* expected;    // a line of the script; empty: refused
  const char* error = "";  // part of the error when refused
};

TEST(DialogScript, WritesTextsAsWindresReadsThemOrRefusesThem) {
  const DialogRow rows[] = {
      {.name = "plain",
       .caption = "Keyboards Installation",
       .control_text = "Install",
       .expected = "CONTROL \"Install\", 7, \"BUTTON\", 0x50010000, 1, 2, 3, 4\n"},
      {.name = "quotes doubled, backslashes escaped",
       .caption = "a \"b\" \\c",
       .control_text = "",
       .expected = "CAPTION \"a \"\"b\"\" \\\\c\"\n"},
      {.name = "a control character in a control's text",
       .caption = "caption",
       .control_text = "a\tb",
       .expected = "",
       .error = "control 7 of dialog 5"},
      {.name = "a byte above ASCII in the caption",
       .caption = "Install\xC3\xA9",
       .control_text = "",
       .expected = "",
       .error = "caption or the font name of dialog 5"},
  };
  // Each row builds dialog 5 with button 7, which carries the row's text, and a static control.
  // DialogScript either returns the script with an empty error, or returns "" and fills in the
  // error.
  for (const DialogRow& row : rows) {
    SCOPED_TRACE(row.name);
    const DialogItemTemplate items[] = {
        {7, kButtonClass, row.control_text, 1, 2, 3, 4, kChild | WS_TABSTOP},
        {IDC_STATIC, kStaticClass, "x", 0, 0, 1, 1, kChild},
    };
    const DialogTemplate dialog = {
        5, row.caption, 100, 50, "MS Sans Serif", 8, DS_MODALFRAME | WS_POPUP, items};
    std::string error;
    const std::string script = framework::DialogScript(dialog, &error);
    // A refused dialog must give no partial script.
    if (*row.expected == '\0') {
      EXPECT_EQ(script, "");
      EXPECT_THAT(error, HasSubstr(row.error));
      continue;
    }
    EXPECT_EQ(error, "");
    EXPECT_THAT(script, HasSubstr(row.expected));
    // DS_MODALFRAME (0x80) with WS_POPUP (0x80000000) is written as 0x80000080.
    EXPECT_THAT(script, HasSubstr("5 DIALOG 0, 0, 100, 50\nSTYLE 0x80000080\n"));
    // IDC_STATIC is written as −1.
    EXPECT_THAT(script, HasSubstr("CONTROL \"x\", -1, \"STATIC\", 0x50000000, 0, 0, 1, 1\nEND\n"));
  }
}

struct IconRow {
  const char* name;
  const char* const* xpm;
  int size;
  const char* error = "";  // empty: written
};

// The first string is the XPM header: width, height, number of colours and characters per pixel.
// '.' is None, meaning transparent.
constexpr const char* kGood[] = {"2 2 2 1", ". c None", "w c #FFFFFF", "w.", ".w"};
constexpr const char* kForeignColour[] = {"2 2 1 1", "x c #123456", "xx", "xx"};
constexpr const char* kShortRow[] = {"2 2 1 1", "x c #FFFFFF", "xx", "x"};
// The header asks for two characters a pixel. That is refused, just like a good XPM given a size
// it does not have.
constexpr const char* kTwoCharacters[] = {"2 2 1 2", "xx c #FFFFFF", "xxxx", "xxxx"};
constexpr const char* kNamedColour[] = {"2 2 1 1", "x c white", "xx", "xx"};
constexpr const char* kUnknownPixel[] = {"2 2 1 1", "x c #FFFFFF", "xy", "xx"};

TEST(IconFile, TakesXpmsOfThePaletteOnly) {
  const IconRow rows[] = {
      {.name = "two colours and transparency", .xpm = kGood, .size = 2, .error = ""},
      {.name = "a colour outside the palette",
       .xpm = kForeignColour,
       .size = 2,
       .error = "XPM colour #123456 is not in the 16-colour palette"},
      {.name = "a short row", .xpm = kShortRow, .size = 2, .error = "XPM row 1 is not 2 wide"},
      {.name = "two characters a pixel",
       .xpm = kTwoCharacters,
       .size = 2,
       .error = "the 2x2 image is no XPM of that size with one character a pixel"},
      {.name = "an image of another size than said",
       .xpm = kGood,
       .size = 3,
       .error = "the 3x3 image is no XPM of that size with one character a pixel"},
      {.name = "a colour by name",
       .xpm = kNamedColour,
       .size = 2,
       .error = "XPM colour white is not #RRGGBB"},
      {.name = "a pixel of no colour",
       .xpm = kUnknownPixel,
       .size = 2,
       .error = "XPM pixel 'y' has no colour"},
  };
  for (const IconRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The icon must be square, so size is both its width and its height.
    const framework::IconImage images[] = {{row.size, row.size, row.xpm}};
    const framework::IconResource icon = {128, images};
    std::string error;
    const std::vector<uint8_t> file = framework::IconFile(icon, &error);
    EXPECT_EQ(error, row.error);
    // Directory, one entry, header, palette, colour rows and mask rows of four bytes each.
    EXPECT_EQ(file.size(), *row.error == '\0' ? 6u + 16 + 40 + 64 + 8 + 8 : 0u);
  }
}

}  // namespace
