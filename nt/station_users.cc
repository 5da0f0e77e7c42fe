/*
 * Lists the users who have a hive on the station and runs work on one user's hive as that hive's
 * owner. List scans the users directory for user directories and legacy <user>.db files. Run and
 * Unload go through RunAsOwner, which finds the owner with HiveOwner and either runs the body in
 * place when the owner is the effective user or, as root, runs it in a forked child that becomes
 * the owner. That child sends back its code, reply and error over a pipe. The body calls
 * WithUserRegistry, which opens the machine and user hives and installs them and the host files as
 * current services.
 */
#include "nt/station_users.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "nt/errors.h"
#include "nt/files.h"
#include "nt/keyboard/driver.h"
#include "nt/keyboard/session_store.h"
#include "nt/registry.h"
#include "nt/system.h"
#include "nt/unique_fd.h"
#include "nt/user_hive.h"

namespace nt {
namespace {

constexpr char kLegacySuffix[] = ".db";

// The owner of the hive of `user`: of its directory, or of the hive the
// station kept before users had directories.
DWORD HiveOwner(const StationPaths& paths, const std::string& user, struct stat* st,
                std::string* error) {
  // A slash, "." or ".." would make the paths below point outside the users directory, so such
  // names are refused before anything is looked up.
  if (user.empty() || user.find('/') != std::string::npos || user == "." || user == "..") {
    *error = "\"" + user + "\" is no user of the station";
    return ERROR_INVALID_NAME;
  }
  const std::string legacy = paths.UsersDirectory() + "/" + user + kLegacySuffix;
  // lstat does not follow links, so a link named after the user counts as neither directory nor
  // hive; the directory is tried first, so with both, its owner counts.
  if (lstat(paths.UserDirectory(user).c_str(), st) == 0 && S_ISDIR(st->st_mode)) {
    return ERROR_SUCCESS;
  }
  if (lstat(legacy.c_str(), st) == 0 && S_ISREG(st->st_mode)) return ERROR_SUCCESS;
  *error = "user " + user + " has no hive on the station";
  return ERROR_FILE_NOT_FOUND;
}

// The user's hive opened by its owner: the registry with it as
// HKEY_CURRENT_USER, and the station's files, are installed for `body`.
DWORD WithUserRegistry(const StationPaths& paths, const std::string& user,
                       const std::function<DWORD(Registry&)>& body, std::string* error) {
  if (LONG e = EnsureUserHive(paths, user, error)) return static_cast<DWORD>(e);
  auto registry = OpenHiveRegistry(paths.MachineHive(), paths.UserHive(user), error);
  if (registry == nullptr) return ERROR_CANTOPEN;
  HostFiles files(paths.SystemDirectory());
  // Locals die in reverse order, so the former services are restored before files and registry go
  // away, and no installed pointer outlives its object.
  ScopedServices services({.files = &files, .registry = registry.get()});
  return body(*registry);
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The answer of a child: the code, then the reply and the error, each after its length.
void SendAnswer(int fd, DWORD code, const std::string& reply, const std::string& error) {
  const uint64_t lengths[] = {reply.size(), error.size()};
  // The && chain stops at the first failed write; the parent then gets a short message, which
  // ReceiveAnswer refuses.
  WriteAll(fd, &code, sizeof code) && WriteAll(fd, &lengths, sizeof lengths) &&
      WriteAll(fd, reply.data(), reply.size()) && WriteAll(fd, error.data(), error.size());
}

bool ReceiveAnswer(int fd, DWORD* code, std::string* reply, std::string* error) {
  std::string bytes;
  char buffer[4096];
  // Reads until end of file, which comes only once every write end is closed: the child's when it
  // exits, and the parent's own copy, closed before this is called.
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  uint64_t lengths[2];
  if (bytes.size() < sizeof *code + sizeof lengths) return false;
  std::memcpy(code, bytes.data(), sizeof *code);
  std::memcpy(lengths, bytes.data() + sizeof *code, sizeof lengths);
  const size_t start = sizeof *code + sizeof lengths;
  // The total must be exactly the header, sizeof(DWORD) plus 16 bytes, plus both strings: reply
  // "ok" with an empty error is the header plus 2 bytes, and any other total is refused.
  if (bytes.size() != start + lengths[0] + lengths[1]) return false;
  *reply = bytes.substr(start, lengths[0]);
  *error = bytes.substr(start + lengths[0]);
  return true;
}

}  // namespace

DWORD HostStationUsers::List(std::vector<std::string>* users, std::string* error) {
  DIR* directory = opendir(paths_.UsersDirectory().c_str());
  if (directory == nullptr) {
    const int e = errno;
    *error = "cannot read " + paths_.UsersDirectory() + ": " + std::strerror(e);
    return ErrorFromErrno(e);
  }
  std::set<std::string> names;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const std::string path = paths_.UsersDirectory() + "/" + name;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A directory counts when its hive.db exists, or when access fails with EACCES because the
      // directory is closed to this process; the user is then still listed.
      if (access(paths_.UserHive(name).c_str(), F_OK) == 0 || errno == EACCES) names.insert(name);
    } else if (S_ISREG(st.st_mode) && name.ends_with(kLegacySuffix) &&
               name.size() > std::strlen(kLegacySuffix)) {
      // "ana.db" lists ana; a bare ".db" is skipped by the length test, as it names nobody.
      names.insert(name.substr(0, name.size() - std::strlen(kLegacySuffix)));
    }
  }
  closedir(directory);
  // The set sorts the names and keeps one of each, so a user with both a directory and a legacy
  // file appears once.
  users->assign(names.begin(), names.end());
  return ERROR_SUCCESS;
}

