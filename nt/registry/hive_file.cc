#include "nt/registry/hive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "nt/errors.h"

namespace nt {
namespace {

// "LYRG" in the header's application id marks a hive file.
constexpr int kApplicationId = 0x4C595247;
constexpr int kBusyTimeoutMs = 10000;

// The first version of the schema; CreateHiveFile brings a new hive up to the
// last version as an open brings an older hive.
constexpr char kSchema[] = R"sql(
BEGIN;
CREATE TABLE keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id),
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  class TEXT NOT NULL DEFAULT '');
CREATE UNIQUE INDEX keys_by_fold ON keys(parent, fold);
CREATE TABLE vals(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL REFERENCES keys(id),
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE UNIQUE INDEX vals_by_fold ON vals(key, fold);
CREATE INDEX vals_by_seq ON vals(key, seq);
INSERT INTO keys(id, parent, name, fold) VALUES(1, NULL, '', '');
PRAGMA application_id = 1280922183;
PRAGMA user_version = 1;
COMMIT;
)sql";
static_assert(kApplicationId == 1280922183);

// What takes a hive from version i + 1 to version i + 2, in the transaction
// that sets the new version.
constexpr const char* kMigrations[] = {
    // 2: the user's keyboard session (nt/keyboard/session_store.h). The
    // session store of version 1 made this table itself.
    "CREATE TABLE IF NOT EXISTS keyboard_session("
    "  position INTEGER PRIMARY KEY,"
    "  layout TEXT NOT NULL,"
    "  active INTEGER NOT NULL DEFAULT 0)",
};
constexpr int kSchemaVersion = 1 + std::size(kMigrations);

// Runs `sql` (several statements) on `db`; the platform's code and SQLite's
// words in `error` on failure.
LONG Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK && error != nullptr) *error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc == SQLITE_OK ? ERROR_SUCCESS : ErrorFromSqlite(rc);
}

// The URI that opens `path` read-only without its shared-memory file, for a
// reader who may not create one beside a hive it may not write.
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// The hive's schema version; 0 with `error` set when it cannot be read.
int SchemaVersion(sqlite3* db, std::string* error) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement);
  const int version = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
  sqlite3_finalize(statement);
  if (rc != SQLITE_ROW) *error = sqlite3_errmsg(db);
  return version;
}

// Brings the hive up to kSchemaVersion, one version per transaction; of two
// processes that open an old hive at once, the second finds it done.
LONG Migrate(sqlite3* db, std::string* error) {
  for (;;) {
    if (LONG e = Exec(db, "BEGIN IMMEDIATE", error)) return e;
    const int version = SchemaVersion(db, error);
    if (version == 0 || version >= kSchemaVersion) {
      Exec(db, "ROLLBACK", nullptr);
      return version == 0 ? ERROR_BADDB : ERROR_SUCCESS;
    }
    const std::string step = std::string(kMigrations[version - 1]) +
                             "; PRAGMA user_version = " + std::to_string(version + 1) + ";";
    if (LONG e = Exec(db, step.c_str(), error)) {
      Exec(db, "ROLLBACK", nullptr);
      return e;
    }
    if (LONG e = Exec(db, "COMMIT", error)) {
      Exec(db, "ROLLBACK", nullptr);
      return e;
    }
  }
}

// Opens `name` with `flags` and checks that it is a hive; false with `error`.
bool Connect(const std::string& name, int flags, HiveConnection* out, std::string* error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  out->db.reset(db);
  if (rc != SQLITE_OK) {
    *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return false;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &check, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(check);
  const int application = rc == SQLITE_ROW ? sqlite3_column_int(check, 0) : 0;
  sqlite3_finalize(check);
  if (rc != SQLITE_ROW) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  if (application != kApplicationId) {
    *error = "the file is not a registry hive";
    return false;
  }
  const int version = SchemaVersion(db, error);
  if (version == 0) return false;
  if (version > kSchemaVersion) {
    *error = "the hive is of version " + std::to_string(version) + ", newer than this program's " +
             std::to_string(kSchemaVersion);
    return false;
  }
  if (!out->writable) return true;  // the registry's tables are the same in every version
  // Commits survive a crash of the process; WAL keeps the file consistent
  // after a power loss too, at the cost of the last commits.
  return Exec(db, "PRAGMA synchronous = NORMAL", error) == ERROR_SUCCESS &&
         (version == kSchemaVersion || Migrate(db, error) == ERROR_SUCCESS);
}

// The directory part of `path`.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

DWORD ErrorFromSqlite(int result) {
  switch (result & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_TOOBIG:
      return ERROR_INVALID_PARAMETER;
    case SQLITE_IOERR:
    case SQLITE_PROTOCOL:
      return ERROR_REGISTRY_IO_FAILED;
    default:
      return ERROR_BADDB;
  }
}

bool HiveWritable(const std::string& path) {
  return access(path.c_str(), W_OK) == 0 && access(DirectoryOf(path).c_str(), W_OK) == 0;
}

LONG CheckHiveOwner(const std::string& path, HiveOwner owner, std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = "cannot open hive " + path + ": " + why;
    return ERROR_ACCESS_DENIED;
  };
  auto missing = [&](const std::string& file) {
    *error = "cannot open hive " + path + ": " + file + ": " + std::strerror(errno);
    return ERROR_CANTOPEN;
  };
  const std::string directory = DirectoryOf(path);
  struct stat st;
  if (lstat(directory.c_str(), &st) != 0) return missing(directory);
  if (!S_ISDIR(st.st_mode)) return refuse(directory + " is not a directory");
  const uid_t uid = owner == HiveOwner::kProcessUser ? geteuid() : st.st_uid;
  if (st.st_uid != uid) return refuse(directory + " belongs to another user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return refuse(directory + " may be written by other users");
  }
  // Whoever may replace the directory may replace the hive: the one above
  // must be closed too, or sticky, where no one removes another's entries.
  if (stat((directory + "/..").c_str(), &st) == 0 && (st.st_mode & S_ISVTX) == 0 &&
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return refuse("the directory above " + directory + " may be written by other users");
  }
  for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
    if (lstat(file.c_str(), &st) != 0) {
      if (errno == ENOENT && file != path) continue;
      return missing(file);
    }
    if (!S_ISREG(st.st_mode)) return refuse(file + " is not a regular file");
    if (st.st_uid != uid) return refuse(file + " belongs to another user");
  }
  return ERROR_SUCCESS;
}

