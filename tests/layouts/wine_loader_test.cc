// Our layout DLLs under a real Windows loader (Wine's): a Windows program of
// the kit's architecture loads each DLL, calls KbdLayerDescriptor and prints
// the tables it reaches, once where the DLL asks to be loaded and once moved
// elsewhere by the loader's fixups. Both must equal the Linux library's.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/layouts/expected_layouts.h"
#include "tests/layouts/layout_reader.h"
#include "tests/layouts/layout_text.h"
#include "tests/layouts/loaded_library.h"
#include "tests/layouts/pe_image.h"
#include "tests/layouts/windows_kits.h"
#include "tests/support/wine_prefix.h"

namespace layout_test {
namespace {

using testing_support::WinePrefix;
using testing_support::WineRun;

// One dump of layout_dump: "== DLL loaded|moved at 0xADDRESS", then the tables.
struct Dump {
  std::string dll;
  std::string how;
  uint64_t base = 0;
  std::string tables;
};

std::vector<Dump> ParseDumps(const std::string& output) {
  std::vector<Dump> dumps;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    end = end == std::string::npos ? output.size() : end + 1;
    const std::string line = output.substr(at, end - at);
    at = end;
    if (line.starts_with("== ")) {
      // From the right: the address, "at", how it was loaded; the DLL's name is the rest.
      const size_t address = line.rfind(" at 0x");
      const size_t how = line.rfind(' ', address - 1);
      if (address == std::string::npos || how == std::string::npos || how < 3) {
        throw std::runtime_error("malformed line: " + line);
      }
      dumps.push_back({line.substr(3, how - 3), line.substr(how + 1, address - how - 1),
                       std::stoull(line.substr(address + 4), nullptr, 16), ""});
    } else if (!dumps.empty()) {
      dumps.back().tables += line;
    } else {
      throw std::runtime_error("output before the first dump: " + line);
    }
  }
  return dumps;
}

std::string LinuxLayoutText(const std::string& name) {
  const LoadedLibrary library(KitFile(name + ".so"));
  return LayoutText(ReadLayout(library, reinterpret_cast<uintptr_t>(library.Descriptor())));
}

class WineLoader : public testing::TestWithParam<WindowsKit> {};

TEST_P(WineLoader, ServesTheTablesOfEveryDllWhereverItIsLoaded) {
  const WindowsKit& kit = GetParam();
  if (!kit.built()) GTEST_SKIP() << "the " << kit.name << " kit is not built";
  std::string error;
  const std::optional<WinePrefix> wine = WinePrefix::OfTestRun(&error);
  ASSERT_TRUE(wine) << error;

  const std::vector<ExpectedLayout> layouts = DllLayouts();
  std::vector<std::string> dlls;
  for (const ExpectedLayout& layout : layouts) {
    dlls.push_back(WinePrefix::WindowsPath(kit.File(layout.name + ".dll")));
  }
  const WineRun run =
      wine->Run(kit.program_dir + "/layout_dump.exe", dlls, kit.dir, std::chrono::seconds(180));
  ASSERT_EQ(run.exit_status, 0) << run.errors;

  std::vector<Dump> dumps;
  try {
    dumps = ParseDumps(run.output);
    ASSERT_EQ(dumps.size(), 2 * layouts.size()) << run.output;
    for (size_t i = 0; i < layouts.size(); ++i) {
      SCOPED_TRACE(kit.name + " " + layouts[i].name);
      const Dump& loaded = dumps[2 * i];
      const Dump& moved = dumps[2 * i + 1];
      EXPECT_EQ(loaded.dll, dlls[i]);
      EXPECT_EQ(loaded.how, "loaded");
      EXPECT_EQ(moved.dll, dlls[i]);
      EXPECT_EQ(moved.how, "moved");
      // Without dynamic base the loader keeps the DLL's own address while it is free.
      EXPECT_EQ(loaded.base, PeImage::Load(kit.File(layouts[i].name + ".dll")).image_base());
      EXPECT_NE(moved.base, loaded.base);

      const std::string expected = LinuxLayoutText(layouts[i].name);
      EXPECT_EQ(loaded.tables, expected);
      EXPECT_EQ(moved.tables, expected);
    }
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Kits, WineLoader, testing::ValuesIn(WindowsKits()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace layout_test
