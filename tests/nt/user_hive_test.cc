// Each user's hive is that user's alone: where it lives, how a station of the
// earlier layout is moved over, and what another user can and cannot do.
#include "nt/user_hive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "nt/host_services.h"
#include "nt/keyboard/session_store.h"
#include "nt/provision.h"
#include "nt/registry.h"
#include "nt/registry/hive_file.h"
#include "nt/station.h"
#include "tests/support/forked.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Each test builds a station under its own temporary directory. The helpers provision users, put a
// hive back into the earlier layout, and read or write one marker value, v of HKCU\Moved, to show
// which copy of a hive survived.
class UserHiveTest : public testing::Test {
 protected:
  // paths_ is built from dir_, which is declared first and so already exists.
  UserHiveTest() : paths_{dir_.path() + "/station"} {}

  LONG Provision(const std::string& user) {
    // Cleared first, so a failed assertion prints only this call's error.
    last_error_.clear();
    return nt::ProvisionStation(paths_, user, {}, &last_error_);
  }

  std::string Legacy(const std::string& user) const {
    // The earlier layout kept each hive as NAME.db directly in the users directory. The current
    // layout uses a directory per user that holds hive.db.
    return paths_.UsersDirectory() + "/" + user + ".db";
  }

  // Puts the user's hive where the earlier layout kept it.
  void MakeLegacy(const std::string& user) {
    // Renames before removing, because rmdir succeeds only on an empty directory. Afterwards the
    // user has no hive in the current layout.
    ASSERT_EQ(rename(paths_.UserHive(user).c_str(), Legacy(user).c_str()), 0);
    ASSERT_EQ(rmdir(paths_.UserDirectory(user).c_str()), 0);
  }

  // Value "v" of HKCU\Moved in the user's hive, or the error of reading it.
  std::string Moved(const std::string& user) {
    std::string error;
    // Opens the machine hive and this user's hive directly. On failure the open's error text
    // becomes the result, so a comparison shows it.
    auto registry = nt::OpenHiveRegistry(paths_.MachineHive(), paths_.UserHive(user), &error);
    if (registry == nullptr) return error;
    HKEY key = nullptr;
    if (LONG e = registry->OpenKey(HKEY_CURRENT_USER, "Moved", KEY_READ, &key)) {
      return "error " + std::to_string(e);
    }
    char data[64];
    DWORD length = sizeof data;
    // length goes in as the buffer size and comes back as the byte count. SetMoved stores no
    // terminator, so std::string(data, length) gives back exactly the text written.
    const LONG rc = registry->QueryValue(key, "v", nullptr, reinterpret_cast<BYTE*>(data), &length);
    registry->CloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(data, length) : "error " + std::to_string(rc);
  }

