// The Win32-shaped synchronization calls, on the current Synchronization
// service, and CloseHandle for every kind of handle.
#include "nt/security.h"
#include "nt/synchronization.h"
#include "nt/system.h"

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL initial_owner, LPCSTR name) {
  HANDLE mutex = nullptr;
  bool existed = false;
  // A null name becomes the empty string, which the service takes as a request for a new unnamed
  // mutex.
  if (DWORD error = nt::CurrentSync().CreateMutex(name != nullptr ? name : "",
                                                  initial_owner != FALSE, &mutex, &existed)) {
    SetLastError(error);
    return nullptr;
  }
  // Success also sets the last error, to ERROR_ALREADY_EXISTS or ERROR_SUCCESS, so a caller
  // holding a non-null handle can test GetLastError.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return mutex;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  DWORD result = WAIT_FAILED;
  // WAIT_FAILED comes only from a service error; a timeout is returned as WAIT_TIMEOUT and leaves
  // the last error alone.
  if (DWORD error = nt::CurrentSync().Wait(handle, milliseconds, &result)) {
    SetLastError(error);
    return WAIT_FAILED;
  }
  return result;
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  if (DWORD error = nt::CurrentSync().Release(mutex)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// Mutexes are the synchronization service's, access tokens the security service's.
BOOL WINAPI CloseHandle(HANDLE handle) {
  // Current().sync is read directly rather than through CurrentSync, so a program without a
  // synchronization service does not abort here; handles that service does not own pass on to the
  // security service.
  nt::Synchronization* sync = nt::Current().sync;
  if (sync != nullptr && sync->Owns(handle)) {
    if (DWORD error = sync->Close(handle)) {
      SetLastError(error);
      return FALSE;
    }
    return TRUE;
  }
  nt::Security* security = nt::Current().security;
  if (security == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return security->CloseHandle(handle);
}
