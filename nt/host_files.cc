#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "nt/atomic_write.h"
#include "nt/errors.h"
#include "nt/files.h"
#include "nt/unique_fd.h"

namespace nt {
namespace {

// Opens `path` for reading when it is a regular file (after symbolic links).
// Anything else is refused before it is opened, since opening some devices
// acts on them; O_NONBLOCK keeps a FIFO that took the name meanwhile from
// holding up the open, and the opened file is looked at again.
DWORD OpenRegularFile(const std::string& path, UniqueFd* fd, struct stat* st) {
  if (stat(path.c_str(), st) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(st->st_mode)) return ERROR_ACCESS_DENIED;
  UniqueFd opened(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (opened.get() < 0) return ErrorFromErrno(errno);
  if (fstat(opened.get(), st) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(st->st_mode)) return ERROR_ACCESS_DENIED;
  *fd = std::move(opened);
  return ERROR_SUCCESS;
}

// Reads up to `limit` bytes more of `fd` into `out`; *more tells whether the
// file goes on after them.
DWORD ReadUpTo(int fd, size_t limit, std::string* out, bool* more) {
  char buffer[1 << 16];
  *more = false;
  for (;;) {
    const size_t room = limit - std::min(limit, out->size());
    // One byte past the limit tells a longer file from one that fits exactly.
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, room + 1));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    if (n == 0) return ERROR_SUCCESS;
    if (static_cast<size_t>(n) > room) {
      out->append(buffer, room);
      *more = true;
      return ERROR_SUCCESS;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

HostFiles::HostFiles(std::string system_directory)
    : system_directory_(std::move(system_directory)) {}

DWORD HostFiles::CurrentDirectory(std::string* path) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return ErrorFromErrno(errno);
  *path = buffer;
  return ERROR_SUCCESS;
}

DWORD HostFiles::SystemDirectory(std::string* path) {
  *path = system_directory_;
  return ERROR_SUCCESS;
}

DWORD HostFiles::GetAttributes(const std::string& path, DWORD* attributes) {
  struct stat st;
  if (stat(ResolvePath(path).c_str(), &st) != 0) return ErrorFromErrno(errno);
  DWORD result = 0;
  if (S_ISDIR(st.st_mode)) result |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) result |= FILE_ATTRIBUTE_READONLY;
  if (result == 0) result = FILE_ATTRIBUTE_ARCHIVE;
  *attributes = result;
  return ERROR_SUCCESS;
}

DWORD HostFiles::Copy(const std::string& from, const std::string& to, bool fail_if_exists) {
  const std::string source_path = ResolvePath(from);
  const std::string target_path = ResolvePath(to);
  UniqueFd source(-1);
  struct stat source_stat;
  if (DWORD error = OpenRegularFile(source_path, &source, &source_stat)) return error;

  struct stat target_stat;
  if (stat(target_path.c_str(), &target_stat) == 0 && target_stat.st_dev == source_stat.st_dev &&
      target_stat.st_ino == source_stat.st_ino) {
    return fail_if_exists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION;  // onto itself
  }

  // The copy is a new file with the source's mode; fail-if-exists links it
  // into place, so a file that appears meanwhile survives.
  const AtomicWriteOptions options{
      .fail_if_exists = fail_if_exists, .regular_only = true, .mode = source_stat.st_mode & 07777};
  return WriteFileAtomically(
      target_path,
      [&](int fd, std::string*) -> DWORD {
        char buffer[1 << 16];
        for (;;) {
          const ssize_t n = read(source.get(), buffer, sizeof buffer);
          if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorFromErrno(errno);
          }
          if (n == 0) return ERROR_SUCCESS;
          if (DWORD error = WriteAll(fd, std::string_view(buffer, static_cast<size_t>(n)))) {
            return error;
          }
        }
      },
      options, nullptr);
}

DWORD HostFiles::ReadAll(const std::string& path, size_t limit, std::string* contents) {
  UniqueFd fd(-1);
  struct stat st;
  if (DWORD error = OpenRegularFile(ResolvePath(path), &fd, &st)) return error;
  if (static_cast<uintmax_t>(st.st_size) > limit) return ERROR_FILE_TOO_LARGE;
  contents->clear();
  bool more = false;
  if (DWORD error = ReadUpTo(fd.get(), limit, contents, &more)) return error;
  return more ? ERROR_FILE_TOO_LARGE : ERROR_SUCCESS;
}

DWORD HostFiles::Delete(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  struct stat st;
  if (lstat(resolved.c_str(), &st) != 0) {
    const int error = errno;
    // As on the platform: a missing directory on the way is told apart.
    const size_t slash = resolved.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : resolved.substr(0, slash);
    if (error == ENOENT && slash != std::string::npos && stat(parent.c_str(), &st) != 0) {
      return ERROR_PATH_NOT_FOUND;
    }
    return ErrorFromErrno(error);
  }
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (unlink(resolved.c_str()) != 0) return ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

}  // namespace nt
