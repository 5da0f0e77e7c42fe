// The machine-wide mutex under which one installer at a time changes the
// Keyboard Layouts key and the user's preloaded layouts: an install holds it
// from before the layout key is chosen to the end of registration and
// activation, and so does anything else that changes them.
#pragma once

#include "nt/win32.h"

// Its name. Global\ makes it one for every session of a Windows with
// terminal sessions; Windows NT 4.0 without them has no such namespace and
// refuses the name, and there the name without it is the machine's.
inline constexpr char kInstallMutexName[] = "Global\\LayinstInstall";
inline constexpr char kInstallMutexNameWithoutSessions[] = "LayinstInstall";

// Takes the mutex for the lifetime of the object, waiting as long as another
// process holds it; a mutex whose owner died without releasing it is taken
// all the same (its owner's registry calls each stood alone).
class InstallMutex {
 public:
  InstallMutex();
  ~InstallMutex();
  InstallMutex(const InstallMutex&) = delete;
  InstallMutex& operator=(const InstallMutex&) = delete;

  // False when the mutex could not be had; GetLastError() then says why.
  bool held() const { return held_; }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};
