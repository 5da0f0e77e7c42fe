/*
 * HostSecurity answers the version and access-token calls from memory. OpenProcessToken accepts
 * only the pseudo handle that GetCurrentProcess returns and hands out numbered token handles
 * starting at 0x100. Each token keeps the access it was opened with and a set of enabled privilege
 * LUIDs. LookupPrivilegeValue maps kPrivileges names to their LUIDs, AdjustTokenPrivileges changes
 * a token's set, IsEnabled reads it and CloseHandle forgets the token. The WINAPI functions at the
 * end forward unchanged to CurrentSecurity.
 */
#include "nt/security.h"

#include <strings.h>

#include <cstddef>

#include "nt/system.h"

namespace nt {
namespace {

// Windows NT 4.0, build 1381: the build in the high word, bit 31 clear for
// the NT family, then minor and major version.
constexpr DWORD kVersion = 1381u << 16 | 0u << 8 | 4u;

// OpenProcessToken accepts this value and no other.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct Privilege {
  const char* name;
  DWORD luid;
  bool administrators_only;
};

// Every LUID here has a zero high part. Names are matched without letter case.
constexpr Privilege kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2, true},    {"SeLockMemoryPrivilege", 4, true},
    {"SeIncreaseQuotaPrivilege", 5, true},  {"SeSecurityPrivilege", 8, true},
    {"SeTakeOwnershipPrivilege", 9, true},  {"SeLoadDriverPrivilege", 10, true},
    {"SeSystemtimePrivilege", 12, true},    {"SeBackupPrivilege", 17, true},
    {"SeRestorePrivilege", 18, true},       {"SeShutdownPrivilege", 19, false},
    {"SeChangeNotifyPrivilege", 23, false},
};

const Privilege* FindPrivilege(DWORD luid) {
  for (const Privilege& p : kPrivileges) {
    if (p.luid == luid) return &p;
  }
  return nullptr;
}

}  // namespace

HostSecurity::HostSecurity(std::function<bool()> is_administrator)
    : is_administrator_(std::move(is_administrator)) {}

DWORD HostSecurity::GetVersion() { return kVersion; }

HANDLE HostSecurity::GetCurrentProcess() { return kCurrentProcess; }

BOOL HostSecurity::OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token) {
  if (process != kCurrentProcess || token == nullptr) {
    // A null token pointer is reported as ERROR_INVALID_PARAMETER even when the process handle is
    // also wrong.
    SetLastError(token == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // next_token_ only grows, so a closed token's id is never handed out again. Every new token
  // starts with nothing enabled, whatever access it asked for.
  const uintptr_t id = next_token_++;
  tokens_[id] = Token{desired_access, {}};
  *token = reinterpret_cast<HANDLE>(id);
  return TRUE;
}

BOOL HostSecurity::LookupPrivilegeValue(LPCSTR system_name, LPCSTR name, PLUID luid) {
  // A null or empty system name means the local system; any other fails.
  if (system_name != nullptr && *system_name != '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);  // only the local system is known
    return FALSE;
  }
  if (name == nullptr || luid == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const Privilege& p : kPrivileges) {
    // For example, "sechangenotifyprivilege" matches and yields low part 23 with high part 0.
    if (strcasecmp(p.name, name) == 0) {
      luid->LowPart = p.luid;
      luid->HighPart = 0;
      return TRUE;
    }
  }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

BOOL HostSecurity::AdjustTokenPrivileges(HANDLE token, BOOL disable_all,
                                         PTOKEN_PRIVILEGES new_state, DWORD buffer_length,
                                         PTOKEN_PRIVILEGES previous_state, LPDWORD return_length) {
  auto it = tokens_.find(reinterpret_cast<uintptr_t>(token));
  if (it == tokens_.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Token& t = it->second;
  // This check comes before disable_all, so even clearing every privilege needs
  // TOKEN_ADJUST_PRIVILEGES.
  if ((t.access & TOKEN_ADJUST_PRIVILEGES) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The buffer length only matters with a buffer for the previous state.
  if (previous_state != nullptr) {
    // The buffer must at least hold the count DWORD. An empty previous state of that size is
    // reported even when privileges do change.
    if (return_length == nullptr || buffer_length < sizeof(DWORD)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    previous_state->PrivilegeCount = 0;  // no previous state is kept
    *return_length = sizeof(DWORD);
  }
  // With disable_all, new_state is ignored entirely.
  if (disable_all) {
    t.enabled.clear();
    // The last error is set on success as well, because after TRUE callers tell full from partial
    // success by ERROR_SUCCESS versus ERROR_NOT_ALL_ASSIGNED.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (new_state == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool all_assigned = true;
  const bool administrator = is_administrator_();
  for (DWORD i = 0; i < new_state->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& entry = new_state->Privileges[i];
    const Privilege* privilege =
        entry.Luid.HighPart == 0 ? FindPrivilege(entry.Luid.LowPart) : nullptr;
    // An unknown LUID, a non-zero high part, or an administrators-only privilege for a
    // non-administrator is skipped, and the other entries still apply. For example, a
    // non-administrator asking for 17 and 19 gets 19 enabled and TRUE with ERROR_NOT_ALL_ASSIGNED.
    if (privilege == nullptr || (privilege->administrators_only && !administrator)) {
      all_assigned = false;
      continue;
    }
    // Any attributes without SE_PRIVILEGE_ENABLED disable the privilege.
    if (entry.Attributes & SE_PRIVILEGE_ENABLED) {
      t.enabled.insert(privilege->luid);
    } else {
      t.enabled.erase(privilege->luid);
    }
  }
  SetLastError(all_assigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}

BOOL HostSecurity::CloseHandle(HANDLE handle) {
  // Only token handles are known here, so any other handle fails, including the process pseudo
  // handle.
  if (tokens_.erase(reinterpret_cast<uintptr_t>(handle)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

bool HostSecurity::IsEnabled(HANDLE token, DWORD luid) const {
  auto it = tokens_.find(reinterpret_cast<uintptr_t>(token));
  // An unknown or closed token reports false.
  return it != tokens_.end() && it->second.enabled.count(luid) != 0;
}

}  // namespace nt

DWORD WINAPI GetVersion(void) { return nt::CurrentSecurity().GetVersion(); }

HANDLE WINAPI GetCurrentProcess(void) { return nt::CurrentSecurity().GetCurrentProcess(); }

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token) {
  return nt::CurrentSecurity().OpenProcessToken(process, desired_access, token);
}

BOOL WINAPI LookupPrivilegeValueA(LPCSTR system_name, LPCSTR name, PLUID luid) {
  return nt::CurrentSecurity().LookupPrivilegeValue(system_name, name, luid);
}

BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disable_all, PTOKEN_PRIVILEGES new_state,
                                  DWORD buffer_length, PTOKEN_PRIVILEGES previous_state,
                                  LPDWORD return_length) {
  return nt::CurrentSecurity().AdjustTokenPrivileges(token, disable_all, new_state, buffer_length,
                                                     previous_state, return_length);
}
