#include "nt/user_hive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "nt/errors.h"
#include "nt/provision.h"
#include "nt/registry/hive_file.h"
#include "nt/seed.h"
#include "nt/unique_fd.h"

namespace nt {
namespace {

LONG Failure(int errno_value, const std::string& what, std::string* error) {
  *error = what + ": " + std::strerror(errno_value);
  return static_cast<LONG>(ErrorFromErrno(errno_value));
}

LONG Refuse(const std::string& why, std::string* error) {
  *error = why;
  return ERROR_ACCESS_DENIED;
}

std::string UniqueSuffix() {
  std::random_device random;
  return std::to_string(getpid()) + "-" + std::to_string(random());
}

// Whether `st` is a regular file of the user running the process; `error`
// says why not.
LONG CheckOwnFile(const std::string& path, const struct stat& st, std::string* error) {
  if (!S_ISREG(st.st_mode)) return Refuse(path + " is not a regular file", error);
  if (st.st_uid != geteuid()) return Refuse(path + " belongs to another user", error);
  return ERROR_SUCCESS;
}

// The user's directory, made when missing; one that exists must be the
// user's and closed to others.
LONG EnsureUserDirectory(const std::string& directory, std::string* error) {
  if (mkdir(directory.c_str(), 0700) == 0) {
    if (chmod(directory.c_str(), 0700) != 0) {
      return Failure(errno, "cannot set the mode of " + directory, error);
    }
    return ERROR_SUCCESS;
  }
  if (errno != EEXIST) return Failure(errno, "cannot create " + directory, error);
  struct stat st;
  if (lstat(directory.c_str(), &st) != 0) return Failure(errno, "cannot read " + directory, error);
  if (!S_ISDIR(st.st_mode)) return Refuse(directory + " is not a directory", error);
  if (st.st_uid != geteuid()) return Refuse(directory + " belongs to another user", error);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refuse(directory + " may be written by other users", error);
  }
  return ERROR_SUCCESS;
}

// Opens `path` for reading without following a link and checks, on what was
// opened, that it is a regular file of the user. An absent file gives -1 and
// ERROR_SUCCESS when `needed` is false.
LONG OpenOwnFile(const std::string& path, bool needed, int* fd, std::string* error) {
  *fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (*fd < 0) {
    if (errno == ENOENT && !needed) return ERROR_SUCCESS;
    if (errno == ELOOP) return Refuse(path + " is not a regular file", error);
    return Failure(errno, "cannot open " + path, error);
  }
  struct stat st;
  if (fstat(*fd, &st) != 0) return Failure(errno, "cannot read " + path, error);
  return CheckOwnFile(path, st, error);
}

LONG CopyTo(int from, const std::string& to, std::string* error) {
  UniqueFd out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return Failure(errno, "cannot create " + to, error);
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure(errno, "cannot read the hive to move", error);
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out.get(), buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return Failure(errno, "cannot write " + to, error);
      }
      done += put;
    }
  }
  if (fsync(out.get()) != 0) return Failure(errno, "cannot write " + to, error);
  return ERROR_SUCCESS;
}

// Removes the files of the earlier layout's hive that belong to the user.
void RemoveLegacyHive(const std::string& legacy) {
  for (const std::string& file : {legacy + "-wal", legacy + "-shm", legacy}) {
    struct stat st;
    std::string ignored;
    if (lstat(file.c_str(), &st) == 0 && CheckOwnFile(file, st, &ignored) == ERROR_SUCCESS) {
      unlink(file.c_str());
    }
  }
}

// Moves the hive of the earlier layout into the user's directory: its file
// and log are copied, each read through a descriptor checked to be the
// user's, into a directory of the user's own; SQLite there applies the log
// and brings the schema up to date; the copy is linked into place, which
// fails when another process linked its copy first.
LONG MoveLegacyHive(const std::string& legacy, const std::string& directory,
                    const std::string& hive, std::string* error) {
  int fd = -1;
  LONG rc = OpenOwnFile(legacy, true, &fd, error);
  UniqueFd database(fd);
  if (rc != ERROR_SUCCESS) return rc;
  rc = OpenOwnFile(legacy + "-wal", false, &fd, error);
  UniqueFd log(fd);
  if (rc != ERROR_SUCCESS) return rc;
  struct stat st;
  if (lstat((legacy + "-shm").c_str(), &st) == 0) {
    if (LONG e = CheckOwnFile(legacy + "-shm", st, error)) return e;
  }

  std::string work = directory + "/.move-XXXXXX";
  if (mkdtemp(work.data()) == nullptr) return Failure(errno, "cannot create " + work, error);
  const std::string copy = work + "/hive.db";
  rc = CopyTo(database.get(), copy, error);
  if (rc == ERROR_SUCCESS && log.get() >= 0) rc = CopyTo(log.get(), copy + "-wal", error);
  if (rc == ERROR_SUCCESS) {
    HiveConnection connection;
    rc = OpenHiveFile(copy, {}, &connection, error);
    if (rc == ERROR_SUCCESS && sqlite3_exec(connection.db.get(), "PRAGMA wal_checkpoint(TRUNCATE)",
                                            nullptr, nullptr, nullptr) != SQLITE_OK) {
      rc = static_cast<LONG>(ErrorFromSqlite(sqlite3_errcode(connection.db.get())));
      *error = "cannot move " + legacy + ": " + sqlite3_errmsg(connection.db.get());
    }
  }
  if (rc == ERROR_SUCCESS && link(copy.c_str(), hive.c_str()) != 0 && errno != EEXIST) {
    rc = Failure(errno, "cannot create " + hive, error);
  }
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  if (rc == ERROR_SUCCESS) RemoveLegacyHive(legacy);
  return rc;
}

}  // namespace

LONG EnsureUserHive(const StationPaths& paths, const std::string& user, std::string* error) {
  const std::string directory = paths.UserDirectory(user);
  if (LONG e = EnsureUserDirectory(directory, error)) return e;
  const std::string hive = paths.UserHive(user);
  const std::string legacy = paths.UsersDirectory() + "/" + user + ".db";
  struct stat st;
  if (lstat(hive.c_str(), &st) == 0) {
    // Whoever moved it may have ended before removing the old one.
    RemoveLegacyHive(legacy);
    return CheckOwnFile(hive, st, error);
  }
  if (errno != ENOENT) return Failure(errno, "cannot read " + hive, error);
  if (lstat(legacy.c_str(), &st) == 0) return MoveLegacyHive(legacy, directory, hive, error);

  // A new hive, made aside and linked into place so that a racing process
  // cannot see it half made.
  const std::string temp = directory + "/.new-" + UniqueSuffix() + ".db";
  LONG rc = CreateHiveFile(temp, 0600, error);
  if (rc == ERROR_SUCCESS) rc = SeedHive(HKEY_CURRENT_USER, temp, UserSeed(), error);
  if (rc == ERROR_SUCCESS && link(temp.c_str(), hive.c_str()) != 0 && errno != EEXIST) {
    rc = Failure(errno, "cannot create " + hive, error);
  }
  unlink(temp.c_str());
  return rc;
}

}  // namespace nt
