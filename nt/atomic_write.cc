#include "nt/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "nt/errors.h"
#include "nt/unique_fd.h"

namespace nt {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them
// A temporary name is "." NAME kTempMark and kTempLetters random characters.
constexpr char kTempMark[] = ".layinst-";
constexpr size_t kTempLetters = 6;

// What went wrong: the platform's code and the words for the message.
struct Problem {
  DWORD code = ERROR_SUCCESS;
  std::string why;
};

Problem FromErrno(int error) { return {ErrorFromErrno(error), std::strerror(error)}; }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name `path` finally reaches through symbolic links, and what is there.
Problem FollowLinks(const std::string& path, std::string* real, struct stat* st, bool* exists) {
  std::string current = path;
  for (int links = 0;; ++links) {
    if (lstat(current.c_str(), st) != 0) {
      if (errno != ENOENT) return FromErrno(errno);
      *exists = false;
      *real = current;
      return {};
    }
    if (!S_ISLNK(st->st_mode)) {
      *exists = true;
      *real = current;
      return {};
    }
    if (links == kMaxLinks) return FromErrno(ELOOP);
    std::string target(static_cast<size_t>(st->st_size) + 1, '\0');
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return FromErrno(errno);
    if (static_cast<size_t>(n) >= target.size()) return FromErrno(ENAMETOOLONG);  // it grew
    target.resize(static_cast<size_t>(n));
    current = target.starts_with('/') ? target : DirectoryOf(current) + "/" + target;
  }
}

std::string RandomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kTempLetters];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only the names of our own temporary files depend on it.
    for (size_t i = 0; i < kTempLetters; ++i) bytes[i] = static_cast<unsigned char>(rand());
  }
  std::string letters;
  for (unsigned char byte : bytes) letters += kLetters[byte % (sizeof kLetters - 1)];
  return letters;
}

std::string TempPrefix(const std::string& base) { return "." + base + kTempMark; }

// Whether `name` is one of our temporary names, of any file.
bool IsTemporaryName(const std::string& name) {
  const size_t mark = sizeof kTempMark - 1;
  return name.size() > 1 + mark + kTempLetters && name[0] == '.' &&
         name.compare(name.size() - kTempLetters - mark, mark, kTempMark) == 0;
}

