// Start-up: the family test, the privilege check and its diagnostics.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "framework/cwinapp.h"
#include "installer/app/install_app.h"
#include "nt/security.h"
#include "tests/installer/installer_fixture.h"

namespace installer_test {
namespace {

// The station's security with one step broken.
class BrokenSecurity : public nt::HostSecurity {
 public:
  // Each value breaks one step of the start-up check. kNotAdministrator breaks none of the
  // overrides and instead makes the base class's predicate false.
  enum class Break { kNothing, kFamily, kProcess, kToken, kLookup, kNotAdministrator };
  // The predicate passed to HostSecurity is false only for kNotAdministrator.
  explicit BrokenSecurity(Break what)
      : nt::HostSecurity([what] { return what != Break::kNotAdministrator; }), what_(what) {}

  DWORD GetVersion() override {
    // Returns a fixed value that the family test rejects, as the first row below expects.
    return what_ == Break::kFamily ? 0x80000A04u : nt::HostSecurity::GetVersion();
  }
  HANDLE GetCurrentProcess() override {
    if (what_ != Break::kProcess) return nt::HostSecurity::GetCurrentProcess();
    // The last error is set before the failure is returned, so the diagnostic can report this
    // code.
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) override {
    if (what_ != Break::kToken) return nt::HostSecurity::OpenProcessToken(process, access, token);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  BOOL LookupPrivilegeValue(LPCSTR system, LPCSTR name, PLUID luid) override {
    if (what_ != Break::kLookup) return nt::HostSecurity::LookupPrivilegeValue(system, name, luid);
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
  }

 private:
  Break what_;
};

// The line `line` of the privilege check's source.
std::string SourceLine(int line) {
  std::ifstream in(CHECKPRIVS_SOURCE);
  std::string text;
  for (int i = 0; i < line && std::getline(in, text); ++i) {
  }
  return text;
}

class StartupTest : public InstallerTest {};

TEST_F(StartupTest, FailedChecksShowOneBoxAndNoDialog) {
  using Break = BrokenSecurity::Break;
  // The one box that all four privilege failures must show.
  const framework::BoxRecord privileges{nullptr, "You need Administrator Privileges",
                                        "MV-Bx Installation", 0x10};
  struct Row {
    const char* name;
    Break what;
    framework::BoxRecord box;
    const char* step;  // of the diagnostic; null for none
    DWORD error;
    // Only the failed lookup adds the line telling the user to log on as an Administrator.
    bool administrator_line;
  } rows[] = {
      {"outside the NT family",
       Break::kFamily,
       {nullptr, "This installation can only be run on Windows NT 4.0.\n", "MV-Bx Installation",
        0x10010},
       nullptr,
       0,
       false},
      {"no process handle", Break::kProcess, privileges, "GetCurrentProcess", ERROR_INVALID_HANDLE,
       false},
      {"token cannot be opened", Break::kToken, privileges, "OpenProcessToken", ERROR_ACCESS_DENIED,
       false},
      {"privilege cannot be looked up", Break::kLookup, privileges, "LookupPrivilegeValue",
       ERROR_NO_SUCH_PRIVILEGE, true},
      {"account without the privilege", Break::kNotAdministrator, privileges,
       "AdjustTokenPrivileges", ERROR_NOT_ALL_ASSIGNED, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BrokenSecurity security(row.what);
    nt::ScopedServices scope(nt::Services{.security = &security});
    ui_.ClearBoxes();
    testing::internal::CaptureStdout();
    // InitInstance is called directly on the running app, so each row repeats start-up under its
    // own broken security.
    const BOOL started = static_cast<CInstallApp*>(AfxGetApp())->InitInstance();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(started);
    EXPECT_EQ(ui_.boxes(), std::vector<framework::BoxRecord>{row.box});
    // The family test fails before any privilege call, so it prints no diagnostic.
    if (row.step == nullptr) {
      EXPECT_EQ(output, "");
      continue;
    }
    std::smatch match;
    // The whole output must match: a leading newline, then the source, error code, failing call,
    // line number and any remainder, in groups 1 to 5.
    const std::regex diagnostic("\n(.*): Error ([0-9]+) from ([A-Za-z]+) on line ([0-9]+)(.*)",
                                std::regex::extended);
    ASSERT_TRUE(std::regex_match(output, match, diagnostic)) << output;
    // The compiler's name for the source: absolute, or relative to the build
    // folder when a compiler cache rewrites paths.
    const std::string source = match[1];
    EXPECT_TRUE(source.ends_with("installer/app/checkprivs.cc")) << source;
    EXPECT_EQ(match[2], std::to_string(row.error));
    EXPECT_EQ(match[3], row.step);
    // The reported line is looked up in the real source, so the diagnostic must point at the call
    // that failed.
    EXPECT_NE(SourceLine(std::stoi(match[4])).find(row.step), std::string::npos)
        << "line " << match[4] << " is not the failing call";
    EXPECT_EQ(match[5], row.administrator_line
                            ? "\nThe above error means you need to log on as an Administrator"
                            : "");
  }
}

TEST_F(StartupTest, PassedChecksRunTheDialogAsMainWindow) {
  nt::HostSecurity security([] { return true; });
  nt::ScopedServices scope(nt::Services{.security = &security});
  CWnd* main_window = nullptr;
  // The action runs while the dialog is up and records the main window; Escape then closes the
  // dialog so InitInstance returns.
  ui_.Do([&](HWND) { main_window = AfxGetApp()->m_pMainWnd; }).Escape();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(static_cast<CInstallApp*>(AfxGetApp())->InitInstance());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(main_window, nullptr);
  EXPECT_TRUE(ui_.boxes().empty());
  // Zero pending actions shows that the dialog consumed both scripted steps.
  EXPECT_EQ(ui_.pending_actions(), 0u);
}

}  // namespace
}  // namespace installer_test
