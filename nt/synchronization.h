// Synchronization: the service behind CreateMutexA, WaitForSingleObject,
// ReleaseMutex and the closing of mutex handles.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "nt/station.h"
#include "nt/win32.h"

namespace nt {

class Synchronization {
 public:
  virtual ~Synchronization() = default;

  // Each call returns ERROR_SUCCESS or the platform's error code.
  // Opens the mutex called `name` (empty: a new unnamed one), made when it
  // does not exist; *existed tells whether it did. With `initial_owner`, a
  // new mutex is owned by the calling thread at once.
  virtual DWORD CreateMutex(const std::string& name, bool initial_owner, HANDLE* mutex,
                            bool* existed) = 0;
  // Waits up to `milliseconds` (INFINITE: without end) for the mutex;
  // *result is WAIT_OBJECT_0, WAIT_ABANDONED (owned now, but its last owner
  // ended without releasing it) or WAIT_TIMEOUT.
  virtual DWORD Wait(HANDLE mutex, DWORD milliseconds, DWORD* result) = 0;
  // ERROR_NOT_OWNER unless the calling thread owns the mutex.
  virtual DWORD Release(HANDLE mutex) = 0;
  // Whether `handle` is one of this service's: CloseHandle closes it here.
  virtual bool Owns(HANDLE handle) = 0;
  virtual DWORD Close(HANDLE handle) = 0;
};

// The station's mutexes. A named mutex is machine-wide: a lock file in
// <station>/registry/mutexes, held with flock(2) while a thread of this
// process owns it, so the kernel releases it when the process dies. A lock
// file is open to the station's administrators only (those who may write
// its machine hive), so nobody else can hold it and make them wait; its
// first byte tells whether an owner is inside, so the next owner learns of
// an abandoned mutex. Within the process, threads own a mutex in turn, a
// thread as often as it waits, as on Windows.
class StationMutexes : public Synchronization {
 public:
  explicit StationMutexes(const StationPaths& station);
  ~StationMutexes() override;

  DWORD CreateMutex(const std::string& name, bool initial_owner, HANDLE* mutex,
                    bool* existed) override;
  DWORD Wait(HANDLE mutex, DWORD milliseconds, DWORD* result) override;
  DWORD Release(HANDLE mutex) override;
  bool Owns(HANDLE handle) override;
  DWORD Close(HANDLE handle) override;

  // The name of the lock file, in <station>/registry/mutexes, of the mutex
  // called `name`; an error for a name the platform refuses (a backslash
  // after an optional Global\ or Local\, which are all one namespace here).
  DWORD LockFile(const std::string& name, std::string* file) const;

 private:
  struct Mutex;
  std::shared_ptr<Mutex> Find(HANDLE handle);

  StationPaths station_;
  std::mutex lock_;
  std::map<std::string, std::weak_ptr<Mutex>> named_;
  std::map<uintptr_t, std::shared_ptr<Mutex>> handles_;
  uintptr_t next_handle_ = 0x4d000000;
};

}  // namespace nt
