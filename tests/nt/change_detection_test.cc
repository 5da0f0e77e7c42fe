// How the registry learns that a hive changed: the detectors over a SQLite
// hive, and the caching store that trusts them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "nt/registry.h"
#include "nt/registry/caching_hive.h"
#include "nt/registry/change_detector.h"
#include "nt/registry/hive_file.h"
#include "nt/registry/hive_store.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Opens or creates the key and sets a REG_SZ of text.size() bytes, with no terminating NUL. It
// returns the first failing code. The key is closed only when it was opened.
LONG SetText(nt::Registry& registry, HKEY root, const char* path, const char* name,
             const std::string& text) {
  HKEY key = nullptr;
  if (LONG e = registry.CreateKey(root, path, nullptr, KEY_ALL_ACCESS, &key, nullptr)) return e;
  const LONG rc = registry.SetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                    static_cast<DWORD>(text.size()));
  registry.CloseKey(key);
  return rc;
}

// Failures come back as "error N" strings, so a comparison shows the code. A value over 64 bytes
// fails the query. The returned length is used as stored, which matches SetText writing no NUL.
std::string GetText(nt::Registry& registry, HKEY root, const char* path, const char* name) {
  HKEY key = nullptr;
  if (LONG e = registry.OpenKey(root, path, KEY_READ, &key)) return "error " + std::to_string(e);
  char data[64];
  DWORD length = sizeof data;
  const LONG rc = registry.QueryValue(key, name, nullptr, reinterpret_cast<BYTE*>(data), &length);
  registry.CloseKey(key);
  return rc == ERROR_SUCCESS ? std::string(data, length) : "error " + std::to_string(rc);
}

// A readable name and a factory that builds a detector over a connection the caller owns.
struct DetectorKind {
  const char* name;
  std::unique_ptr<nt::ChangeDetector> (*make)(sqlite3* db);
};

// Lets gtest print the detector's name instead of the raw bytes of the struct.
void PrintTo(const DetectorKind& kind, std::ostream* out) { *out << kind.name; }

// A commit of another connection must move the mark, whatever the commit: a
// detector that misses one would have every reader serve stale data. This
// fails when SQLite stops changing what a detector reads.
class ChangeDetectorTest : public testing::TestWithParam<DetectorKind> {
 protected:
  // dir_ is declared before hive_, so the temporary directory exists before its path is used here.
  // Each test gets a fresh hive file with mode 0600.
  ChangeDetectorTest() : hive_(dir_.path() + "/hive.db") {
    std::string error;
    EXPECT_EQ(nt::CreateHiveFile(hive_, 0600, &error), ERROR_SUCCESS) << error;
  }

  // On failure this records a test failure and returns null. Callers then stop at their own
  // ASSERT.
  std::unique_ptr<nt::Registry> OpenRegistry() {
    std::string error;
    auto registry = nt::OpenHiveRegistry(hive_, hive_, &error);
    EXPECT_NE(registry, nullptr) << error;
    return registry;
  }

  TempDir dir_;
  std::string hive_;
};

