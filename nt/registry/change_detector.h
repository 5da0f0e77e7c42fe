// Whether a hive's committed content has changed: what lets a reader keep
// what it read (nt/registry/caching_hive.h). A mark names one committed
// content of the hive: two marks of one detector are equal only when no other
// connection, in this process or another, has committed between them. Commits
// of the detector's own connection need not change the mark; whoever makes
// them knows of them.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>

namespace nt {

using ChangeMark = std::array<uint32_t, 12>;

class ChangeDetector {
 public:
  virtual ~ChangeDetector() = default;

  // The mark of the content now, read outside any transaction; false when it
  // cannot be read at this moment (a commit under way).
  virtual bool Peek(ChangeMark* mark) = 0;

  // Inside a read transaction that has made its first read: the mark of the
  // content that transaction sees. `before` is what Peek gave just before the
  // transaction began, or null. False when the content cannot be named.
  virtual bool Settle(const ChangeMark* before, ChangeMark* mark) = 0;
};

// The header of the connection's WAL index, which every commit changes: a
// memory read per call. Null when the connection has no shared WAL index.
std::unique_ptr<ChangeDetector> MakeWalHeaderDetector(sqlite3* db);

// SQLite's PRAGMA data_version: a statement per call, in any journal mode.
std::unique_ptr<ChangeDetector> MakeDataVersionDetector(sqlite3* db);

}  // namespace nt
