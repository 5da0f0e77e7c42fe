// The station's hive files: SQLite databases in WAL mode, one per hive.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "nt/win32.h"

namespace nt {

// Makes an empty hive file at `path` with the given mode; fails when the file
// exists. ERROR_SUCCESS or the platform's code, with `error` saying what failed.
LONG CreateHiveFile(const std::string& path, unsigned mode, std::string* error);

// Whom a hive belongs to. Before a hive opens, the file, any -wal and -shm
// beside it, and the directory that holds them must belong to that user, and
// that directory may be written by no one else: otherwise another user could
// have made the hive, or placed a log that SQLite would apply to it.
enum class HiveOwner {
  kProcessUser,  // a user's hive: the user the process runs as, root too
  kDirectory,    // the machine hive: the owner of its directory, the administrator
};

struct HiveFileOptions {
  bool read_only = false;
  HiveOwner owner = HiveOwner::kProcessUser;
};

struct CloseHiveDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// A connection to a hive file, as OpenHiveFile makes it.
struct HiveConnection {
  std::unique_ptr<sqlite3, CloseHiveDatabase> db;
  bool writable = false;
  // Opened without the shared WAL index (a reader who may not make one
  // beside the file): such a connection sees no later commit.
  bool immutable = false;
};

// Opens the hive file at `path` once it belongs to its owner, for writing
// unless `read_only` or the process may not write it (HiveWritable); checks
// that it is a hive and brings its schema up to date. Every connection to a
// hive is made here, so each has the same busy timeout. ERROR_SUCCESS, or the
// platform's code with `error` saying what failed.
LONG OpenHiveFile(const std::string& path, const HiveFileOptions& options, HiveConnection* out,
                  std::string* error);

// Whether the hive at `path` belongs to its owner, as OpenHiveFile requires;
// ERROR_ACCESS_DENIED with `error` saying why not.
LONG CheckHiveOwner(const std::string& path, HiveOwner owner, std::string* error);

// Whether the hive at `path` opens for its owner and passes SQLite's quick
// check; ERROR_SUCCESS, or the platform's code with `error` saying why not.
LONG CheckHiveReadable(const std::string& path, HiveOwner owner, std::string* error);

// SQLite's integrity check on a hive file: true when it reports "ok";
// `report` receives what it said.
bool CheckHiveIntegrity(const std::string& path, std::string* report);

// Whether the process may write the hive file at `path`: the file and its
// directory, where SQLite keeps the write-ahead log.
bool HiveWritable(const std::string& path);

// The platform's code for a SQLite result code: the one place they are mapped.
DWORD ErrorFromSqlite(int result);

}  // namespace nt
