// What the SQLite hives add to the registry contract: files that persist,
// processes that share them, and a hive the process may not write.
#include "nt/registry/hive_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nt/keyboard/session_store.h"
#include "nt/registry.h"
#include "nt/registry/hive_store.h"
#include "nt/registry/sqlite_hive.h"
#include "nt/system.h"
#include "tests/support/forked.h"
#include "tests/support/temp_dir.h"

namespace nt {

// gtest finds this by argument-dependent lookup in namespace nt and uses it in failure messages
// and, through PrintToString, for the parameterized test names. It indexes kNames by the
// enumerator's integer value, so the names are right only while the array follows the enum's
// order.
void PrintTo(ChangeDetection detection, std::ostream* out) {
  constexpr const char* kNames[] = {"Auto", "WalHeader", "DataVersion", "None"};
  *out << kNames[static_cast<int>(detection)];
}

}  // namespace nt

namespace {

using testing_support::TempDir;

class HiveFileTest : public testing::Test {
 protected:
  // Each test gets two new hive files: the machine hive readable by others (0644) and the user
  // hive private to its owner (0600). Failures go through EXPECT, so the test continues and a
  // later Open reports the problem.
  HiveFileTest() : machine_(dir_.path() + "/machine.db"), user_(dir_.path() + "/user.db") {
    std::string error;
    EXPECT_EQ(nt::CreateHiveFile(machine_, 0644, &error), ERROR_SUCCESS) << error;
    EXPECT_EQ(nt::CreateHiveFile(user_, 0600, &error), ERROR_SUCCESS) << error;
  }

  // The hives as a station opens them, or with the change detection of the
  // test.
  std::unique_ptr<nt::Registry> Open(const nt::HiveOptions& options = {}) {
    std::string error;
    // With kAuto the test opens the hives exactly as a station does. Otherwise each hive is opened
    // with the chosen detection and the two are joined, with each read-only option passed to its
    // own hive.
    if (detection_ == nt::ChangeDetection::kAuto) {
      auto registry = nt::OpenHiveRegistry(machine_, user_, &error, options);
      EXPECT_NE(registry, nullptr) << error;
      return registry;
    }
    auto machine = nt::OpenSqliteHive(
        machine_, {.read_only = options.machine_read_only, .detection = detection_}, &error);
    auto user = nt::OpenSqliteHive(
        user_, {.read_only = options.user_read_only, .detection = detection_}, &error);
    EXPECT_TRUE(machine != nullptr && user != nullptr) << error;
    // Both opens are attempted so their errors are reported, but a registry is built only when
    // both succeeded.
    if (machine == nullptr || user == nullptr) return nullptr;
    return nt::MakeHiveRegistry(std::move(machine), std::move(user));
  }

  static LONG Write(nt::Registry& registry, HKEY key, const std::string& name,
                    const std::string& text) {
    // The size excludes a terminating zero, so Read gets back exactly the characters written.
    return registry.SetValue(key, name.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                             static_cast<DWORD>(text.size()));
  }

  static std::string Read(nt::Registry& registry, HKEY key, const std::string& name) {
    char data[256];
    DWORD length = sizeof data;
    // Any nonzero result, including a value longer than 256 bytes, reads as "<missing>". On
    // success, length has become the data's size.
    if (registry.QueryValue(key, name.c_str(), nullptr, reinterpret_cast<BYTE*>(data), &length)) {
      return "<missing>";
    }
    return std::string(data, length);
  }

