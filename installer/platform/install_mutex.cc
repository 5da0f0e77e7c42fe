#include "installer/platform/install_mutex.h"

InstallMutex::InstallMutex() {
  mutex_ = CreateMutexA(nullptr, FALSE, kInstallMutexName);
  if (mutex_ == nullptr &&
      (GetLastError() == ERROR_PATH_NOT_FOUND || GetLastError() == ERROR_BAD_PATHNAME)) {
    mutex_ = CreateMutexA(nullptr, FALSE, kInstallMutexNameWithoutSessions);
  }
  if (mutex_ == nullptr) return;
  const DWORD result = WaitForSingleObject(mutex_, INFINITE);
  held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

InstallMutex::~InstallMutex() {
  if (held_) ReleaseMutex(mutex_);
  if (mutex_ != nullptr) CloseHandle(mutex_);
}
