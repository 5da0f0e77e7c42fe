// PRAGMA data_version as a change detector: SQLite's own count of the commits
// of other connections, as this connection has seen them. Outside a
// transaction the statement reads the latest commit; inside one, the content
// that transaction reads.
#include "nt/registry/change_detector.h"

namespace nt {
namespace {

class DataVersionDetector : public ChangeDetector {
 public:
  explicit DataVersionDetector(sqlite3_stmt* statement) : statement_(statement) {}
  ~DataVersionDetector() override { sqlite3_finalize(statement_); }
  DataVersionDetector(const DataVersionDetector&) = delete;
  DataVersionDetector& operator=(const DataVersionDetector&) = delete;

  bool Peek(ChangeMark* mark) override { return Read(mark); }
  bool Settle(const ChangeMark* /*before*/, ChangeMark* mark) override { return Read(mark); }

 private:
  bool Read(ChangeMark* mark) {
    const bool read = sqlite3_step(statement_) == SQLITE_ROW;
    const auto version = static_cast<uint64_t>(sqlite3_column_int64(statement_, 0));
    sqlite3_reset(statement_);
    if (!read) return false;
    *mark = {static_cast<uint32_t>(version), static_cast<uint32_t>(version >> 32)};
    return true;
  }

  sqlite3_stmt* statement_;
};

}  // namespace

std::unique_ptr<ChangeDetector> MakeDataVersionDetector(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &statement,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return std::make_unique<DataVersionDetector>(statement);
}

}  // namespace nt