  // What a reader sees of a key: its subkeys, its values in order, and the
  // value "x" looked up by name; or the error that stopped the reading.
  static std::string Picture(nt::Registry& registry, HKEY key) {
    // Builds a string such as "subkeys a b | values x=1 y=2 | x=1". Each loop stops at
    // ERROR_NO_MORE_ITEMS. Any other error replaces the whole picture with "error N", which is how
    // a handle to a deleted key shows up.
    std::string picture = "subkeys";
    for (DWORD i = 0;; ++i) {
      char name[64];
      DWORD length = sizeof name;
      const LONG rc = registry.EnumKey(key, i, name, &length, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS) return "error " + std::to_string(rc);
      picture += " " + std::string(name, length);
    }
    picture += " | values";
    for (DWORD i = 0;; ++i) {
      char name[64], data[64];
      DWORD name_length = sizeof name, data_length = sizeof data;
      const LONG rc = registry.EnumValue(key, i, name, &name_length, nullptr,
                                         reinterpret_cast<BYTE*>(data), &data_length);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS) return "error " + std::to_string(rc);
      picture += " " + std::string(name, name_length) + "=" + std::string(data, data_length);
    }
    // "x" is looked up by name apart from the enumeration, so a stale lookup and a stale
    // enumeration each show up separately.
    return picture + " | x=" + Read(registry, key, "x");
  }

  // Picture of the key at `path`, opened for the purpose.
  static std::string PictureAt(nt::Registry& registry, const char* path) {
    HKEY key = nullptr;
    const LONG rc = registry.OpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return "error " + std::to_string(rc);
    std::string picture = Picture(registry, key);
    // The handle is closed so repeated calls open nothing that outlives them.
    registry.CloseKey(key);
    return picture;
  }

  TempDir dir_;
  std::string machine_;
  std::string user_;
  // Stays kAuto for HiveFileTest. HiveReaderTest overwrites it in its constructor, before any test
  // body calls Open.
  nt::ChangeDetection detection_ = nt::ChangeDetection::kAuto;
};

// What readers see of other connections' commits, with each way of telling
// that the hive changed.
class HiveReaderTest : public HiveFileTest,
                       public testing::WithParamInterface<nt::ChangeDetection> {
 protected:
  HiveReaderTest() { detection_ = GetParam(); }
};