TEST_P(ChangeDetectorTest, ACommitOfAnotherConnectionMovesTheMark) {
  using Commit = std::function<void(const std::string& hive, nt::Registry& other)>;
  struct Row {
    const char* name;
    Commit commit;
    bool moves;
  };
  // The "nothing committed" row makes sure a detector does not report a change on every peek. Such
  // a detector would make the cache answer nothing.
  const Row rows[] = {
      {.name = "nothing committed",
       .commit = [](const std::string&, nt::Registry&) {},
       .moves = false},
      {.name = "a value set",
       .commit =
           [](const std::string&, nt::Registry& other) {
             ASSERT_EQ(SetText(other, HKEY_LOCAL_MACHINE, "k", "v", "new"), ERROR_SUCCESS);
           },
       .moves = true},
      {.name = "a value deleted",
       .commit =
           [](const std::string&, nt::Registry& other) {
             HKEY key = nullptr;
             ASSERT_EQ(other.OpenKey(HKEY_LOCAL_MACHINE, "k", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
             ASSERT_EQ(other.DeleteValue(key, "v"), ERROR_SUCCESS);
             other.CloseKey(key);
           },
       .moves = true},
      {.name = "a commit after the log was checkpointed and restarted",
       .commit =
           [](const std::string& hive, nt::Registry& other) {
             nt::HiveConnection connection;
             std::string error;
             ASSERT_EQ(nt::OpenHiveFile(hive, {}, &connection, &error), ERROR_SUCCESS);
             // wal_checkpoint(TRUNCATE) copies the log into the database and truncates the log to
             // zero bytes. The next commit therefore starts a fresh log, and the mark must still
             // differ from the one taken before.
             ASSERT_EQ(sqlite3_exec(connection.db.get(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             ASSERT_EQ(SetText(other, HKEY_LOCAL_MACHINE, "k", "v", "new"), ERROR_SUCCESS);
           },
       .moves = true},
      {.name = "a commit of another process",
       .commit =
           [](const std::string& hive, nt::Registry&) {
             // The commit comes from a forked process with its own connection. The exit status
             // carries whether its write succeeded.
             const pid_t child = fork();
             ASSERT_GE(child, 0);
             if (child == 0) {
               std::string error;
               auto registry = nt::OpenHiveRegistry(hive, hive, &error);
               _exit(registry != nullptr && SetText(*registry, HKEY_CURRENT_USER, "k", "v",
                                                    "theirs") == ERROR_SUCCESS
                         ? 0
                         : 1);
             }
             int status = 0;
             waitpid(child, &status, 0);
             ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
           },
       .moves = true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto other = OpenRegistry();
    // The value is written before the reader opens, so every row starts with k\v present. The
    // deletion row depends on this.
    ASSERT_EQ(SetText(*other, HKEY_LOCAL_MACHINE, "k", "v", "old"), ERROR_SUCCESS);
    nt::HiveConnection reader;
    std::string error;
    ASSERT_EQ(nt::OpenHiveFile(hive_, {}, &reader, &error), ERROR_SUCCESS) << error;
    // The detector watches the reader's connection, not the one that commits.
    auto detector = GetParam().make(reader.db.get());
    ASSERT_NE(detector, nullptr);
    nt::ChangeMark before, after;
    ASSERT_TRUE(detector->Peek(&before));
    row.commit(hive_, *other);
    ASSERT_TRUE(detector->Peek(&after));
    // The mark taken before the commit must differ from the one after exactly when the row expects
    // a change.
    EXPECT_EQ(before != after, row.moves);
  }
}

INSTANTIATE_TEST_SUITE_P(Detectors, ChangeDetectorTest,
                         testing::Values(DetectorKind{"WalHeader", nt::MakeWalHeaderDetector},
                                         DetectorKind{"DataVersion", nt::MakeDataVersionDetector}),
                         [](const testing::TestParamInfo<DetectorKind>& info) {
                           return std::string(info.param.name);
                         });

// A detector the test moves by hand.
class HandDetector : public nt::ChangeDetector {
 public:
  bool Peek(nt::ChangeMark* mark) override {
    // Counts every peek. On the peek numbered move_at_peek_, it bumps the mark before reporting
    // it. This simulates a commit landing in the middle of a call.
    if (++peeks_ == move_at_peek_) mark_[0] += 1;
    *mark = mark_;
    return peekable_;
  }
  // Ignores the mark it is given and reports the current one. settles_ decides whether that
  // succeeds.
  bool Settle(const nt::ChangeMark*, nt::ChangeMark* mark) override {
    *mark = mark_;
    return settles_;
  }

  nt::ChangeMark mark_{};
  bool peekable_ = true;
  bool settles_ = true;
  int peeks_ = 0;
  int move_at_peek_ = 0;  // the peek that finds the mark moved; 0 for none
};

// The caching store over a memory hive that the test also changes directly,
// as another connection would change a database.
struct CachedMemoryHive {
  // Raw pointers to the store and detector are taken before ownership moves into the caching hive.
  // They stay valid as long as registry lives.
  CachedMemoryHive() {
    auto below = nt::MakeMemoryHive(true);
    this->below = below.get();
    auto hand = std::make_unique<HandDetector>();
    detector = hand.get();
    registry = nt::MakeHiveRegistry(nt::MakeCachingHive(std::move(below), std::move(hand)),
                                    nt::MakeMemoryHive(true));
  }

  // Runs `change` on the subkey `key` of the root below the cache, made when
  // missing.
  void Below(const char* key, const std::function<LONG(nt::KeyId)>& change) {
    // Looks up the subkey by its folded name and adds it when missing. Any other failure is
    // returned without running change. The whole run must succeed.
    ASSERT_EQ(below->Run(true,
                         [&]() -> LONG {
                           nt::KeyRecord record;
                           LONG rc = below->FindSubkey(below->Root(), nt::FoldName(key), &record);
                           if (rc == ERROR_FILE_NOT_FOUND) {
                             rc = below->AddSubkey(below->Root(), key, "", &record.id);
                           }
                           return rc != ERROR_SUCCESS ? rc : change(record.id);
                         }),
              ERROR_SUCCESS);
  }

  void SetBelow(const char* key, const char* name, const std::string& text) {
    Below(key, [&](nt::KeyId id) { return below->PutValue(id, name, REG_SZ, text); });
  }

  std::string Get(const char* key, const char* name) {
    return GetText(*registry, HKEY_LOCAL_MACHINE, key, name);
  }

  nt::HiveStore* below;
  HandDetector* detector;
  std::unique_ptr<nt::Registry> registry;
};

TEST(CachingHiveTest, TheCacheAnswersOnlyWhileTheMarkStands) {
  using Step = std::function<void(CachedMemoryHive&)>;
  struct Row {
    const char* name;
    // Changes made through Below bypass the detector, so the mark moves only when a row moves it.
    Step between;  // after the reads that fill the cache and the change below
    std::string a;
    std::string b;
  };
  const Row rows[] = {
      {.name = "the mark stands: what was read is answered again",
       .between = [](CachedMemoryHive&) {},
       .a = "old",
       .b = "new"},  // b was never read, so it comes from below
      {.name = "the mark moved",
       .between = [](CachedMemoryHive& hive) { hive.detector->mark_[0] += 1; },
       .a = "new",
       .b = "new"},
      {.name = "a commit under way when the call began",
       .between =
           [](CachedMemoryHive& hive) {
             hive.detector->mark_[0] += 1;
             hive.detector->peekable_ = false;
           },
       .a = "new",
       .b = "new"},
      {.name = "the content below cannot be named",
       .between =
           [](CachedMemoryHive& hive) {
             hive.detector->mark_[0] += 1;
             hive.detector->settles_ = false;
           },
       .a = "new",
       .b = "new"},
      {.name = "a write of ours, though the mark stands",
       .between =
           [](CachedMemoryHive& hive) {
             // The write goes through the caching registry itself to an unrelated key. It must
             // drop cached answers even though the mark stands.
             ASSERT_EQ(SetText(*hive.registry, HKEY_LOCAL_MACHINE, "c", "v", "ours"),
                       ERROR_SUCCESS);
           },
       .a = "new",
       .b = "new"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CachedMemoryHive hive;
    hive.SetBelow("a", "v", "old");
    hive.SetBelow("b", "v", "old");
    ASSERT_EQ(hive.Get("a", "v"), "old");
    // The first read fills the cache for "a". "b" is never read, so nothing of it is cached.
    ASSERT_EQ(hive.Get("a", "v"), "old");  // now from the cache
    hive.SetBelow("a", "v", "new");
    hive.SetBelow("b", "v", "new");
    row.between(hive);
    // With the mark standing, "a" comes back "old" from the cache. Each other row must force the
    // call below, where it sees "new".
    EXPECT_EQ(hive.Get("a", "v"), row.a);
    EXPECT_EQ(hive.Get("b", "v"), row.b);
  }
}

// A call the cache cannot answer runs again whole below, so a change that
// came between its start and the miss cannot split it: here the key "a" it
// began to walk was made anew with the subkey it looks for.
TEST(CachingHiveTest, ACallThatMissesRunsAgainWhole) {
  CachedMemoryHive hive;
  hive.SetBelow("a", "v", "old");
  ASSERT_EQ(hive.Get("a", "v"), "old");
  // "a" is removed and then made anew by the next call, because FindSubkey no longer finds it. The
  // new "a" holds subkey x with value "new".
  hive.Below("a", [&](nt::KeyId id) { return hive.below->RemoveKey(id); });
  hive.Below("a", [&](nt::KeyId id) {
    nt::KeyId x = 0;
    if (LONG e = hive.below->AddSubkey(id, "x", "", &x)) return e;
    return hive.below->PutValue(x, "v", REG_SZ, "new");
  });
  // The mark moves on the second peek from here. The cache then knows "a" but misses "a\x", and
  // the retry below must see only the new tree.
  hive.detector->move_at_peek_ = hive.detector->peeks_ + 2;  // just after the miss
  EXPECT_EQ(hive.Get("a\\x", "v"), "new");
}

// An enumeration answered from the cache keeps to the content the mark names,
// and starts over on the new content once the mark moves.
TEST(CachingHiveTest, AnEnumerationFollowsTheMark) {
  CachedMemoryHive hive;
  hive.SetBelow("a", "v", "1");
  hive.SetBelow("c", "v", "1");
  nt::Registry& registry = *hive.registry;
  HKEY root = nullptr;
  ASSERT_EQ(registry.OpenKey(HKEY_LOCAL_MACHINE, nullptr, KEY_READ, &root), ERROR_SUCCESS);
  char name[16];
  // EnumKey overwrites length with the name's length, so it is reset before each call.
  DWORD length = sizeof name;
  ASSERT_EQ(registry.EnumKey(root, 0, name, &length, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "a");
  hive.SetBelow("b", "v", "1");
  length = sizeof name;
  ASSERT_EQ(registry.EnumKey(root, 1, name, &length, nullptr, nullptr), ERROR_SUCCESS);
  // "b" was added below without moving the mark, so index 1 still names "c" from the content {a,
  // c}.
  EXPECT_STREQ(name, "c");
  hive.detector->mark_[0] += 1;
  length = sizeof name;
  ASSERT_EQ(registry.EnumKey(root, 1, name, &length, nullptr, nullptr), ERROR_SUCCESS);
  // Once the mark moves, the enumeration restarts on {a, b, c}, where index 1 is "b".
  EXPECT_STREQ(name, "b");
  registry.CloseKey(root);
}

}  // namespace