DWORD HostStationUsers::Run(const std::string& user, const Work& work, std::string* reply,
                            std::string* error) {
  return RunAsOwner(
      user,
      [&](std::string* out, std::string* failure) {
        return WithUserRegistry(
            paths_, user,
            [&](Registry& registry) -> DWORD {
              const LONG result = registry.Transact(
                  HKEY_CURRENT_USER, [&]() -> LONG { return static_cast<LONG>(work(out)); });
              // A message already left in failure, such as one from opening the hive, is kept.
              if (result != ERROR_SUCCESS && failure->empty()) {
                *failure = "the hive of user " + user + ": " + DescribeError(result);
              }
              return static_cast<DWORD>(result);
            },
            failure);
      },
      reply, error);
}

DWORD HostStationUsers::Unload(const std::string& user, const std::string& name,
                               const std::string& fallback, std::string* error) {
  std::string ignored;
  return RunAsOwner(
      user,
      [&](std::string*, std::string* failure) {
        return WithUserRegistry(
            paths_, user,
            [&](Registry&) -> DWORD {
              kbd::SqliteSessionStore store(paths_.UserHive(user));
              kbd::KeyboardDriver driver(store);
              const DWORD result = driver.Unload(name, fallback);
              if (result != ERROR_SUCCESS) {
                *failure = "the keyboard session of user " + user + ": " + DescribeError(result);
              }
              return result;
            },
            failure);
      },
      &ignored, error);
}

DWORD HostStationUsers::RunAsOwner(const std::string& user, const AsOwner& body, std::string* reply,
                                   std::string* error) {
  struct stat st;
  if (DWORD e = HiveOwner(paths_, user, &st, error)) return e;
  if (st.st_uid == geteuid()) return body(reply, error);
  if (geteuid() != 0) {
    *error = "the hive of user " + user + " is theirs: only root may open it";
    return ERROR_ACCESS_DENIED;
  }
  // The child runs as the owner, so that the hive and the files SQLite makes
  // beside it stay the owner's, and passes the owner's checks of them.
  const passwd* account = getpwuid(st.st_uid);
  // The owner's primary group from the account, or, with no account entry, the group of the
  // directory or file.
  const gid_t group = account != nullptr ? account->pw_gid : st.st_gid;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    const int e = errno;
    *error = std::string("cannot make a pipe: ") + std::strerror(e);
    return ErrorFromErrno(e);
  }
  UniqueFd from_child(ends[0]);
  UniqueFd to_parent(ends[1]);
  const pid_t child = fork();
  if (child < 0) {
    const int e = errno;
    *error = std::string("cannot start a process for user ") + user + ": " + std::strerror(e);
    return ERROR_NO_SYSTEM_RESOURCES;
  }
  if (child == 0) {
    from_child.release();
    std::string out, failure;
    DWORD code = ERROR_ACCESS_DENIED;
    // Groups are set first while the process is still root, because after setuid drops root,
    // setgroups and setgid would be refused. If any step fails, code stays ERROR_ACCESS_DENIED and
    // body never runs.
    if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(st.st_uid) != 0) {
      failure = "cannot become user " + user + ": " + std::strerror(errno);
    } else {
      code = body(&out, &failure);
    }
    SendAnswer(to_parent.get(), code, out, failure);
    // _exit skips atexit handlers and static destructors, so state copied from the parent is not
    // torn down twice; the result travels through the pipe, not the exit status.
    _exit(0);
  }
  // Closing the parent's write end lets ReceiveAnswer see end of file once the child exits.
  to_parent = UniqueFd(-1);
  DWORD code = ERROR_SUCCESS;
  const bool answered = ReceiveAnswer(from_child.get(), &code, reply, error);
  int status = 0;
  // The child is reaped even without an answer, retrying after EINTR; its exit status is not
  // looked at.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!answered) {
    *error = "the process for user " + user + " ended without an answer";
    return ERROR_NO_SYSTEM_RESOURCES;
  }
  return code;
}

}  // namespace nt