LONG OpenHiveFile(const std::string& path, const HiveFileOptions& options, HiveConnection* out,
                  std::string* error) {
  if (LONG e = CheckHiveOwner(path, options.owner, error)) return e;
  out->writable = !options.read_only && HiveWritable(path);
  out->immutable = false;
  std::string why;
  if (Connect(path, out->writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, out, &why)) {
    return ERROR_SUCCESS;
  }
  if (!out->writable) {
    out->immutable = true;
    if (Connect(ImmutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, out, &why)) {
      return ERROR_SUCCESS;
    }
  }
  out->db.reset();
  *error = "cannot open hive " + path + ": " + why;
  return ERROR_CANTOPEN;
}

LONG CreateHiveFile(const std::string& path, unsigned mode, std::string* error) {
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) {
    const int saved = errno;
    *error = "cannot create hive " + path + ": " + std::strerror(saved);
    return static_cast<LONG>(ErrorFromErrno(saved));
  }
  const bool moded = fchmod(fd, mode) == 0;  // whatever the umask took away
  close(fd);
  sqlite3* db = nullptr;
  std::string why = moded ? "" : std::strerror(errno);
  LONG rc = moded ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  if (rc == ERROR_SUCCESS) {
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
      why = sqlite3_errstr(opened);
      rc = ErrorFromSqlite(opened);
    }
  }
  if (rc == ERROR_SUCCESS) rc = Exec(db, "PRAGMA journal_mode = WAL", &why);
  if (rc == ERROR_SUCCESS) rc = Exec(db, kSchema, &why);
  if (rc == ERROR_SUCCESS) rc = Migrate(db, &why);
  if (db != nullptr) sqlite3_close_v2(db);
  if (rc != ERROR_SUCCESS) {
    unlink(path.c_str());
    *error = "cannot create hive " + path + ": " + why;
  }
  return rc;
}

LONG CheckHiveReadable(const std::string& path, HiveOwner owner, std::string* error) {
  HiveConnection connection;
  if (LONG e = OpenHiveFile(path, {.read_only = true, .owner = owner}, &connection, error)) {
    return e;
  }
  sqlite3_stmt* check = nullptr;
  int rc = sqlite3_prepare_v2(connection.db.get(), "PRAGMA quick_check(1)", -1, &check, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(check);
  const auto* said = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
  std::string report =
      said != nullptr ? reinterpret_cast<const char*>(said) : sqlite3_errmsg(connection.db.get());
  sqlite3_finalize(check);
  // One line: "*** in database main ***\nPage 8: ..." says "Page 8: ...".
  constexpr std::string_view kHeading = "*** in database main ***\n";
  if (report.compare(0, kHeading.size(), kHeading) == 0) report.erase(0, kHeading.size());
  std::replace(report.begin(), report.end(), '\n', ' ');
  if (rc == SQLITE_ROW && report == "ok") return ERROR_SUCCESS;
  *error = "the hive " + path + " is damaged: " + report;
  return rc == SQLITE_ROW ? ERROR_REGISTRY_CORRUPT : static_cast<LONG>(ErrorFromSqlite(rc));
}

bool CheckHiveIntegrity(const std::string& path, std::string* report) {
  sqlite3* db = nullptr;
  report->clear();
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(check)) == SQLITE_ROW) {
      if (!report->empty()) *report += '\n';
      *report += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      rc = SQLITE_OK;
    }
    sqlite3_finalize(check);
  }
  if (rc != SQLITE_DONE) *report += std::string(report->empty() ? "" : "\n") + sqlite3_errstr(rc);
  sqlite3_close_v2(db);
  return rc == SQLITE_DONE && *report == "ok";
}

}  // namespace nt
