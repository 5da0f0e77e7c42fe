/*
 * Checks the Win32 security calls as they behave while an nt::HostSecurity is installed through
 * nt::ScopedServices: the reported version, enabling SeSecurityPrivilege on the process token, and
 * the error codes of failing lookups, opens and adjustments. Each test builds the HostSecurity
 * from a callable that answers whether the caller is an administrator. It installs that
 * HostSecurity for the test's scope, and the token calls that follow behave according to it.
 */
#include "nt/security.h"

#include <gtest/gtest.h>

#include "nt/system.h"

namespace {

// Builds a one-entry request to enable `luid`. TOKEN_PRIVILEGES holds room for one entry inline,
// so PrivilegeCount must stay 1 for sizeof request to cover the whole request.
TOKEN_PRIVILEGES Request(LUID luid) {
  TOKEN_PRIVILEGES request{};
  request.PrivilegeCount = 1;
  request.Privileges[0].Luid = luid;
  request.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  return request;
}

TEST(HostSecurity, IsNt4) {
  nt::HostSecurity security([] { return true; });
  nt::ScopedServices scope(nt::Services{.security = &security});
  const DWORD version = GetVersion();
  // A clear high bit marks the NT family, and the low byte is the major version, so together these
  // require version 4.
  EXPECT_EQ(version & 0x80000000u, 0u);
  EXPECT_EQ(version & 0xFF, 4u);
}

TEST(HostSecurity, SecurityPrivilegeIsEnabledExactlyForAdministrators) {
  for (bool administrator : {true, false}) {
    SCOPED_TRACE(administrator ? "administrator" : "user");
    nt::HostSecurity security([=] { return administrator; });
    nt::ScopedServices scope(nt::Services{.security = &security});
    HANDLE token = nullptr;
    ASSERT_TRUE(
        OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    LUID luid;
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeSecurityPrivilege", &luid));
    TOKEN_PRIVILEGES request = Request(luid);
    // Seeds the last error with a value neither outcome expects, so the check below proves
    // AdjustTokenPrivileges set it. The call returns TRUE in both cases, and the last error alone
    // tells granted (0) from refused (ERROR_NOT_ALL_ASSIGNED).
    SetLastError(12345);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &request, sizeof request, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), administrator ? 0u : static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
    // Reads the outcome back through HostSecurity, keyed by the low part of the LUID only.
    EXPECT_EQ(security.IsEnabled(token, luid.LowPart), administrator);
    EXPECT_TRUE(CloseHandle(token));
  }
}

TEST(HostSecurity, FailuresCarryThePlatformsCodes) {
  nt::HostSecurity security([] { return true; });
  nt::ScopedServices scope(nt::Services{.security = &security});
  HANDLE token = nullptr;
  LUID luid;
  EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
  // 42 is not a handle this process was given, so the open fails before any token exists.
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(42), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeSecurityPrivilege", &luid));
  TOKEN_PRIVILEGES request = Request(luid);
  // The token was opened with TOKEN_QUERY only, without TOKEN_ADJUST_PRIVILEGES, so the adjustment
  // is refused even though the callable says administrator.
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &request, sizeof request, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(token));
  // After CloseHandle the same handle value no longer names a token, so the error is
  // ERROR_INVALID_HANDLE rather than access denied.
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &request, sizeof request, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
