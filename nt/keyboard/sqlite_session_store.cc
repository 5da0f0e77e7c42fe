/*
 * Keeps the keyboard session as rows of keyboard_session in the user's hive: one row per layout,
 * with a 1-based position and an active flag, read back in position order. Read opens the hive,
 * fills a cleared session and reports it stored when any row exists. Update opens the hive and
 * takes the write lock before reading. It then hands the rows to the change, rewrites the table
 * only when the change succeeded and altered the session, and commits; any failure rolls back.
 * Each call opens its own connection, which the Database owner closes on return.
 */
#include <sqlite3.h>

#include <memory>
#include <utility>

#include "nt/keyboard/session_store.h"
#include "nt/registry/hive_file.h"

namespace nt::kbd {
namespace {

// Deleter that lets Statement finalize a prepared statement on every return path.
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseHiveDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The statement pointer is handed to *statement even when preparation fails, so the owner
// finalizes whatever sqlite left there. The result is the sqlite code, where 0 is SQLITE_OK, so
// callers can test it directly in an if.
int Prepare(sqlite3* db, const char* sql, Statement* statement) {
  sqlite3_stmt* raw = nullptr;
  const int result = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  statement->reset(raw);
  return result;
}

// Appends to *session; a NULL layout becomes an empty name. If several rows carry the active flag,
// the last in position order wins; if none does, active is left as it was. Reaching SQLITE_DONE
// counts as success; any other step result is returned.
int ReadRows(sqlite3* db, KeyboardSession* session) {
  Statement select;
  if (int result =
          Prepare(db, "SELECT layout, active FROM keyboard_session ORDER BY position", &select)) {
    return result;
  }
  int result;
  while ((result = sqlite3_step(select.get())) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
    session->layouts.emplace_back(name != nullptr ? name : "");
    if (sqlite3_column_int(select.get(), 1) != 0) session->active = session->layouts.back();
  }
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

// Replaces every row: delete all, then insert layout i at position i + 1, so three layouts get
// positions 1, 2, 3. Each layout equal to active is flagged. Update runs this inside its
// transaction, so the delete and the inserts commit or roll back together.
int Write(sqlite3* db, const KeyboardSession& session) {
  if (int result = sqlite3_exec(db, "DELETE FROM keyboard_session", nullptr, nullptr, nullptr))
    return result;
  Statement insert;
  if (int result =
          Prepare(db, "INSERT INTO keyboard_session (position, layout, active) VALUES (?, ?, ?)",
                  &insert)) {
    return result;
  }
  for (size_t i = 0; i < session.layouts.size(); ++i) {
    // Resetting readies the statement for the next row; each round binds all three parameters
    // again, and SQLITE_TRANSIENT makes sqlite copy the text.
    sqlite3_reset(insert.get());
    sqlite3_bind_int64(insert.get(), 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(insert.get(), 2, session.layouts[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert.get(), 3, session.layouts[i] == session.active ? 1 : 0);
    if (int result = sqlite3_step(insert.get()); result != SQLITE_DONE) return result;
  }
  return SQLITE_OK;
}

// Opens the user's hive, which provisioning made and whose schema holds the
// session's table.
DWORD Open(const std::string& path, Database* db) {
  HiveConnection connection;
  std::string error;
  if (LONG e = OpenHiveFile(path, {}, &connection, &error)) return static_cast<DWORD>(e);
  *db = std::move(connection.db);
  return ERROR_SUCCESS;
}

}  // namespace

DWORD SqliteSessionStore::Read(KeyboardSession* session, bool* stored) {
  Database db;
  if (DWORD error = Open(path_, &db)) return error;
  *session = {};
  // ReadRows appends, so the session was cleared just above; on a read error *stored is left
  // unset.
  if (DWORD error = ErrorFromSqlite(ReadRows(db.get(), session))) return error;
  *stored = !session->layouts.empty();
  return ERROR_SUCCESS;
}

DWORD SqliteSessionStore::Update(const Change& change) {
  Database db;
  if (DWORD error = Open(path_, &db)) return error;
  int result;
  // IMMEDIATE takes the write lock before the read, so no other process can change the rows
  // between this read and the write.
  if ((result = sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) !=
      SQLITE_OK) {
    return ErrorFromSqlite(result);
  }
  KeyboardSession session;
  DWORD error = ErrorFromSqlite(ReadRows(db.get(), &session));
  if (error == ERROR_SUCCESS) {
    const bool stored = !session.layouts.empty();
    const KeyboardSession before = session;
    error = change(session, stored);
    // An unchanged session skips the rewrite but still commits. A session changed to no layouts
    // leaves the table empty, which later reads report as not stored.
    if (error == ERROR_SUCCESS && session != before)
      error = ErrorFromSqlite(Write(db.get(), session));
  }
  if (error == ERROR_SUCCESS) {
    if ((result = sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr)) == SQLITE_OK)
      return ERROR_SUCCESS;
    error = ErrorFromSqlite(result);
  }
  // Reached when the change refused, or the read, write or commit failed; the rollback's own
  // result is ignored and the first error is returned.
  sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return error;
}

}  // namespace nt::kbd
