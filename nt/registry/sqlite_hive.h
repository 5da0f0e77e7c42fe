// A hive in a SQLite database (nt/registry/hive_file.h) as a store.
#pragma once

#include <memory>
#include <string>

#include "nt/registry/hive_file.h"
#include "nt/registry/hive_store.h"

namespace nt {

// How the store learns that another connection has committed, so that it may
// keep what it reads (nt/registry/caching_hive.h) until then.
enum class ChangeDetection {
  kAuto,         // the WAL index header when the connection has one, else data_version
  kWalHeader,    // the WAL index header; the hive fails to open without one
  kDataVersion,  // PRAGMA data_version
  kNone,         // nothing is kept: every call reads the database
};

struct SqliteHiveOptions {
  bool read_only = false;
  HiveOwner owner = HiveOwner::kProcessUser;
  ChangeDetection detection = ChangeDetection::kAuto;
};

// The hive file at `path`; it opens read-only when the process may not write
// it. A connection without the shared WAL index (nt/registry/hive_file.h)
// keeps nothing under kAuto. Null with `error` set when it cannot be opened.
std::unique_ptr<HiveStore> OpenSqliteHive(const std::string& path, const SqliteHiveOptions& options,
                                          std::string* error);

}  // namespace nt
