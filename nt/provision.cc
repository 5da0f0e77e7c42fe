/*
 * Builds a station on first use. ProvisionStation treats an existing machine hive as a finished
 * station; otherwise it builds the whole tree in a mkdtemp directory beside the root and renames
 * it into place, falling back to the station another process renamed there first. Build makes the
 * system, registry and users directories, creates and seeds the machine and user hive files, and
 * copies a US layout library when one is given and present. SeedHive pairs the new hive file with
 * an in-memory hive in the other slot, so the .reg seed applies through the ordinary registry
 * calls.
 */
#include "nt/provision.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "nt/errors.h"
#include "nt/files.h"
#include "nt/kit_folders.h"
#include "nt/reg_file.h"
#include "nt/registry.h"
#include "nt/registry/hive_file.h"
#include "nt/registry/hive_store.h"
#include "nt/registry/sqlite_hive.h"
#include "nt/seed.h"
#include "nt/user_hive.h"

namespace nt {
namespace {

namespace fs = std::filesystem;

// Puts `what` and the errno text into *error and returns errno mapped to the platform's code.
LONG Failure(int errno_value, const std::string& what, std::string* error) {
  *error = what + ": " + std::strerror(errno_value);
  return static_cast<LONG>(ErrorFromErrno(errno_value));
}

LONG MakeDirectory(const std::string& path, mode_t mode, std::string* error) {
  if (mkdir(path.c_str(), mode) != 0) return Failure(errno, "cannot create " + path, error);
  // chmod follows mkdir because the umask narrows mkdir's mode; the sticky 01777 and the private
  // 0700 must hold exactly.
  if (chmod(path.c_str(), mode) != 0)
    return Failure(errno, "cannot set the mode of " + path, error);
  return ERROR_SUCCESS;
}

LONG Build(const std::string& dir, const StationPaths& paths, const std::string& user,
           const ProvisionOptions& options, std::string* error) {
  // Paths inside the temporary directory, while `paths` still names the final root.
  const StationPaths built{dir};
  // Every user makes a directory of their own in a station that root
  // provisioned; the sticky bit keeps each user's from the others.
  const mode_t users_mode = geteuid() == 0 ? 01777 : 0755;
  if (LONG e = MakeDirectory(built.SystemDirectory(), 0755, error)) return e;
  if (LONG e = MakeDirectory(built.RegistryDirectory(), 0755, error)) return e;
  if (LONG e = MakeDirectory(built.UsersDirectory(), users_mode, error)) return e;
  if (LONG e = MakeDirectory(built.UserDirectory(user), 0700, error)) return e;
  // The machine hive is readable by everyone; each user hive is readable only by its owner.
  if (LONG e = CreateHiveFile(built.MachineHive(), 0644, error)) return e;
  if (LONG e = CreateHiveFile(built.UserHive(user), 0600, error)) return e;
  if (LONG e = SeedHive(HKEY_LOCAL_MACHINE, built.MachineHive(), MachineSeed(), error)) return e;
  if (LONG e = SeedHive(HKEY_CURRENT_USER, built.UserHive(user), UserSeed(), error)) return e;
  struct stat st;
  // A library that is unset or absent is skipped without error; only a failed copy of a present
  // one fails the build.
  if (!options.us_library.empty() && stat(options.us_library.c_str(), &st) == 0) {
    HostFiles files(built.SystemDirectory());
    const std::string target = built.SystemDirectory() + "/uskeys.so";
    if (DWORD e = files.Copy(options.us_library, target, true)) {
      *error = "cannot copy " + options.us_library + " to " + paths.SystemDirectory() + ": " +
               DescribeError(e);
      return static_cast<LONG>(e);
    }
  }
  // mkdtemp made the directory 0700; widening it as the last step keeps a half-built station
  // unreadable to others.
  if (chmod(dir.c_str(), 0755) != 0) return Failure(errno, "cannot set the mode of " + dir, error);
  return ERROR_SUCCESS;
}

}  // namespace

LONG SeedHive(HKEY root, const std::string& hive, std::string_view seed, std::string* error) {
  const bool machine = root == HKEY_LOCAL_MACHINE;
  auto store = OpenSqliteHive(
      hive, {.owner = machine ? HiveOwner::kDirectory : HiveOwner::kProcessUser}, error);
  if (store == nullptr) return ERROR_CANTOPEN;
  // The first slot holds the machine hive. The file takes the slot of `root` and a memory hive
  // fills the other, so seed lines for the other root are not kept.
  auto registry = machine ? MakeHiveRegistry(std::move(store), MakeMemoryHive(false))
                          : MakeHiveRegistry(MakeMemoryHive(false), std::move(store));
  std::vector<RegEdit> edits;
  // A seed that fails to parse is reported as ERROR_BADDB.
  if (!ParseRegFile(seed, &edits, error)) {
    *error = "the built-in seed is malformed: " + *error;
    return ERROR_BADDB;
  }
  return ApplyRegEdits(*registry, edits, error);
}

LONG ProvisionStation(const StationPaths& paths, const std::string& user,
                      const ProvisionOptions& options, std::string* error, bool* created) {
  if (created) *created = false;
  struct stat st;
  // An existing machine hive marks a finished station; only the user's hive is then ensured.
  if (stat(paths.MachineHive().c_str(), &st) == 0) return EnsureUserHive(paths, user, error);

  std::error_code ec;
  // Absolute and normalised, so the parent and the name used for the temporary directory come from
  // the full path even for a relative root.
  fs::path root = fs::absolute(paths.root, ec).lexically_normal();
  // For example, "/srv/st/" keeps its trailing separator and has no filename; parent_path turns it
  // into "/srv/st".
  if (!root.has_filename()) root = root.parent_path();  // a trailing separator
  // A file, or a non-empty directory without a machine hive, is refused rather than built over.
  if (stat(paths.root.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || !fs::is_empty(root, ec))) {
    *error = paths.root + " exists but is not a station";
    return ERROR_ALREADY_EXISTS;
  }
  const fs::path parent = root.parent_path();
  // Missing parents are made first, since mkdtemp needs the parent to exist.
  fs::create_directories(parent, ec);
  if (ec) return Failure(ec.value(), "cannot create " + parent.string(), error);

  // A hidden sibling such as ".st.new-XXXXXX" lies in the same directory as the root, so the
  // rename does not cross filesystems.
  std::string temp = (parent / ("." + root.filename().string() + ".new-XXXXXX")).string();
  if (mkdtemp(temp.data()) == nullptr) return Failure(errno, "cannot create " + temp, error);
  LONG rc = Build(temp, paths, user, options, error);
  if (rc == ERROR_SUCCESS) {
    // Onto nothing or an empty directory; a station another process renamed
    // there first makes this fail, and that station is used.
    if (rename(temp.c_str(), root.c_str()) == 0) {
      if (created) *created = true;
      return ERROR_SUCCESS;
    }
    const int saved = errno;
    // ENOTEMPTY or EEXIST means another station took the root first; rc stays success, and that
    // station is checked below.
    if (saved != ENOTEMPTY && saved != EEXIST) {
      rc = Failure(saved, "cannot rename " + temp + " to " + paths.root, error);
    }
  }
  // The temporary tree is removed on every path that did not rename it, and errors from the
  // removal are ignored.
  fs::remove_all(temp, ec);
  if (rc != ERROR_SUCCESS) return rc;
  // The root that won the race must hold a machine hive to be used.
  if (stat(paths.MachineHive().c_str(), &st) != 0) {
    *error = paths.root + " exists but is not a station";
    return ERROR_ALREADY_EXISTS;
  }
  return EnsureUserHive(paths, user, error);
}

std::string BundledUsLibrary() {
  std::error_code ec;
  // The first regular uskeys.so in search order wins.
  for (const fs::path& folder : OwnKitFolders()) {
    const fs::path library = folder / "uskeys.so";
    if (fs::is_regular_file(library, ec)) return library.string();
  }
  return {};
}

}  // namespace nt
