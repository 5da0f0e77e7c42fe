#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <string_view>
#include <thread>

#include "nt/errors.h"
#include "nt/synchronization.h"
#include "nt/unique_fd.h"

namespace nt {
namespace {

constexpr std::string_view kGlobalPrefix = "Global\\";
constexpr std::string_view kLocalPrefix = "Local\\";
constexpr size_t kMaxFileName = 200;
// The first byte of a lock file: whether an owner is inside.
constexpr char kInside = '1';
constexpr char kOutside = '0';

// A mutex name as a file name: letters, digits, '_', '-' and inner dots
// stay, every other byte is written %XX.
std::string FileNameOf(std::string_view name) {
  std::string file;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || (c == '.' && i != 0);
    if (plain) {
      file += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      file += escaped;
    }
  }
  return file;
}

// Lock files admit the station's administrators: the machine hive's owner,
// and its group when the group may write the hive. Nobody else.
mode_t LockMode(const StationPaths& station) {
  struct stat hive;
  if (stat(station.MachineHive().c_str(), &hive) == 0 && (hive.st_mode & S_IWGRP) != 0) {
    return 0660;
  }
  return 0600;
}

// What root makes in someone's station belongs to the station's owner.
void GiveToStationOwner(const StationPaths& station, int fd) {
  struct stat registry;
  if (geteuid() == 0 && stat(station.RegistryDirectory().c_str(), &registry) == 0) {
    if (fchown(fd, registry.st_uid, registry.st_gid) != 0) {
      // Root's own file still works for root; the owner then cannot use it.
    }
  }
}

// Opens (making it when needed) the lock file `file` of the station, never
// following a link and refusing anything but a regular file that others
// cannot open.
DWORD OpenLockFile(const StationPaths& station, const std::string& file, int* fd) {
  const std::string directory = station.RegistryDirectory() + "/mutexes";
  if (mkdir(directory.c_str(), 0755) == 0) {
    const UniqueFd made(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.get() >= 0) GiveToStationOwner(station, made.get());
  } else if (errno != EEXIST) {
    return ErrorFromErrno(errno);
  }
  const UniqueFd dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno);
  const mode_t mode = LockMode(station);
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  bool created = true;
  int opened = openat(dir.get(), file.c_str(), kFlags | O_CREAT | O_EXCL, mode);
  if (opened < 0 && errno == EEXIST) {
    created = false;
    opened = openat(dir.get(), file.c_str(), kFlags);
  }
  if (opened < 0) return errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno);
  UniqueFd lock(opened);
  struct stat status;
  if (fstat(lock.get(), &status) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(status.st_mode)) return ERROR_ACCESS_DENIED;
  if (created) GiveToStationOwner(station, lock.get());
  if ((status.st_mode & 07777) != mode && (created || status.st_uid == geteuid())) {
    if (fchmod(lock.get(), mode) == 0) status.st_mode = (status.st_mode & ~07777) | mode;
  }
  if ((status.st_mode & 0007) != 0) return ERROR_ACCESS_DENIED;  // anyone could hold it
  *fd = lock.release();
  return ERROR_SUCCESS;
}

}  // namespace

struct StationMutexes::Mutex {
  ~Mutex() {
    if (fd >= 0) close(fd);  // an owner that never released leaves it abandoned
  }
  std::string file;  // the lock file's name; empty for an unnamed mutex
  int fd = -1;
  std::thread::id owner;
  unsigned count = 0;    // waits of the owner not yet released
  bool locking = false;  // a thread is taking the lock file
  std::condition_variable changed;
};

StationMutexes::StationMutexes(const StationPaths& station) : station_(station) {}

StationMutexes::~StationMutexes() = default;

DWORD StationMutexes::LockFile(const std::string& name, std::string* file) const {
  std::string_view rest = name;
  if (rest.substr(0, kGlobalPrefix.size()) == kGlobalPrefix) {
    rest.remove_prefix(kGlobalPrefix.size());
  } else if (rest.substr(0, kLocalPrefix.size()) == kLocalPrefix) {
    rest.remove_prefix(kLocalPrefix.size());
  }
  if (rest.empty()) return ERROR_INVALID_NAME;
  if (rest.find('\\') != std::string_view::npos) return ERROR_BAD_PATHNAME;
  std::string encoded = FileNameOf(rest);
  if (name.size() > MAX_PATH || encoded.size() > kMaxFileName) return ERROR_FILENAME_EXCED_RANGE;
  *file = std::move(encoded);
  return ERROR_SUCCESS;
}

