// The framework's Windows platform under Wine: framework_check.exe of each
// kit's architecture runs modal dialogs of template 102 on the platform's
// dialog manager, on an X display of the test's own, and counts the
// hourglass; each of its checks must say "ok".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/layouts/windows_kits.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine_prefix.h"
#include "tests/support/x_session.h"

namespace {

using layout_test::WindowsKit;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kChecks[] = {
    "module name",
    "no template",
    "the result of EndDialog",
    "attached before WM_INITDIALOG",
    "the window gone after the run",
    "centred on the work area",
    "a handler's exception thrown again by DoModal",
    "the window gone after the exception",
    "the hourglass from the first count up",
    "the hourglass up to the last count down",
    "the cursor before it afterwards",
    "no change from a count down too many or a restore",
};

class WineFramework : public testing::TestWithParam<WindowsKit> {};

TEST_P(WineFramework, PlatformPassesEveryCheck) {
  const WindowsKit& kit = GetParam();
  if (!kit.built()) GTEST_SKIP() << "the " << kit.name << " kit is not built";
  if (const std::string missing = testing_support::XSession::MissingTools(); !missing.empty()) {
    GTEST_SKIP() << missing << " not installed (scripts/install-deps installs it)";
  }
  std::string error;
  const auto wine = testing_support::WinePrefix::OfTestRun(&error);
  ASSERT_TRUE(wine) << error;
  const testing_support::XSession x;
  ASSERT_EQ(x.error(), "");
  const testing_support::TempDir dir;

  const testing_support::WineRun run = wine->Run(kit.program_dir + "/framework_check.exe", {},
                                                 dir.path(), std::chrono::seconds(60), x.display());
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_THAT(run.output, Not(HasSubstr("FAIL")));
  for (const char* check : kChecks) {
    EXPECT_THAT(run.output, HasSubstr(std::string("ok ") + check + "\r\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Kits, WineFramework, testing::ValuesIn(layout_test::WindowsKits()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
