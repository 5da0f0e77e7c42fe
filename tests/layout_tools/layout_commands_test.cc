// station layout show, export-xkb and the usage of install-xkb and
// uninstall-xkb, run through the tool's dispatcher.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <filesystem>
#include <sstream>

#include "tests/support/kit_layouts.h"
#include "tests/support/temp_dir.h"
#include "tools/layout/text_picture.h"
#include "tools/layout/xkb_export.h"
#include "tools/station/command.h"

namespace layout_tools_test {

using testing_support::KitLayout;
using testing_support::KitLibraryPath;

namespace {

// Exit code and captured streams of one dispatch.
struct Result {
  int code;
  std::string out;
  std::string err;
};

// Goes through Dispatch with every command, so args start at the command name, "layout", and
// errors are prefixed "station layout <sub>".
Result Station(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = station::Dispatch(station::AllCommands(), args, out, err);
  return {code, out.str(), err.str()};
}

// Reads four bytes from at as a big-endian unsigned value, the byte order PNG uses for header
// fields. For example, 00 00 05 82 gives 5 * 256 + 0x82 = 1410. at + 4 must not pass the end of
// bytes.
uint32_t BigEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The output must equal TextPicture for the same kit layout, so the command prints nothing around
// the picture.
TEST(LayoutCommands, ShowPrintsThePictureOfALibrary) {
  const Result result = Station({"layout", "show", KitLibraryPath("svenkeys")});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, layout_tools::TextPicture(KitLayout("svenkeys"), "svenkeys"));
}

TEST(LayoutCommands, ShowWritesSvgAndPng) {
  testing_support::TempDir dir;
  const std::string svg = dir.path() + "/vlamkeys.svg";
  const std::string png = dir.path() + "/vlamkeys.png";
  // The test is skipped when the shell finds no rsvg-convert.
  if (system("command -v rsvg-convert >/dev/null") != 0)
    GTEST_SKIP() << "rsvg-convert is not installed";
  // Options may sit on either side of the library path; --svg and --png each take the next
  // argument as a file name.
  const Result result =
      Station({"layout", "show", "--svg", svg, KitLibraryPath("vlamkeys"), "--png", png});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "wrote " + svg + "\nwrote " + png + "\n");
  // rfind at position 0 checks that the SVG begins with an XML declaration.
  EXPECT_EQ(testing_support::ReadWholeFile(svg).rfind("<?xml", 0), 0u);
  const std::string image = testing_support::ReadWholeFile(png);
  ASSERT_GT(image.size(), 24u);
  // After the PNG signature comes the IHDR chunk name at offset 12, and the image width is the
  // big-endian word at offset 16.
  EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(image.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian(image, 16), 1410u);  // 940 pixels at a zoom of 1.5
  // Nothing is left beside the files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(LayoutCommands, ExportWritesTheKeymapAndComposeFile) {
  testing_support::TempDir dir;
  const std::string out = dir.path() + "/xkb/new";
  const Result result = Station({"layout", "export-xkb", KitLibraryPath("ellkeys"), out});
  ASSERT_EQ(result.code, 0) << result.err;
  // Both files must match ExportXkb's keymap and compose text exactly. They are named after the
  // layout and written into xkb/new, which does not yet exist below the temporary directory.
  const auto exported = layout_tools::ExportXkb(KitLayout("ellkeys"), "ellkeys");
  EXPECT_EQ(testing_support::ReadWholeFile(out + "/ellkeys.xkb"), exported.keymap);
  EXPECT_EQ(testing_support::ReadWholeFile(out + "/ellkeys.XCompose"), exported.compose);
  // The two "wrote" lines come first; notes follow them, such as the one for an accent that has no
  // dead keysym in XKB.
  EXPECT_EQ(
      result.out.rfind("wrote " + out + "/ellkeys.xkb\nwrote " + out + "/ellkeys.XCompose\n", 0),
      0u);
  EXPECT_NE(result.out.find("note: accent U+0385 \u0385 has no dead keysym of its own in XKB: "
                            "dead_greek stands for it\n"),
            std::string::npos);
}

TEST(LayoutCommands, RefuseWhatTheyCannotDo) {
  // A library that crashes or makes a system call in KbdLayerDescriptor is reported as not a valid
  // layout library and exits 1, like a file that is not an ELF library.
  testing_support::TempDir dir;
  const std::string not_library = dir.Write("notes.txt", "not a library");
  // blocked is an ordinary file, so blocked/x cannot be created as a directory.
  const std::string blocked = dir.Write("file", "");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string err;
  } rows[] = {
      {"no layout",
       {"layout", "show"},
       2,
       "station layout show: show takes one layout\nRun \"station layout show --help\" for its "
       "usage.\n"},
      {"no file after --svg",
       {"layout", "show", KitLibraryPath("romakeys"), "--svg"},
       2,
       "station layout show: --svg needs a file name\nRun \"station layout show --help\" for its "
       "usage.\n"},
      {"not a library",
       {"layout", "show", not_library},
       1,
       "station layout show: cannot load keyboard layout " + not_library +
           ": The library is not a valid keyboard layout library. (the file is not an ELF "
           "library)\n"},
      // Run in this process: the library's code runs in a child, so the tool goes on.
      {"a library that crashes when called",
       {"layout", "show", HOSTILE_CRASHES},
       1,
       std::string("station layout show: cannot load keyboard layout ") + HOSTILE_CRASHES +
           ": The library is not a valid keyboard layout library. (the library crashed in "
           "KbdLayerDescriptor (SIGSEGV at address 0x10))\n"},
      {"a library that makes a system call when called",
       {"layout", "export-xkb", HOSTILE_WRITES_FILE, dir.path()},
       1,
       std::string("station layout export-xkb: cannot load keyboard layout ") +
           HOSTILE_WRITES_FILE +
           ": The library is not a valid keyboard layout library. (the library made a system call "
           "(number " +
           std::to_string(SYS_openat) +
           ") in KbdLayerDescriptor, which a layout library may not do)\n"},
      {"too many arguments",
       {"layout", "export-xkb", "a", "b", "c"},
       2,
       "station layout export-xkb: export-xkb takes a layout and a directory\n"
       "Run \"station layout export-xkb --help\" for its usage.\n"},
      {"a file where the directory should be",
       {"layout", "export-xkb", KitLibraryPath("romakeys"), blocked + "/x"},
       1,
       ""},
      {"install-xkb without a layout",
       {"layout", "install-xkb", "--system"},
       2,
       "station layout install-xkb: install-xkb takes one layout\n"
       "Run \"station layout install-xkb --help\" for its usage.\n"},
      {"uninstall-xkb with two names",
       {"layout", "uninstall-xkb", "romakeys", "svenkeys"},
       2,
       "station layout uninstall-xkb: uninstall-xkb takes one XKB layout name\n"
       "Run \"station layout uninstall-xkb --help\" for its usage.\n"},
  };
  // Usage errors exit 2 with the --help pointer, and load or write failures exit 1. A row with an
  // empty err only requires some message on standard error, and no failing run may write to
  // standard output.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result result = Station(row.args);
    EXPECT_EQ(result.code, row.code);
    if (!row.err.empty()) {
      EXPECT_EQ(result.err, row.err);
    }
    EXPECT_NE(result.err, "");
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace layout_tools_test