  void SetMoved(const std::string& user, const std::string& text) {
    std::string error;
    auto registry = nt::OpenHiveRegistry(paths_.MachineHive(), paths_.UserHive(user), &error);
    ASSERT_NE(registry, nullptr) << error;
    HKEY key = nullptr;
    ASSERT_EQ(
        registry->CreateKey(HKEY_CURRENT_USER, "Moved", nullptr, KEY_ALL_ACCESS, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(registry->SetValue(key, "v", REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                 static_cast<DWORD>(text.size())),
              ERROR_SUCCESS);
    registry->CloseKey(key);
  }

  // Names in `directory`, hidden ones included.
  static std::set<std::string> Entries(const std::string& directory) {
    std::set<std::string> names;
    std::error_code ec;
    // The error_code overload does not throw for a missing directory; the iteration then yields
    // nothing and the set comes back empty.
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir_;
  nt::StationPaths paths_;
  std::string last_error_;
};

// Writes `text` to value v of HKCU\Moved of the hive file at `legacy` in a
// process that dies before it closes the hive, so the change stays in the
// write-ahead log beside it.
void CrashAfterWriting(const std::string& legacy, const std::string& text) {
  const int status = testing_support::RunForked([&] {
    sqlite3* db = nullptr;
    if (sqlite3_open(legacy.c_str(), &db) != SQLITE_OK) return 1;
    // wal_autocheckpoint = 0 stops SQLite from copying the log into the database file on its own,
    // so the update lives only in the -wal file. The UPDATE changes the data of the rows whose
    // fold is 'V'.
    const std::string sql = "PRAGMA wal_autocheckpoint = 0; UPDATE vals SET data = CAST('" + text +
                            "' AS BLOB) WHERE fold = 'V';";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
    // _exit skips sqlite3_close, which would otherwise checkpoint the log and remove it.
    _exit(0);  // without closing
  });
  ASSERT_EQ(status, 0);
  // Without the -wal file the row would not exercise a log left by a crash.
  ASSERT_EQ(access((legacy + "-wal").c_str(), F_OK), 0);
}

TEST_F(UserHiveTest, AHiveOfTheEarlierLayoutIsMovedOnFirstUse) {
  using Setup = std::function<void()>;
  // setup runs after alice's hive, holding "before", has been put in the earlier layout. `moved`
  // is the value the next provisioning must leave visible.
  struct Row {
    const char* name;
    Setup setup;  // after alice's hive, holding "before", went to the earlier layout
    std::string moved;
  };
  const Row rows[] = {
      {.name = "the hive alone", .setup = [] {}, .moved = "before"},
      {.name = "with a log a crash left",
       .setup = [this] { CrashAfterWriting(Legacy("alice"), "in the log"); },
       .moved = "in the log"},
      {.name = "moved before, and the old file left by a crash",
       .setup =
           [this] {
             // This provisioning moves the hive, "after" is then written to the moved copy, and a
             // stale alice.db reappears at the old path. The moved hive must win, and the stale
             // file must go.
             ASSERT_EQ(Provision("alice"), ERROR_SUCCESS) << last_error_;
             SetMoved("alice", "after");
             dir_.Write("station/registry/users/alice.db", "the old file");
           },
       .moved = "after"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with no station at all.
    fs::remove_all(paths_.root);
    ASSERT_EQ(Provision("alice"), ERROR_SUCCESS) << last_error_;
    SetMoved("alice", "before");
    MakeLegacy("alice");
    row.setup();

    // The first use after the layout change; this provisioning performs the move.
    ASSERT_EQ(Provision("alice"), ERROR_SUCCESS) << last_error_;
    EXPECT_EQ(Moved("alice"), row.moved);
    // Only alice's directory is left in the users directory: no alice.db and no side file beside
    // it.
    EXPECT_EQ(Entries(paths_.UsersDirectory()), std::set<std::string>{"alice"});
    // Only hive.db is inside; in row two the log's change still reached it.
    EXPECT_EQ(Entries(paths_.UserDirectory("alice")), std::set<std::string>{"hive.db"});
    struct stat st;
    ASSERT_EQ(stat(paths_.UserDirectory("alice").c_str(), &st), 0);
    // The user's directory must allow its owner only.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The moved hive is of the current schema: it holds a keyboard session.
    nt::kbd::SqliteSessionStore session(paths_.UserHive("alice"));
    nt::kbd::KeyboardSession read;
    bool stored = true;
    // Read succeeds only if the hive has the keyboard session schema, so the moved hive was
    // brought to the current schema and not just renamed.
    EXPECT_EQ(session.Read(&read, &stored), ERROR_SUCCESS);
    std::string report;
    EXPECT_TRUE(nt::CheckHiveIntegrity(paths_.UserHive("alice"), &report)) << report;
  }
}

TEST_F(UserHiveTest, ProcessesMovingAHiveAtOnceKeepIt) {
  // Repeated rounds give the racing processes different interleavings.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(paths_.root);
    ASSERT_EQ(Provision("alice"), ERROR_SUCCESS) << last_error_;
    SetMoved("alice", "kept");
    MakeLegacy("alice");
    // The newest value is only in the log, so any mover that dropped the log would show in Moved.
    CrashAfterWriting(Legacy("alice"), "kept in the log");
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
      // Four children provision the same user at once. Each must succeed whether it made the move
      // or found it already done.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::string error;
        // _exit keeps the forked copy from running the test framework's exit handlers and static
        // destructors.
        _exit(nt::ProvisionStation(paths_, "alice", {}, &error) == ERROR_SUCCESS ? 0 : 1);
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The log's value, not "kept", proves the move carried the log's contents along.
    EXPECT_EQ(Moved("alice"), "kept in the log");
    EXPECT_EQ(Entries(paths_.UsersDirectory()), std::set<std::string>{"alice"});
    EXPECT_EQ(Entries(paths_.UserDirectory("alice")), std::set<std::string>{"hive.db"});
  }
}

// What makes a hive not its owner's, each refused before SQLite opens it:
// the station's programs then stop with the reason.
TEST_F(UserHiveTest, AHiveThatIsNotItsOwnersIsRefused) {
  // Each row rebuilds the station, breaks one ownership or permission rule, and expects
  // HostServices::Open to fail with exactly the row's message.
  const std::string user = nt::CurrentUserName();
  const std::string hive = paths_.UserHive(user);
  const std::string machine = paths_.MachineHive();
  const uid_t nobody = testing_support::NobodyUid();
  // Makes an empty file and gives it to nobody; a group of -1 leaves the file's group unchanged.
  auto foreign_file = [nobody](const std::string& path) {
    ASSERT_EQ(close(open(path.c_str(), O_WRONLY | O_CREAT, 0644)), 0);
    ASSERT_EQ(chown(path.c_str(), nobody, static_cast<gid_t>(-1)), 0);
  };
  struct Row {
    const char* name;
    bool needs_root;  // to make a file another user's
    std::function<void()> tamper;
    std::string error;
  };
  const Row rows[] = {
      {.name = "the user's hive is a link",
       .needs_root = false,
       .tamper =
           [&] {
             // The link target is relative, so it resolves to the real hive in the same directory.
             // The refusal is for being a link at all, not for where it points.
             ASSERT_EQ(rename(hive.c_str(), (hive + ".real").c_str()), 0);
             ASSERT_EQ(symlink("hive.db.real", hive.c_str()), 0);
           },
       .error = hive + " is not a regular file"},
      {.name = "the user's directory may be written by others",
       .needs_root = false,
       .tamper = [&] { ASSERT_EQ(chmod(paths_.UserDirectory(user).c_str(), 0777), 0); },
       .error = paths_.UserDirectory(user) + " may be written by other users"},
      {.name = "the registry directory may be written by its group",
       .needs_root = false,
       .tamper = [&] { ASSERT_EQ(chmod(paths_.RegistryDirectory().c_str(), 0775), 0); },
       .error = "cannot open hive " + machine + ": " + paths_.RegistryDirectory() +
                " may be written by other users"},
      {.name = "the station's root may be written by anyone",
       .needs_root = false,
       .tamper = [&] { ASSERT_EQ(chmod(paths_.root.c_str(), 0777), 0); },
       .error = "cannot open hive " + machine + ": the directory above " +
                paths_.RegistryDirectory() + " may be written by other users"},
      {.name = "the user's hive belongs to another user",
       .needs_root = true,
       .tamper = [&] { ASSERT_EQ(chown(hive.c_str(), nobody, static_cast<gid_t>(-1)), 0); },
       .error = hive + " belongs to another user"},
      {.name = "a log of another user beside the user's hive",
       .needs_root = true,
       .tamper = [&] { foreign_file(hive + "-wal"); },
       .error = "cannot open hive " + hive + ": " + hive + "-wal belongs to another user"},
      {.name = "an index of another user beside the machine hive",
       .needs_root = true,
       .tamper = [&] { foreign_file(machine + "-shm"); },
       .error = "cannot open hive " + machine + ": " + machine + "-shm belongs to another user"},
      {.name = "the user's directory belongs to another user",
       .needs_root = true,
       .tamper =
           [&] {
             ASSERT_EQ(chown(paths_.UserDirectory(user).c_str(), nobody, static_cast<gid_t>(-1)),
                       0);
           },
       .error = paths_.UserDirectory(user) + " belongs to another user"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Making a file another user's needs root, so those rows are skipped without it.
    if (row.needs_root && geteuid() != 0) continue;
    fs::remove_all(paths_.root);
    ASSERT_EQ(Provision(user), ERROR_SUCCESS) << last_error_;
    row.tamper();
    std::string error;
    // Open must fail and return null with the row's reason.
    EXPECT_EQ(nt::HostServices::Open(paths_, {}, &error), nullptr);
    EXPECT_EQ(error, row.error);
    chmod(paths_.root.c_str(), 0755);  // so that the next round can remove it
  }
}

// Another user, in a station that root made, against root's hives: what the
// directories forbid, and what root refuses of what they allow.
TEST_F(UserHiveTest, AnotherUserCannotReachRootsHives) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Lets nobody traverse the temporary directory at all, so each refusal below comes from the
  // station's own directories.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const std::string root_user = nt::CurrentUserName();
  ASSERT_EQ(Provision(root_user), ERROR_SUCCESS) << last_error_;
  ASSERT_EQ(Provision("dave"), ERROR_SUCCESS) << last_error_;
  MakeLegacy("dave");  // dave has not used the station since it moved hives

  // O_EXCL makes this true only for a file the caller newly created, never for one already there.
  auto creates = [](const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) close(fd);
    return fd >= 0;
  };
  struct Attempt {
    const char* name;
    std::function<bool()> gets_through;
  };
  const std::string root_hive = paths_.UserHive(root_user);
  // Every attempt runs as nobody and must fail: a side file beside a hive, a file renamed over a
  // hive, or root's directory renamed away.
  const std::vector<Attempt> forbidden = {
      {"a log beside root's hive", [&] { return creates(root_hive + "-wal"); }},
      {"an index beside root's hive", [&] { return creates(root_hive + "-shm"); }},
      {"root's hive replaced",
       [&] {
         // The replacement is made in /tmp, so that what is tested is the rename over root's hive.
         return creates("/tmp/layinst-x") && rename("/tmp/layinst-x", root_hive.c_str()) == 0;
       }},
      {"a log beside the machine hive", [&] { return creates(paths_.MachineHive() + "-wal"); }},
      {"the machine hive replaced",
       [&] {
         return creates("/tmp/layinst-y") &&
                rename("/tmp/layinst-y", paths_.MachineHive().c_str()) == 0;
       }},
      {"root's directory removed",
       [&] {
         return rename(paths_.UserDirectory(root_user).c_str(),
                       (paths_.UsersDirectory() + "/x").c_str()) == 0;
       }},
  };
  // Cleared before the attempts, because a leftover file would make the O_EXCL create fail and the
  // attempt look refused. Cleared again afterwards so the files do not linger.
  unlink("/tmp/layinst-x");
  unlink("/tmp/layinst-y");
  for (size_t i = 0; i < forbidden.size(); ++i) {
    SCOPED_TRACE(forbidden[i].name);
    // RunAsNobody returns the child's result; 0 means the attempt was refused.
    EXPECT_EQ(testing_support::RunAsNobody([&] { return forbidden[i].gets_through() ? 1 : 0; }), 0);
  }
  unlink("/tmp/layinst-x");
  unlink("/tmp/layinst-y");

  // What the shared users directory lets anyone do: use the station with a
  // hive of their own, make a directory for a user who has not come yet, put
  // a file beside a hive of the earlier layout.
  ASSERT_EQ(testing_support::RunAsNobody([&] {
              std::string error;
              {
                // Opened as nobody, which gives nobody a hive of its own (its owner is checked
                // below). The services are closed at the inner brace before the directory steps.
                auto host = nt::HostServices::Open(paths_, {}, &error);
                if (host == nullptr) return 1;
                HKEY key = nullptr;
                // nobody may write its own HKEY_CURRENT_USER but must get ERROR_ACCESS_DENIED for
                // full access to HKEY_LOCAL_MACHINE. Any other outcome returns 5.
                if (RegOpenKeyExA(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", 0, KEY_ALL_ACCESS,
                                  &key) != ERROR_SUCCESS ||
                    RegCloseKey(key) != ERROR_SUCCESS ||
                    RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, &key) !=
                        ERROR_ACCESS_DENIED) {
                  return 5;
                }
              }
              // The shared users directory lets nobody make carol's directory and hive before
              // carol has come.
              if (mkdir(paths_.UserDirectory("carol").c_str(), 0700) != 0) return 2;
              if (nt::CreateHiveFile(paths_.UserHive("carol"), 0600, &error) != ERROR_SUCCESS) {
                return 3;
              }
              // Anyone may create a -wal beside dave's legacy hive; root must refuse it later.
              return creates(Legacy("dave") + "-wal") ? 0 : 4;
            }),
            0);
  struct stat st;
  ASSERT_EQ(stat(paths_.UserHive("nobody").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, testing_support::NobodyUid());

  std::string error;
  // Root refuses carol's directory because of its owner, so the hive nobody made there is never
  // used as carol's.
  EXPECT_EQ(nt::EnsureUserHive(paths_, "carol", &error), ERROR_ACCESS_DENIED);
  EXPECT_EQ(error, paths_.UserDirectory("carol") + " belongs to another user");
  // The foreign log stops dave's move, so no new hive appears and the legacy file stays where it
  // was.
  EXPECT_EQ(nt::EnsureUserHive(paths_, "dave", &error), ERROR_ACCESS_DENIED);
  EXPECT_EQ(error, Legacy("dave") + "-wal belongs to another user");
  EXPECT_EQ(access(paths_.UserHive("dave").c_str(), F_OK), -1) << "the hive was moved";
  EXPECT_EQ(access(Legacy("dave").c_str(), F_OK), 0) << "the old hive was lost";
  // Root's own hives open as they were.
  EXPECT_NE(nt::OpenHiveRegistry(paths_.MachineHive(), root_hive, &error), nullptr) << error;
}

}  // namespace