DWORD StationMutexes::CreateMutex(const std::string& name, bool initial_owner, HANDLE* handle,
                                  bool* existed) {
  std::string file;
  if (!name.empty()) {
    if (DWORD error = LockFile(name, &file)) return error;
  }
  std::unique_lock<std::mutex> guard(lock_);
  std::shared_ptr<Mutex> mutex;
  if (!file.empty()) {
    if (auto it = named_.find(file); it != named_.end()) mutex = it->second.lock();
  }
  *existed = mutex != nullptr;
  if (mutex == nullptr) {
    mutex = std::make_shared<Mutex>();
    if (!file.empty()) {
      mutex->file = file;
      if (DWORD error = OpenLockFile(station_, file, &mutex->fd)) return error;
      // Held by another process: it exists there.
      if (flock(mutex->fd, LOCK_EX | LOCK_NB) == 0) {
        flock(mutex->fd, LOCK_UN);
      } else {
        *existed = errno == EWOULDBLOCK;
      }
      named_[file] = mutex;
    }
  }
  const uintptr_t id = next_handle_++;
  handles_[id] = mutex;
  *handle = reinterpret_cast<HANDLE>(id);
  guard.unlock();
  if (initial_owner && !*existed) {
    DWORD result = WAIT_FAILED;
    Wait(*handle, 0, &result);
  }
  return ERROR_SUCCESS;
}

std::shared_ptr<StationMutexes::Mutex> StationMutexes::Find(HANDLE handle) {
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  return it == handles_.end() ? nullptr : it->second;
}

DWORD StationMutexes::Wait(HANDLE handle, DWORD milliseconds, DWORD* result) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  const bool forever = milliseconds == INFINITE;
  std::unique_lock<std::mutex> guard(lock_);
  const std::shared_ptr<Mutex> mutex = Find(handle);
  if (mutex == nullptr) return ERROR_INVALID_HANDLE;
  const std::thread::id self = std::this_thread::get_id();
  if (mutex->owner == self) {
    ++mutex->count;
    *result = WAIT_OBJECT_0;
    return ERROR_SUCCESS;
  }
  // First among this process's threads, then against other processes.
  while (mutex->owner != std::thread::id() || mutex->locking) {
    if (forever) {
      mutex->changed.wait(guard);
    } else if (mutex->changed.wait_until(guard, deadline) == std::cv_status::timeout) {
      *result = WAIT_TIMEOUT;
      return ERROR_SUCCESS;
    }
  }
  bool abandoned = false;
  if (mutex->fd >= 0) {
    mutex->locking = true;
    guard.unlock();
    int locked = -1;
    int error = 0;
    if (forever) {
      while ((locked = flock(mutex->fd, LOCK_EX)) != 0 && (error = errno) == EINTR) {
      }
    } else {
      auto pause = std::chrono::milliseconds(1);
      while ((locked = flock(mutex->fd, LOCK_EX | LOCK_NB)) != 0) {
        error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK || Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
      }
    }
    if (locked == 0) {
      char mark = 0;
      abandoned = pread(mutex->fd, &mark, 1, 0) == 1 && mark == kInside;
      if (pwrite(mutex->fd, &kInside, 1, 0) != 1) {
        // Without the mark a later owner cannot tell it was abandoned; the lock holds all the same.
      }
    }
    guard.lock();
    mutex->locking = false;
    if (locked != 0) {
      mutex->changed.notify_all();
      if (error == EWOULDBLOCK) {
        *result = WAIT_TIMEOUT;
        return ERROR_SUCCESS;
      }
      return ErrorFromErrno(error);
    }
  }
  mutex->owner = self;
  mutex->count = 1;
  *result = abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  return ERROR_SUCCESS;
}

DWORD StationMutexes::Release(HANDLE handle) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::shared_ptr<Mutex> mutex = Find(handle);
  if (mutex == nullptr) return ERROR_INVALID_HANDLE;
  if (mutex->owner != std::this_thread::get_id()) return ERROR_NOT_OWNER;
  if (--mutex->count != 0) return ERROR_SUCCESS;
  if (mutex->fd >= 0) {
    if (pwrite(mutex->fd, &kOutside, 1, 0) != 1) {
      // A later owner takes it for abandoned; nothing else depends on the mark.
    }
    flock(mutex->fd, LOCK_UN);
  }
  mutex->owner = std::thread::id();
  mutex->changed.notify_all();
  return ERROR_SUCCESS;
}

bool StationMutexes::Owns(HANDLE handle) {
  std::lock_guard<std::mutex> guard(lock_);
  return handles_.count(reinterpret_cast<uintptr_t>(handle)) != 0;
}

DWORD StationMutexes::Close(HANDLE handle) {
  std::shared_ptr<Mutex> last;  // destroyed after the lock is let go
  std::lock_guard<std::mutex> guard(lock_);
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles_.end()) return ERROR_INVALID_HANDLE;
  last = std::move(it->second);
  handles_.erase(it);
  if (last.use_count() == 1 && !last->file.empty()) named_.erase(last->file);
  return ERROR_SUCCESS;
}

}  // namespace nt
