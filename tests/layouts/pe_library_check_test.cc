// The check a copied layout library passes on Windows before it is
// registered, fed hostile files: each row a file and the verdict with its
// reason. Our own DLLs pass for their machine only.
#include "installer/platform/pe_library_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/layouts/expected_layouts.h"
#include "tests/layouts/hostile_dlls.h"
#include "tests/layouts/windows_kits.h"

namespace layout_test {
namespace {

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class HostileLibraryFile : public testing::TestWithParam<HostileDll> {};

TEST_P(HostileLibraryFile, GetsItsVerdict) {
  const HostileDll& row = GetParam();
  const Bytes file = row.file();
  std::string error = "not set";
  const bool passed = CheckLayoutLibraryFile(file, row.machine, &error);
  EXPECT_EQ(passed, *row.error == '\0');
  EXPECT_EQ(error, row.error);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileLibraryFile, testing::ValuesIn(HostileDlls()),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

// Our DLLs pass on the Windows they are built for, and only there.
TEST(OurLayoutDlls, PassForTheirMachineOnly) {
  bool any = false;
  for (const WindowsKit& kit : WindowsKits()) {
    if (!kit.built()) continue;
    any = true;
    const uint16_t other = kit.machine == kPeMachineI386 ? kPeMachineAmd64 : kPeMachineI386;
    for (const ExpectedLayout& layout : DllLayouts()) {
      SCOPED_TRACE(kit.name + " " + layout.name);
      const Bytes file = ReadFile(kit.File(layout.name + ".dll"));
      ASSERT_FALSE(file.empty());
      std::string error;
      EXPECT_TRUE(CheckLayoutLibraryFile(file, kit.machine, &error)) << error;
      EXPECT_EQ(error, "");
      EXPECT_FALSE(CheckLayoutLibraryFile(file, other, &error));
      EXPECT_TRUE(error.starts_with("the library is built for another machine")) << error;
    }
  }
  if (!any) GTEST_SKIP() << "no Windows kit is built (no mingw-w64 cross compiler)";
}

}  // namespace
}  // namespace layout_test
