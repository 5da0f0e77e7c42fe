/*
 * Runs the station tool's type and keyboard commands against a driver station that holds one
 * fixture library under two file names, with 00000409 registered to testkeys.so and 00000418 to
 * romatest.so. Run passes each row's arguments to RunType or RunKeyboard with the fixture's driver
 * and captures the exit code and both output streams. Tests that type without --layout or list
 * layouts first write a Preload list, because without one the type command reports that there is
 * no active layout.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/keyboard/support/driver_station.h"
#include "tests/keyboard/support/test_layout.h"
#include "tools/station/keyboard_commands.h"

namespace {

using testing_support::KeyboardFixture;

class StationKeyboardTest : public testing_support::DriverStationTest {
 protected:
  // Both file names are copies of the testkeys.so fixture, so 00000418 loads the same tables under
  // the name romatest.so. Only 00000409 gets a Layout Text, which the keyboard listing prints as
  // its third column.
  StationKeyboardTest() {
    AddLibrary("testkeys.so", "testkeys.so");
    AddLibrary("testkeys.so", "romatest.so");
    registry_.RegisterLayout("00000409", "testkeys.so");
    registry_.SetText(HKEY_LOCAL_MACHINE,
                      "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\00000409",
                      "Layout Text", "Test");
    registry_.RegisterLayout("00000418", "romatest.so");
  }

  // Exit status and everything the command wrote to each stream; the tests compare each stream
  // whole.
  struct Result {
    int code;
    std::string out;
    std::string err;
  };

  Result Run(const std::string& command, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    // The invocation name "station <command>" is the prefix of every error line, as the expected
    // texts "station type: ..." show.
    station::Invocation invocation{"station " + command, args, out, err};
    // Only the literal "type" goes to RunType; "keyboard" and any other name go to RunKeyboard.
    const int code = command == "type" ? station::RunType(invocation, driver_)
                                       : station::RunKeyboard(invocation, driver_);
    return {code, out.str(), err.str()};
  }
};

TEST_F(StationKeyboardTest, TypesWithALibraryALayoutNameOrTheActiveLayout) {
  // With Preload set to 00000409, the rows without --layout type with testkeys.so as the active
  // layout.
  registry_.SetPreload({"00000409"});
  const std::string library = KeyboardFixture("testkeys.so");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {"library file", {"--layout", library, "AltGr+2", "E"}, "\xC4\x9B\n"},
      {"registered name", {"--layout", "00000418", "Shift+A", "sc:12"}, "Ae\n"},
      {"active layout", {"A", "VK_OEM_6", "VK_SPACE"}, "a^\n"},
      {"option after the strokes", {"Shift+A", "--layout", "00000409"}, "A\n"},
      {"control characters as they are", {"VK_RETURN", "VK_TAB"}, "\r\t\n"},
      {"nothing typed", {"Alt+A"}, "\n"},
  };
  // Output is the typed text followed by a newline, so Alt+A, which types nothing, still prints
  // one empty line. --layout is accepted after the strokes as well as before them, and control
  // characters are written unchanged.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result result = Run("type", row.args);
    // On failure the error stream is printed, to show why the row did not exit 0.
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, row.out);
  }
}

TEST_F(StationKeyboardTest, TypeRefusesBadStrokesAndLayouts) {
  // Usage errors exit 2 and add this pointer to --help; failures to find or load a layout exit 1
  // without it and append the loader's reason in parentheses.
  const std::string kHelp = "Run \"station type --help\" for its usage.\n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string err;
  } rows[] = {
      {"no stroke", {}, 2, "station type: a stroke is missing\n" + kHelp},
      {"no layout after the option",
       {"A", "--layout"},
       2,
       "station type: --layout needs a library file or a layout name\n" + kHelp},
      {"bad stroke",
       {"Hyper+A"},
       2,
       "station type: \"Hyper\" is no modifier (Shift, Ctrl, Alt, AltGr)\n" + kHelp},
      {"no active layout",
       {"A"},
       1,
       "station type: there is no active keyboard layout: The keyboard layout is not valid or not "
       "loaded.\n"},
      {"broken library",
       {"--layout", KeyboardFixture("bad_initialiser.so"), "A"},
       1,
       "station type: cannot load keyboard layout " + KeyboardFixture("bad_initialiser.so") +
           ": The library is not a valid keyboard layout library. (the library has "
           "initialisers)\n"},
      {"unregistered name",
       {"--layout", "00000c0c", "A"},
       1,
       "station type: cannot load keyboard layout 00000c0c: The file or registry key could not be "
       "found. "
       "(layout 00000c0c is not registered with a layout file)\n"},
  };
  // This test sets no Preload, so a row without --layout fails at the active-layout lookup; every
  // failing row must also leave standard output empty.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result result = Run("type", row.args);
    EXPECT_EQ(result.code, row.code);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(StationKeyboardTest, ShowsAndLoadsLayouts) {
  registry_.SetPreload({"00000409"});
  // With no arguments the command lists each Preload layout as name, file and Layout Text, and
  // marks the active one with *.
  Result result = Run("keyboard", {});
  EXPECT_EQ(result.out, "* 00000409  testkeys.so  Test\n");
  // Loading 00000418 adds it after 00000409 in the listing and makes it active.
  result = Run("keyboard", {"load", "00000418"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "  00000409  testkeys.so  Test\n* 00000418  romatest.so\n");
  // With a trailing 5 the listing afterwards holds 00000409 alone, active, so 00000418 no longer
  // appears.
  result = Run("keyboard", {"load", "00000409", "5"});
  EXPECT_EQ(result.out, "* 00000409  testkeys.so  Test\n");
  // An unregistered name exits 1, and the load error names the layout.
  result = Run("keyboard", {"load", "00000c0c"});
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("cannot load keyboard layout 00000c0c"), std::string::npos);
  // A trailing x, unlike 5, is a usage error exiting 2, as is the unload subcommand.
  EXPECT_EQ(Run("keyboard", {"load", "00000418", "x"}).code, 2);
  EXPECT_EQ(Run("keyboard", {"unload"}).code, 2);
}

TEST_F(StationKeyboardTest, TellsWhichStrokesTypeACharacter) {
  // "how" prints one line per way of typing a single character: modifiers joined to the key with
  // +, a dead key followed by its base key, and a Num Lock note for keypad digits. A character
  // that no key types exits 1 with no output, and more than one character is a usage error.
  registry_.SetPreload({"00000409"});
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string out;
  } rows[] = {
      {"two keys in table order", {"how", "@"}, 0, "Shift+2\nAltGr+Q\n"},
      {"through a dead key", {"how", "\xC3\xAA"}, 0, "VK_OEM_6 E\n"},
      {"every cell that holds it", {"how", "*"}, 0, "VK_MULTIPLY\nShift+VK_MULTIPLY\n"},
      {"a keypad digit", {"how", "7", "--layout", "00000418"}, 0, "VK_NUMPAD7  (with Num Lock)\n"},
      {"nowhere", {"how", "x"}, 1, ""},
      {"two characters", {"how", "ab"}, 2, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result result = Run("keyboard", row.args);
    EXPECT_EQ(result.code, row.code) << result.err;
    EXPECT_EQ(result.out, row.out);
  }
}

}  // namespace
