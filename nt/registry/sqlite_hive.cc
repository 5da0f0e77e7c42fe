// A hive in a SQLite database: the station's registry on disk.
//
// Every call is one transaction (writes take the write lock at once, so a
// busy database waits out the busy timeout instead of failing); WAL mode lets
// readers and one writer of other processes share the file.
#include "nt/registry/sqlite_hive.h"

#include <sqlite3.h>

#include <array>
#include <utility>
#include <vector>

#include "nt/registry.h"
#include "nt/registry/caching_hive.h"
#include "nt/registry/change_detector.h"
#include "nt/registry/hive_file.h"

namespace nt {
namespace {

// Root() reports this id, so the keys row with id 1 is the hive's top key.
constexpr KeyId kRoot = 1;

// Each enumerator indexes both kStatements and statements_, so a new entry needs its SQL at the
// same position; kSqlCount sizes both arrays.
enum Sql {
  kBeginRead,
  kBeginWrite,
  kCommit,
  kRollback,
  kSavepoint,
  kRelease,
  kRollbackTo,
  kDataVersion,
  kKeyExists,
  kFindSubkey,
  kAddSubkey,
  kHasSubkeys,
  kRemoveValues,
  kRemoveKey,
  kFirstSubkey,
  kNextSubkey,
  kSubkeyAt,
  kNextValue,
  kValueAt,
  kFindValue,
  kUpdateValue,
  kInsertValue,
  kRemoveValue,
  kListSubkeys,
  kListValues,
  kListChildValues,
  kSqlCount
};

// Parameters are numbered in the order each method binds them. Every savepoint has the same name,
// and ROLLBACK TO and RELEASE act on the most recent one of that name, which is the innermost
// executing Run.
constexpr std::array<const char*, kSqlCount> kStatements = {
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT call",
    "RELEASE call",
    "ROLLBACK TO call",
    "PRAGMA data_version",
    "SELECT 1 FROM keys WHERE id = ?1",
    "SELECT id, name, fold, class FROM keys WHERE parent = ?1 AND fold = ?2",
    "INSERT INTO keys(parent, name, fold, class) VALUES(?1, ?2, ?3, ?4)",
    "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1",
    "DELETE FROM vals WHERE key = ?1",
    "DELETE FROM keys WHERE id = ?1",
    "SELECT id, name, fold, class FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1",
    "SELECT id, name, fold, class FROM keys WHERE parent = ?1 AND fold > ?2 "
    "ORDER BY fold LIMIT 1",
    "SELECT id, name, fold, class FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2",
    "SELECT seq, name, type, data FROM vals WHERE key = ?1 AND seq > ?2 ORDER BY seq LIMIT 1",
    "SELECT seq, name, type, data FROM vals WHERE key = ?1 ORDER BY seq LIMIT 1 OFFSET ?2",
    "SELECT seq, name, type, data FROM vals WHERE key = ?1 AND fold = ?2",
    "UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND fold = ?2",
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)",
    "DELETE FROM vals WHERE key = ?1 AND fold = ?2",
    "SELECT id, name, fold, class FROM keys WHERE parent = ?1 ORDER BY fold",
    "SELECT seq, name, type, data FROM vals WHERE key = ?1 ORDER BY seq",
    "SELECT v.key, v.seq, v.name, v.type, v.data FROM keys AS k JOIN vals AS v ON v.key = k.id "
    "WHERE k.parent = ?1 ORDER BY k.fold, v.seq",
};

// One use of a prepared statement: bound, stepped, and reset when it ends.
class Query {
 public:
  explicit Query(sqlite3_stmt* statement) : statement_(statement) {}
  // Resetting and clearing bindings on scope exit, even on an early return, leaves the shared
  // prepared statement ready for the next call; a temporary Query is reset at the end of its full
  // expression.
  ~Query() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int index, int64_t number) {
    sqlite3_bind_int64(statement_, index, number);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
  Query& Bind(int index, std::string_view text) {
    // A null pointer would bind NULL, not the empty text.
    sqlite3_bind_text(statement_, index, text.empty() ? "" : text.data(),
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& BindBlob(int index, std::string_view bytes) {
    // Empty data binds a zero-length blob rather than NULL, as Bind does for text.
    sqlite3_bind_blob(statement_, index, bytes.empty() ? "" : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return sqlite3_step(statement_); }
  // The statement run to its end; ERROR_SUCCESS or the platform's code.
  LONG Run() {
    const int rc = Step();
    // A first row counts as success, so a statement that yields rows is stepped only once.
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : ErrorFromSqlite(rc);
  }

  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Bytes(int column) const {
    // The pointer is taken before the byte count, the order SQLite asks for. NULL and zero-length
    // columns both give an empty string, and text columns come back as their raw bytes.
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
  }

 private:
  sqlite3_stmt* statement_;
};

class SqliteHive : public HiveStore {
 public:
  explicit SqliteHive(HiveConnection connection)
      : db_(std::move(connection.db)),
        writable_(connection.writable),
        immutable_(connection.immutable) {}

  ~SqliteHive() override {
    // statements_ starts all null and sqlite3_finalize ignores null, so a partly prepared set
    // needs no special case. This body runs before db_ is closed, since members are destroyed
    // after it.
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  }

  // Prepares the statements; false with `error` set.
  bool Prepare(std::string* error) {
    for (int i = 0; i < kSqlCount; ++i) {
      // Stops at the first statement that fails; those already prepared are finalized by the
      // destructor.
      if (sqlite3_prepare_v3(db_.get(), kStatements[i], -1, SQLITE_PREPARE_PERSISTENT,
                             &statements_[i], nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_.get());
        return false;
      }
    }
    return true;
  }

  sqlite3* db() const { return db_.get(); }
  bool immutable() const { return immutable_; }

  bool Writable() const override { return writable_; }
  KeyId Root() const override { return kRoot; }

  LONG Run(bool write, TransactionBody body) override {
    // Only the outermost call begins a real transaction, with BEGIN IMMEDIATE for writes. A nested
    // call opens a savepoint whatever its flag, so it shares the outer transaction's kind.
    const Sql begin = depth_ > 0 ? kSavepoint : write ? kBeginWrite : kBeginRead;
    if (LONG e = Query(statements_[begin]).Run()) return e;
    ++depth_;
    const LONG rc = body();
    // depth_ is lowered before End, so End sees the depth outside this call, where above zero
    // means a savepoint. Example: the outer BEGIN makes depth 1 and the inner SAVEPOINT makes 2;
    // the inner End sees 1 and releases, and the outer End sees 0 and commits.
    --depth_;
    const LONG end = End(rc == ERROR_SUCCESS);
    // The body's error wins over End's, so a failing body reports its own code even if the
    // rollback also failed.
    return rc != ERROR_SUCCESS ? rc : end;
  }

  LONG Version(uint64_t* version) override {
    Query query(statements_[kDataVersion]);
    const int rc = query.Step();
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    *version = (static_cast<uint64_t>(query.Int(0)) << 32) ^ changes_;
    return ERROR_SUCCESS;
  }

  LONG KeyExists(KeyId key) override {
    Query query(statements_[kKeyExists]);
    const int rc = query.Bind(1, key).Step();
    return rc == SQLITE_ROW    ? ERROR_SUCCESS
           : rc == SQLITE_DONE ? ERROR_KEY_DELETED
                               : ErrorFromSqlite(rc);
  }

  LONG FindSubkey(KeyId parent, std::string_view fold, KeyRecord* out) override {
    Query query(statements_[kFindSubkey]);
    query.Bind(1, parent).Bind(2, fold);
    return ReadKey(query, out, ERROR_FILE_NOT_FOUND);
  }

  LONG AddSubkey(KeyId parent, std::string_view name, std::string_view key_class,
                 KeyId* id) override {
    Query query(statements_[kAddSubkey]);
    // The fold is computed here, so the stored fold matches what FindSubkey and the fold orderings
    // compare.
    query.Bind(1, parent).Bind(2, name).Bind(3, FoldName(name)).Bind(4, key_class);
    if (LONG e = Changed(query.Run())) return e;
    *id = sqlite3_last_insert_rowid(db_.get());
    return ERROR_SUCCESS;
  }

  LONG HasSubkeys(KeyId key, bool* any) override {
    Query query(statements_[kHasSubkeys]);
    const int rc = query.Bind(1, key).Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return ErrorFromSqlite(rc);
    *any = rc == SQLITE_ROW;
    return ERROR_SUCCESS;
  }

  LONG RemoveKey(KeyId key) override {
    // The key's values go first, then its row; nothing here checks for subkeys, as the header
    // requires there be none.
    if (LONG e = Changed(Query(statements_[kRemoveValues]).Bind(1, key).Run())) return e;
    return Changed(Query(statements_[kRemoveKey]).Bind(1, key).Run());
  }

  LONG NextSubkey(KeyId parent, const std::string* after_fold, KeyRecord* out) override {
    // A null cursor picks the statement without ?2, which starts at the smallest fold.
    Query query(statements_[after_fold ? kNextSubkey : kFirstSubkey]);
    query.Bind(1, parent);
    if (after_fold) query.Bind(2, *after_fold);
    return ReadKey(query, out, ERROR_NO_MORE_ITEMS);
  }

  LONG SubkeyAt(KeyId parent, DWORD index, KeyRecord* out) override {
    Query query(statements_[kSubkeyAt]);
    // The index becomes the OFFSET, so the database skips that many subkeys in fold order.
    query.Bind(1, parent).Bind(2, static_cast<int64_t>(index));
    return ReadKey(query, out, ERROR_NO_MORE_ITEMS);
  }

  LONG NextValue(KeyId key, int64_t after_seq, ValueRecord* out) override {
    Query query(statements_[kNextValue]);
    query.Bind(1, key).Bind(2, after_seq);
    return ReadValue(query, out, ERROR_NO_MORE_ITEMS);
  }

  LONG ValueAt(KeyId key, DWORD index, ValueRecord* out) override {
    Query query(statements_[kValueAt]);
    query.Bind(1, key).Bind(2, static_cast<int64_t>(index));
    return ReadValue(query, out, ERROR_NO_MORE_ITEMS);
  }

  LONG FindValue(KeyId key, std::string_view fold, ValueRecord* out) override {
    Query query(statements_[kFindValue]);
    query.Bind(1, key).Bind(2, fold);
    return ReadValue(query, out, ERROR_FILE_NOT_FOUND);
  }

  LONG PutValue(KeyId key, std::string_view name, DWORD type, std::string_view data) override {
    const std::string fold = FoldName(name);
    {
      Query update(statements_[kUpdateValue]);
      update.Bind(1, key).Bind(2, fold).Bind(3, static_cast<int64_t>(type)).BindBlob(4, data);
      if (LONG e = Changed(update.Run())) return e;
    }
    // sqlite3_changes counts rows changed by the update just run. One means the value existed and
    // keeps its seq and place; zero means no value had this fold, so it is inserted, and the
    // database assigns its seq.
    if (sqlite3_changes(db_.get()) > 0) return ERROR_SUCCESS;
    Query insert(statements_[kInsertValue]);
    insert.Bind(1, key).Bind(2, name).Bind(3, fold).Bind(4, static_cast<int64_t>(type));
    insert.BindBlob(5, data);
    return Changed(insert.Run());
  }

  LONG RemoveValue(KeyId key, std::string_view fold) override {
    if (LONG e = Changed(Query(statements_[kRemoveValue]).Bind(1, key).Bind(2, fold).Run())) {
      return e;
    }
    // Zero rows deleted means no value had this fold.
    return sqlite3_changes(db_.get()) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }

  LONG ListSubkeys(KeyId parent, std::vector<KeyRecord>* out) override {
    Query query(statements_[kListSubkeys]);
    query.Bind(1, parent);
    return ReadAll(query, ReadKey, out);
  }

  LONG ListValues(KeyId key, std::vector<ValueRecord>* out) override {
    Query query(statements_[kListValues]);
    query.Bind(1, key);
    return ReadAll(query, ReadValue, out);
  }

  LONG ListChildValues(KeyId parent, std::vector<KeyValues>* out) override {
    out->clear();
    // The rows come key by key, each key's in creation order.
    Query query(statements_[kListChildValues]);
    query.Bind(1, parent);
    int rc;
    while ((rc = query.Step()) == SQLITE_ROW) {
      const KeyId owner = query.Int(0);
      // A new entry starts whenever the owning key differs from the previous row's, which needs
      // one key's rows to arrive together. Example: rows owned by keys 7, 7, 9 give two entries; a
      // key with no values yields no rows and no entry.
      if (out->empty() || out->back().key != owner) {
        out->push_back(KeyValues{.key = owner, .values = {}});
      }
      out->back().values.push_back(ValueFromRow(query, 1));
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : ErrorFromSqlite(rc);
  }

 private:
  LONG End(bool commit) {
    // ROLLBACK TO undoes the savepoint's changes but leaves it open, so RELEASE follows either
    // way; on success, RELEASE alone merges the changes into the enclosing transaction.
    if (depth_ > 0) {
      if (!commit) {
        if (LONG e = Query(statements_[kRollbackTo]).Run()) return e;
      }
      return Query(statements_[kRelease]).Run();
    }
    if (commit) {
      const LONG rc = Query(statements_[kCommit]).Run();
      if (rc == ERROR_SUCCESS) return rc;
      // A failed COMMIT can leave the transaction open, so it is rolled back. The commit's error
      // is returned and the rollback's result ignored.
      Query(statements_[kRollback]).Run();
      return rc;
    }
    return Query(statements_[kRollback]).Run();
  }

  // Counts a change of our own, which the data version does not show.
  LONG Changed(LONG result) {
    // Counted whatever the result, so a failed write also moves Version.
    ++changes_;
    return result;
  }

  // Steps once and reads columns id, name, fold and class, the order every key SELECT uses; `none`
  // is what an empty result maps to.
  static LONG ReadKey(Query& query, KeyRecord* out, LONG none) {
    const int rc = query.Step();
    if (rc == SQLITE_DONE) return none;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    out->id = query.Int(0);
    out->name = query.Bytes(1);
    out->fold = query.Bytes(2);
    out->key_class = query.Bytes(3);
    return ERROR_SUCCESS;
  }

  static LONG ReadValue(Query& query, ValueRecord* out, LONG none) {
    const int rc = query.Step();
    if (rc == SQLITE_DONE) return none;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    *out = ValueFromRow(query, 0);
    return ERROR_SUCCESS;
  }

  // Every row of `query`, each read by `read` (ReadKey or ReadValue).
  template <typename Record>
  static LONG ReadAll(Query& query, LONG (*read)(Query&, Record*, LONG), std::vector<Record>* out) {
    // On an error part way through, the error is returned with the rows read so far still in out.
    out->clear();
    for (;;) {
      Record record;
      const LONG rc = read(query, &record, ERROR_NO_MORE_ITEMS);
      if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
      if (rc != ERROR_SUCCESS) return rc;
      out->push_back(std::move(record));
    }
  }

  // The value in the row's columns from `first` on: seq, name, type, data.
  static ValueRecord ValueFromRow(const Query& query, int first) {
    // `first` is 0 for the value statements and 1 for the child listing, whose column 0 is the
    // owning key; the type is stored as an integer and narrowed to DWORD.
    return ValueRecord{query.Int(first), query.Bytes(first + 1),
                       static_cast<DWORD>(query.Int(first + 2)), query.Bytes(first + 3)};
  }

  std::unique_ptr<sqlite3, CloseHiveDatabase> db_;
  bool writable_;
  bool immutable_;
  std::array<sqlite3_stmt*, kSqlCount> statements_{};
  // How many Run bodies are executing: one per open transaction or savepoint.
  int depth_ = 0;
  // Changes with every change of our own.
  uint64_t changes_ = 0;
};

}  // namespace

std::unique_ptr<HiveStore> OpenSqliteHive(const std::string& path, const SqliteHiveOptions& options,
                                          std::string* error) {
  // The file is opened and its statements prepared. The hive is then wrapped in a caching layer
  // fed by a change detector, unless detection is off or cannot apply.
  HiveConnection connection;
  if (OpenHiveFile(path, {.read_only = options.read_only, .owner = options.owner}, &connection,
                   error) != ERROR_SUCCESS) {
    return nullptr;
  }
  auto hive = std::make_unique<SqliteHive>(std::move(connection));
  std::string why;
  // On failure the hive is dropped here, which finalizes whatever was prepared.
  if (!hive->Prepare(&why)) {
    *error = "cannot open hive " + path + ": " + why;
    return nullptr;
  }
  std::unique_ptr<ChangeDetector> detector;
  switch (options.detection) {
    case ChangeDetection::kAuto:
      // An immutable connection sees no commit, so it could not tell one.
      if (hive->immutable()) return hive;
      // The WAL header detector is tried first, and the data version detector only when it cannot
      // be made.
      detector = MakeWalHeaderDetector(hive->db());
      if (detector == nullptr) detector = MakeDataVersionDetector(hive->db());
      break;
    case ChangeDetection::kWalHeader:
      detector = MakeWalHeaderDetector(hive->db());
      if (detector == nullptr) {
        *error = "cannot open hive " + path + ": the connection has no WAL index";
        return nullptr;
      }
      break;
    case ChangeDetection::kDataVersion:
      detector = MakeDataVersionDetector(hive->db());
      break;
    case ChangeDetection::kNone:
      return hive;
  }
  // Reached when the chosen detector could not be made; SQLite's last message is reported.
  if (detector == nullptr) {
    *error = "cannot open hive " + path + ": " + sqlite3_errmsg(hive->db());
    return nullptr;
  }
  return MakeCachingHive(std::move(hive), std::move(detector));
}

std::unique_ptr<Registry> OpenHiveRegistry(const std::string& machine_db,
                                           const std::string& user_db, std::string* error,
                                           const HiveOptions& options) {
  auto machine = OpenSqliteHive(
      machine_db, {.read_only = options.machine_read_only, .owner = HiveOwner::kDirectory}, error);
  // If the machine hive fails, the user hive is never opened. Both opens share `error`, which
  // carries the failing open's message.
  if (machine == nullptr) return nullptr;
  auto user = OpenSqliteHive(
      user_db, {.read_only = options.user_read_only, .owner = HiveOwner::kProcessUser}, error);
  // Returning here destroys the machine hive already opened.
  if (user == nullptr) return nullptr;
  return MakeHiveRegistry(std::move(machine), std::move(user));
}

}  // namespace nt