TEST_F(HiveFileTest, FilesAreMadeOnceWithTheirModes) {
  struct stat st;
  ASSERT_EQ(stat(user_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(machine_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  std::string error;
  // A second create of an existing path must fail with ERROR_FILE_EXISTS and name the path in the
  // error, leaving the file as it was.
  EXPECT_EQ(nt::CreateHiveFile(user_, 0600, &error), ERROR_FILE_EXISTS);
  EXPECT_NE(error.find(user_), std::string::npos);
}

TEST_F(HiveFileTest, OnlyHiveFilesOpen) {
  const std::string other = dir_.Write("other.db", "not a database at all, just text");
  std::string error;
  // A text file in place of the user hive is refused, and so is a missing machine hive. In both
  // cases the error names the file at fault.
  EXPECT_EQ(nt::OpenHiveRegistry(machine_, other, &error), nullptr);
  EXPECT_NE(error.find(other), std::string::npos) << error;
  EXPECT_EQ(nt::OpenHiveRegistry(dir_.path() + "/none.db", user_, &error), nullptr);
  EXPECT_NE(error.find("none.db"), std::string::npos) << error;
}

// A hive of an older schema is brought up to date by whoever opens it for
// writing, its registry and its keyboard session kept; a newer one is refused.
TEST_F(HiveFileTest, OpeningBringsAnOlderHiveUpToDate) {
  // The hive as the first version made it, with a value in its registry.
  const std::string first_version =
      "DROP TABLE keyboard_session; PRAGMA user_version = 1; "
      "INSERT INTO keys(id, parent, name, fold) VALUES(2, 1, 'Kept', 'KEPT'); "
      "INSERT INTO vals(key, name, fold, type, data) VALUES(2, 'v', 'V', 1, 'old');";
  // first_version drops the keyboard_session table, sets user_version to 1, and adds key 2 named
  // Kept under key 1 with a value v. Across the rows, a writable open upgrades to version 2, a
  // kept session table survives the upgrade, a read-only open leaves version 1, and version 3 is
  // refused.
  struct Row {
    const char* name;
    std::string sql;  // run on a new hive
    bool read_only;
    int version;  // after the open; 0 when the open must fail
    std::vector<std::string> session;
  };
  const Row rows[] = {
      {.name = "version 1", .sql = first_version, .read_only = false, .version = 2, .session = {}},
      {.name = "version 1 with the session its store made",
       .sql = first_version +
              "CREATE TABLE keyboard_session(position INTEGER PRIMARY KEY, layout TEXT NOT NULL,"
              " active INTEGER NOT NULL DEFAULT 0);"
              "INSERT INTO keyboard_session VALUES(1, '00000409', 0), (2, '00000418', 1);",
       .read_only = false,
       .version = 2,
       .session = {"00000409", "00000418"}},
      {.name = "version 1 read only",
       .sql = first_version,
       .read_only = true,
       .version = 1,
       .session = {}},
      {.name = "version 3",
       .sql = "PRAGMA user_version = 3",
       .read_only = false,
       .version = 0,
       .session = {}},
  };
  // Runs the row's SQL on a plain sqlite connection, outside the hive layer, and shows sqlite's
  // message if it fails.
  auto run = [](const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  };
  // Reads user_version through a read-only hive connection. It returns -1 when the file cannot be
  // opened, which no row expects.
  auto version = [](const std::string& path) {
    nt::HiveConnection connection;
    std::string error;
    if (nt::OpenHiveFile(path, {.read_only = true}, &connection, &error) != ERROR_SUCCESS) {
      return -1;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection.db.get(), "PRAGMA user_version", -1, &statement, nullptr);
    sqlite3_step(statement);
    const int number = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return number;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string hive = dir.path() + "/hive.db";
    std::string error;
    ASSERT_EQ(nt::CreateHiveFile(hive, 0600, &error), ERROR_SUCCESS) << error;
    run(hive, row.sql);
    // The hive under test fills the user slot; machine_ only fills the other.
    auto registry = nt::OpenHiveRegistry(machine_, hive, &error, {.user_read_only = row.read_only});
    if (row.version == 0) {
      EXPECT_EQ(registry, nullptr);
      EXPECT_EQ(error, "cannot open hive " + hive +
                           ": the hive is of version 3, newer than this program's 2");
      continue;
    }
    ASSERT_NE(registry, nullptr) << error;
    HKEY key = nullptr;
    // "kept" and "V" differ in case from the stored 'Kept' and 'v', so the lookups only succeed
    // through the fold columns the SQL filled in.
    ASSERT_EQ(registry->OpenKey(HKEY_CURRENT_USER, "kept", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Read(*registry, key, "V"), "old");
    registry->CloseKey(key);
    // Upgraded rows must now report 2. The read-only row still reports 1, because its open left
    // the file unchanged.
    EXPECT_EQ(version(hive), row.version);
    // The session store writes to the hive, so read-only rows stop here.
    if (row.read_only) continue;
    nt::kbd::SqliteSessionStore store(hive);
    nt::kbd::KeyboardSession session;
    bool stored = false;
    // The layouts must match the old table's rows, or be empty where first_version dropped the
    // table, so the upgrade keeps an existing session and makes a missing table.
    ASSERT_EQ(store.Read(&session, &stored), ERROR_SUCCESS);
    EXPECT_EQ(session.layouts, row.session);
    // A successful Update that appends a layout shows the upgraded table takes writes.
    ASSERT_EQ(store.Update([](nt::kbd::KeyboardSession& s, bool) {
      s.layouts.push_back("0000041d");
      return DWORD{ERROR_SUCCESS};
    }),
              ERROR_SUCCESS);
  }
}

TEST_P(HiveReaderTest, ChangesPersistAndReachOtherConnections) {
  auto first = Open();
  auto second = Open();
  HKEY a = nullptr, b = nullptr;
  ASSERT_EQ(first->CreateKey(HKEY_LOCAL_MACHINE, "Keys", nullptr, KEY_ALL_ACCESS, &a, nullptr),
            ERROR_SUCCESS);
  for (const char* name : {"k1", "k2", "k3", "k4"}) {
    HKEY child = nullptr;
    ASSERT_EQ(first->CreateKey(a, name, nullptr, KEY_ALL_ACCESS, &child, nullptr), ERROR_SUCCESS);
    first->CloseKey(child);
  }
  ASSERT_EQ(Write(*first, a, "v", "one"), ERROR_SUCCESS);
  // "KEYS" in another case must reach the key the first connection made as "Keys".
  ASSERT_EQ(second->OpenKey(HKEY_LOCAL_MACHINE, "KEYS", KEY_ALL_ACCESS, &b), ERROR_SUCCESS);
  EXPECT_EQ(Read(*second, b, "v"), "one");

  // An enumeration on one connection sees a deletion made on the other.
  char name[40];
  DWORD length = 40;
  ASSERT_EQ(second->EnumKey(b, 0, name, &length, nullptr, nullptr), ERROR_SUCCESS);
  length = 40;
  ASSERT_EQ(second->EnumKey(b, 1, name, &length, nullptr, nullptr), ERROR_SUCCESS);
  // Indices 0 and 1 have been read as k1 and k2. With k1 deleted, the list on the other connection
  // is k2 k3 k4, so index 2 now yields k4. The enumeration reads the current state rather than a
  // list saved when it started.
  ASSERT_EQ(first->DeleteKey(a, "k1"), ERROR_SUCCESS);
  length = 40;
  ASSERT_EQ(second->EnumKey(b, 2, name, &length, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "k4");
  first->CloseKey(a);
  second->CloseKey(b);
  // Both connections are closed before reopening, so what is read afterwards comes from the file.
  first.reset();
  second.reset();

  auto reopened = Open();
  ASSERT_EQ(reopened->OpenKey(HKEY_LOCAL_MACHINE, "Keys", KEY_READ, &a), ERROR_SUCCESS);
  EXPECT_EQ(Read(*reopened, a, "v"), "one");
  std::string report;
  // Runs after the last connection has closed, on the machine hive that every change went to.
  EXPECT_TRUE(nt::CheckHiveIntegrity(machine_, &report)) << report;
}

// A reader that has read a key before sees at once what another connection
// commits to it, through a handle opened before and through a new one.
TEST_P(HiveReaderTest, ReadersSeeWhatAnotherConnectionCommits) {
  using Change = std::function<void(nt::Registry&, HKEY shared, HKEY key)>;
  struct Row {
    const char* name;
    Change change;
    std::string through_handle;
    std::string through_path;
  };
  const std::string initial = "subkeys a b | values x=1 y=2 | x=1";
  // The last row deletes and remakes "Key". The held handle refers to the deleted key, so every
  // read through it gives ERROR_KEY_DELETED. A new open by path finds the new key, with only x=new
  // and no subkeys.
  const Row rows[] = {
      {.name = "a value's data changes",
       .change = [](nt::Registry& r, HKEY, HKEY key) { Write(r, key, "x", "9"); },
       .through_handle = "subkeys a b | values x=9 y=2 | x=9",
       .through_path = "subkeys a b | values x=9 y=2 | x=9"},
      {.name = "a value is added",
       .change = [](nt::Registry& r, HKEY, HKEY key) { Write(r, key, "z", "3"); },
       .through_handle = "subkeys a b | values x=1 y=2 z=3 | x=1",
       .through_path = "subkeys a b | values x=1 y=2 z=3 | x=1"},
      {.name = "a value is deleted",
       .change = [](nt::Registry& r, HKEY, HKEY key) { r.DeleteValue(key, "x"); },
       .through_handle = "subkeys a b | values y=2 | x=<missing>",
       .through_path = "subkeys a b | values y=2 | x=<missing>"},
      {.name = "a subkey is added",
       .change =
           [](nt::Registry& r, HKEY, HKEY key) {
             HKEY child = nullptr;
             r.CreateKey(key, "C", nullptr, KEY_ALL_ACCESS, &child, nullptr);
             r.CloseKey(child);
           },
       .through_handle = "subkeys a b C | values x=1 y=2 | x=1",
       .through_path = "subkeys a b C | values x=1 y=2 | x=1"},
      {.name = "a subkey is deleted",
       .change = [](nt::Registry& r, HKEY, HKEY key) { r.DeleteKey(key, "a"); },
       .through_handle = "subkeys b | values x=1 y=2 | x=1",
       .through_path = "subkeys b | values x=1 y=2 | x=1"},
      {.name = "the key is deleted and made again",
       .change =
           [](nt::Registry& r, HKEY shared, HKEY key) {
             r.DeleteKey(key, "a");
             r.DeleteKey(key, "b");
             r.DeleteKey(shared, "Key");
             HKEY again = nullptr;
             r.CreateKey(shared, "Key", nullptr, KEY_ALL_ACCESS, &again, nullptr);
             Write(r, again, "x", "new");
             r.CloseKey(again);
           },
       .through_handle = "error " + std::to_string(ERROR_KEY_DELETED),
       .through_path = "subkeys | values x=new | x=new"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto writer = Open();
    HKEY shared = nullptr, key = nullptr;
    ASSERT_EQ(
        writer->CreateKey(HKEY_LOCAL_MACHINE, row.name, nullptr, KEY_ALL_ACCESS, &shared, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(writer->CreateKey(shared, "Key", nullptr, KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    // The subkeys are made as b then a, so the "a b" in the expected pictures shows enumeration
    // returns names in sorted order, not creation order.
    for (const char* name : {"b", "a"}) {
      HKEY child = nullptr;
      writer->CreateKey(key, name, nullptr, KEY_ALL_ACCESS, &child, nullptr);
      writer->CloseKey(child);
    }
    Write(*writer, key, "x", "1");
    Write(*writer, key, "y", "2");

    auto reader = Open();
    const std::string path = std::string(row.name) + "\\Key";
    HKEY held = nullptr;
    ASSERT_EQ(reader->OpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &held), ERROR_SUCCESS);
    // The second pass reads after whatever the reader may have kept from the first, so a cache
    // that then missed the change below would show.
    for (int pass = 0; pass < 2; ++pass) {  // the second from what the first read
      ASSERT_EQ(Picture(*reader, held), initial);
      ASSERT_EQ(PictureAt(*reader, path.c_str()), initial);
    }
    // The change is committed through the writer's own connection after the reader has read the
    // key twice.
    row.change(*writer, shared, key);
    EXPECT_EQ(Picture(*reader, held), row.through_handle);
    EXPECT_EQ(PictureAt(*reader, path.c_str()), row.through_path);
    reader->CloseKey(held);
    writer->CloseKey(key);
    writer->CloseKey(shared);
  }
}

// A reader in one process while another commits: no read shows an older
// state than the read before it, and the last reads show the last commit.
// The writer adds subkey k<i> and then sets "count" to i, so a reader that
// reads the count and then lists the subkeys finds at least that many.
TEST_P(HiveReaderTest, AReaderNeverSeesAnOlderStateThanBefore) {
  constexpr int kCommits = 400;
  {
    // This connection is closed at the end of the block, before the reader opens and before the
    // fork, so the child does not inherit it.
    auto registry = Open();
    HKEY key = nullptr;
    ASSERT_EQ(
        registry->CreateKey(HKEY_LOCAL_MACHINE, "Counter", nullptr, KEY_ALL_ACCESS, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(Write(*registry, key, "count", "0"), ERROR_SUCCESS);
  }
  auto reader = Open();
  HKEY key = nullptr;
  ASSERT_EQ(reader->OpenKey(HKEY_LOCAL_MACHINE, "Counter", KEY_READ, &key), ERROR_SUCCESS);
  // Counts subkeys by enumerating until the first failure. length is reset before each call
  // because EnumKey overwrites it.
  auto subkeys = [&] {
    int count = 0;
    char name[64];
    DWORD length = sizeof name;
    while (reader->EnumKey(key, count, name, &length, nullptr, nullptr) == ERROR_SUCCESS) {
      ++count;
      length = sizeof name;
    }
    return count;
  };
  // "count" is the key's only value, so enumeration index 0 reads it. Returns -1 when there is no
  // value.
  auto listed_count = [&] {
    char name[64], data[64];
    DWORD name_length = sizeof name, data_length = sizeof data;
    if (reader->EnumValue(key, 0, name, &name_length, nullptr, reinterpret_cast<BYTE*>(data),
                          &data_length) != ERROR_SUCCESS) {
      return -1;
    }
    return std::stoi(std::string(data, data_length));
  };

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child opens its own connection. It ends with _exit and the distinct codes 2 and 3 so it
  // never runs the parent's test teardown.
  if (child == 0) {
    auto writer = Open();
    HKEY counter = nullptr;
    if (writer->OpenKey(HKEY_LOCAL_MACHINE, "Counter", KEY_ALL_ACCESS, &counter) != ERROR_SUCCESS) {
      _exit(2);
    }
    for (int i = 1; i <= kCommits; ++i) {
      HKEY added = nullptr;
      if (writer->CreateKey(counter, ("k" + std::to_string(i)).c_str(), nullptr, KEY_ALL_ACCESS,
                            &added, nullptr) != ERROR_SUCCESS ||
          Write(*writer, counter, "count", std::to_string(i)) != ERROR_SUCCESS) {
        _exit(3);
      }
      writer->CloseKey(added);
    }
    _exit(0);
  }

  int last_count = 0, last_listed = 0, last_subkeys = 0, reads = 0, violations = 0;
  int status = 0;
  for (bool writing = true; writing;) {
    // writing is decided before the reads, so after the writer exits one more full round runs, and
    // that round must see the last commit.
    writing = waitpid(child, &status, WNOHANG) == 0;  // one more round after the writer ends
    const int count = std::stoi(Read(*reader, key, "count"));
    const int listed = listed_count();
    const int keys = subkeys();
    // Each reading must never go below its last value. Within a round the readings come in the
    // order count, listed, subkeys, while the writer adds k<i> before setting count to i. If count
    // reads 5, then k1 to k5 already exist and later reads can only see more, so keys >= listed >=
    // count must hold.
    violations += count < last_count || listed < last_listed || keys < last_subkeys ||
                  listed < count || keys < listed;
    last_count = count;
    last_listed = listed;
    last_subkeys = keys;
    ++reads;
  }
  // The writer's exit code tells its own failures (2 or 3) apart from a clean run.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
  EXPECT_EQ(violations, 0) << "in " << reads << " rounds of reads";
  EXPECT_EQ(last_count, kCommits);
  EXPECT_EQ(last_listed, kCommits);
  EXPECT_EQ(last_subkeys, kCommits);
}

// Runs each HiveReaderTest once per detection. The names come from PrintTo: Auto, WalHeader,
// DataVersion, None.
INSTANTIATE_TEST_SUITE_P(Detections, HiveReaderTest,
                         testing::Values(nt::ChangeDetection::kAuto,
                                         nt::ChangeDetection::kWalHeader,
                                         nt::ChangeDetection::kDataVersion,
                                         nt::ChangeDetection::kNone),
                         [](const testing::TestParamInfo<nt::ChangeDetection>& info) {
                           return testing::PrintToString(info.param);
                         });

// A reader who may write neither the machine hive nor its directory opens it
// read-only, without the shared index it may not make there: the fallback
// without a WAL header. As root the reader is nobody; as anyone else the
// hive and its directory are made read-only for the test's own user.
TEST_F(HiveFileTest, AReaderWhoMayNotWriteTheHiveReadsItWithoutAnIndex) {
  {
    auto registry = Open();
    HKEY key = nullptr;
    ASSERT_EQ(
        registry->CreateKey(HKEY_LOCAL_MACHINE, "SYSTEM", nullptr, KEY_ALL_ACCESS, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(Write(*registry, key, "v", "seen"), ERROR_SUCCESS);
  }
  // The writing connection, once closed, must have removed its -shm index. Otherwise the reader
  // would find one already there and the test would not show that it reads without one.
  ASSERT_NE(access((machine_ + "-shm").c_str(), F_OK), 0) << "the last connection left its index";
  auto check = [&]() -> int {
    // The reader's own hive, where it may write.
    std::string own = "/tmp/layinst-reader-XXXXXX";
    if (mkdtemp(own.data()) == nullptr) return 10;
    std::string error;
    const bool made = nt::CreateHiveFile(own + "/user.db", 0600, &error) == ERROR_SUCCESS;
    auto registry = made ? nt::OpenHiveRegistry(machine_, own + "/user.db", &error) : nullptr;
    int failed = registry == nullptr ? 11 : 0;
    HKEY key = nullptr;
    // A null subkey opens the root itself. Full access to it must be denied, because this reader
    // may not write the machine hive.
    if (!failed && registry->OpenKey(HKEY_LOCAL_MACHINE, nullptr, KEY_ALL_ACCESS, &key) !=
                       ERROR_ACCESS_DENIED) {
      failed = 12;
    }
    if (!failed && registry->OpenKey(HKEY_LOCAL_MACHINE, "system", KEY_ALL_ACCESS, &key) !=
                       ERROR_ACCESS_DENIED) {
      failed = 13;
    }
    if (!failed &&
        registry->OpenKey(HKEY_LOCAL_MACHINE, "system", KEY_READ, &key) != ERROR_SUCCESS) {
      failed = 14;
    }
    if (!failed && Read(*registry, key, "v") != "seen") failed = 15;
    // The reads must not have created an index next to the hive.
    if (!failed && access((machine_ + "-shm").c_str(), F_OK) == 0) failed = 16;
    registry.reset();
    std::filesystem::remove_all(own);
    return failed;
  };
  int status;
  // As root, the directory is set to 0755 so nobody can enter it and read the hive but not write
  // there. Otherwise the hive becomes 0444 and its directory 0555 for the test's own user, and the
  // directory is set back to 0700 afterwards so TempDir can remove it.
  if (geteuid() == 0) {
    chmod(dir_.path().c_str(), 0755);
    status = testing_support::RunAsNobody(check);
  } else {
    chmod(machine_.c_str(), 0444);
    chmod(dir_.path().c_str(), 0555);
    status = testing_support::RunForked(check);
    chmod(dir_.path().c_str(), 0700);
  }
  EXPECT_EQ(status, 0) << "the reader's check that failed: 10 its directory, 11 open, "
                          "12 root with full access, 13 key with full access, "
                          "14 key for reading, 15 the value, 16 an index was made";
}

// Two processes writing into one hive at once: every write lands, none fails
// for a busy database.
TEST_F(HiveFileTest, TwoWritersAtOnceLoseNothing) {
  constexpr int kValues = 1000;
  int gate[2];
  // The pipe is a start gate. Each child blocks in read until every write end is closed, then read
  // returns 0 and both start at the same moment.
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> writers;
  for (int writer = 0; writer < 2; ++writer) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child closes its inherited write end. Otherwise its own copy would keep the pipe open
      // and read would never end.
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) < 0) _exit(2);
      std::string error;
      auto registry = nt::OpenHiveRegistry(machine_, user_, &error);
      if (registry == nullptr) _exit(3);
      int failures = 0;
      for (int i = 0; i < kValues; ++i) {
        HKEY key = nullptr;
        // Both writers create the same key "Shared" each time, so creating an existing key must
        // succeed. Value names carry the writer and the index, so no two writes collide.
        if (registry->CreateKey(HKEY_LOCAL_MACHINE, "Shared", nullptr, KEY_ALL_ACCESS, &key,
                                nullptr) != ERROR_SUCCESS ||
            Write(*registry, key, "w" + std::to_string(writer) + "-" + std::to_string(i),
                  std::to_string(i)) != ERROR_SUCCESS) {
          ++failures;
        }
        registry->CloseKey(key);
      }
      _exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(child);
  }
  close(gate[0]);
  // Closing the last write end releases both children together.
  close(gate[1]);  // both start now
  for (pid_t child : writers) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw a failure";
  }
  auto registry = Open();
  HKEY key = nullptr;
  ASSERT_EQ(registry->OpenKey(HKEY_LOCAL_MACHINE, "Shared", KEY_READ, &key), ERROR_SUCCESS);
  int found = 0;
  for (int writer = 0; writer < 2; ++writer) {
    for (int i = 0; i < kValues; ++i) {
      // Each match adds 1, so all 2 * kValues values must be found with the data that was written.
      found += Read(*registry, key, "w" + std::to_string(writer) + "-" + std::to_string(i)) ==
               std::to_string(i);
    }
  }
  EXPECT_EQ(found, 2 * kValues);
}

}  // namespace