// Removes the temporary files that killed writers left in `dir`, of any file
// (Linux cannot put an unnamed file over an existing name in one step, so a
// kill between naming and renaming leaves one): a live writer holds a lock
// on its file, a dead one's lock is gone.
void RemoveLeftovers(int dir) {
  const int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    UniqueFd fd(
        openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened, named;
    if (fd.get() < 0 || fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its writer is alive
    if (fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      unlinkat(dir, name.c_str(), 0);
    }
  }
  closedir(entries);
}

// A new named temporary file for `base` in `dir`, locked as its writer's.
Problem CreateNamedTemporary(int dir, const std::string& base, UniqueFd* fd, std::string* name) {
  RemoveLeftovers(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = TempPrefix(base) + RandomLetters();
    UniqueFd created(
        openat(dir, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (created.get() < 0) {
      if (errno == EEXIST) continue;
      return FromErrno(errno);
    }
    struct stat st;
    // Another writer's sweep may have taken it between its creation and the lock.
    if (flock(created.get(), LOCK_EX) != 0 || fstat(created.get(), &st) != 0) {
      const Problem problem = FromErrno(errno);
      unlinkat(dir, name->c_str(), 0);
      return problem;
    }
    if (st.st_nlink == 0) continue;
    *fd = std::move(created);
    return {};
  }
  return FromErrno(EEXIST);
}

// Gives the unnamed file `fd` the name `name` in `dir`.
int LinkUnnamed(int fd, int dir, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH);  // no /proc: privileged processes
}

// Gives the unnamed file `fd` a temporary name in `dir`.
Problem NameUnnamed(int fd, int dir, const std::string& base, std::string* name) {
  RemoveLeftovers(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = TempPrefix(base) + RandomLetters();
    if (LinkUnnamed(fd, dir, *name) == 0) return {};
    if (errno != EEXIST) return FromErrno(errno);
  }
  return FromErrno(EEXIST);
}

Problem Flush(int fd) {
  if (fsync(fd) != 0) return FromErrno(errno);
  return {};
}

// A FIFO, device or socket: written as it is.
Problem WriteThrough(const std::string& real, const struct stat& seen, const FileFiller& fill) {
  // O_NONBLOCK: opening a FIFO without a reader fails instead of waiting.
  UniqueFd fd(open(real.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENXIO && S_ISFIFO(seen.st_mode)) {
      return {ERROR_PIPE_NOT_CONNECTED, "no process reads from the FIFO"};
    }
    return FromErrno(errno);
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return FromErrno(errno);
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    // Replaced by a file since we looked: writing into it would leave old bytes behind.
    return {ERROR_SHARING_VIOLATION, "it changed while it was being opened"};
  }
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return FromErrno(errno);
  std::string why;
  if (DWORD code = fill(fd.get(), &why)) return {code, why.empty() ? DescribeError(code) : why};
  if (S_ISBLK(st.st_mode)) {
    if (Problem p = Flush(fd.get()); p.code) return p;
  }
  if (close(fd.release()) != 0) return FromErrno(errno);
  return {};
}

// A regular file or a new name: a new file takes the name.
Problem Replace(const std::string& real, bool exists, const struct stat& old,
                const FileFiller& fill, const AtomicWriteOptions& options) {
  const std::string base = BaseName(real);
  if (base.empty() || base == "." || base == "..") return {ERROR_INVALID_NAME, "no file name"};
  UniqueFd dir(open(DirectoryOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {ERROR_PATH_NOT_FOUND, std::strerror(errno)};
    return FromErrno(errno);
  }

  UniqueFd fd(-1);
  std::string temp;  // the named temporary file, when there is one
  if (!options.named_temporary) {
    fd = UniqueFd(openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    // Without O_TMPFILE in the kernel or the file system: a named temporary file.
    if (fd.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return FromErrno(errno);
    }
    // The lock marks the file as its writer's once it has a name.
    if (fd.get() >= 0 && flock(fd.get(), LOCK_EX) != 0) return FromErrno(errno);
  }
  if (fd.get() < 0) {
    if (Problem p = CreateNamedTemporary(dir.get(), base, &fd, &temp); p.code) return p;
  }
  auto discard = [&](Problem problem) {
    if (!temp.empty()) unlinkat(dir.get(), temp.c_str(), 0);
    return problem;
  };

  std::string why;
  if (DWORD code = fill(fd.get(), &why)) {
    return discard({code, why.empty() ? DescribeError(code) : why});
  }
  if (options.mode) {
    if (fchmod(fd.get(), *options.mode) != 0) return discard(FromErrno(errno));
  } else if (exists) {
    // Only a privileged process may give the file away; the mode is kept either way.
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(fd.get(), old.st_uid, old.st_gid) != 0 && errno != EPERM) {
      return discard(FromErrno(errno));
    }
    if (fchmod(fd.get(), old.st_mode & 07777) != 0) return discard(FromErrno(errno));
  }
  if (Problem p = Flush(fd.get()); p.code) return discard(p);

  if (temp.empty() && (!exists || options.fail_if_exists)) {
    // A new name: linking fails rather than replace what appeared meanwhile.
    if (LinkUnnamed(fd.get(), dir.get(), base) == 0) {
      RemoveLeftovers(dir.get());
      return Flush(dir.get());
    }
    if (errno != EEXIST) return FromErrno(errno);
    if (options.fail_if_exists) return {ERROR_FILE_EXISTS, std::strerror(EEXIST)};
  }
  if (temp.empty()) {
    if (Problem p = NameUnnamed(fd.get(), dir.get(), base, &temp); p.code) return p;
  }
  if (options.fail_if_exists) {
    const int linked = linkat(dir.get(), temp.c_str(), dir.get(), base.c_str(), 0);
    const int saved = errno;
    unlinkat(dir.get(), temp.c_str(), 0);
    if (linked != 0) {
      return saved == EEXIST ? Problem{ERROR_FILE_EXISTS, std::strerror(EEXIST)} : FromErrno(saved);
    }
  } else if (renameat(dir.get(), temp.c_str(), dir.get(), base.c_str()) != 0) {
    return discard(FromErrno(errno));
  }
  return Flush(dir.get());
}

}  // namespace

DWORD WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return ERROR_SUCCESS;
}

DWORD WriteFileAtomically(const std::string& path, const FileFiller& fill,
                          const AtomicWriteOptions& options, std::string* error) {
  std::string real;
  struct stat st {};
  bool exists = false;
  Problem problem = FollowLinks(path, &real, &st, &exists);
  if (problem.code == ERROR_SUCCESS) {
    if (!exists || S_ISREG(st.st_mode)) {
      problem = exists && options.fail_if_exists ? Problem{ERROR_FILE_EXISTS, std::strerror(EEXIST)}
                                                 : Replace(real, exists, st, fill, options);
    } else if (S_ISDIR(st.st_mode)) {
      problem = {ERROR_ACCESS_DENIED, "it is a directory"};
    } else if (options.regular_only) {
      problem = {ERROR_ACCESS_DENIED, "it is not a regular file"};
    } else if (options.fail_if_exists) {
      problem = {ERROR_FILE_EXISTS, std::strerror(EEXIST)};
    } else {
      problem = WriteThrough(real, st, fill);
    }
  }
  if (problem.code != ERROR_SUCCESS && error != nullptr) {
    *error = "cannot write " + path + ": " + problem.why;
  }
  return problem.code;
}

DWORD WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error) {
  return WriteFileAtomically(
      path, [contents](int fd, std::string*) { return WriteAll(fd, contents); }, {}, error);
}

}  // namespace nt
