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

// Opens the hive file at `path`, for writing unless `read_only` or the
// process may not write it (HiveWritable), and checks that it is a hive.
// Every connection to a hive is made here, so each has the same busy timeout.
// ERROR_SUCCESS, or the platform's code with `error` saying what failed.
LONG OpenHiveFile(const std::string& path, bool read_only, HiveConnection* out, std::string* error);

// SQLite's integrity check on a hive file: true when it reports "ok";
// `report` receives what it said.
bool CheckHiveIntegrity(const std::string& path, std::string* report);

// Whether the process may write the hive file at `path`: the file and its
// directory, where SQLite keeps the write-ahead log.
bool HiveWritable(const std::string& path);

// The platform's code for a SQLite result code: the one place they are mapped.
DWORD ErrorFromSqlite(int result);

}  // namespace nt
