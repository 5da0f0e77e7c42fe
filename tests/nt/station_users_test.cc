// The users of a station: each user's hive found, changed in one transaction,
// and another user's changed by a process that runs as that user.
#include "nt/station_users.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "nt/keyboard/session_store.h"
#include "nt/provision.h"
#include "nt/reg_key.h"
#include "nt/registry.h"
#include "nt/registry/hive_file.h"
#include "nt/station.h"
#include "nt/system.h"
#include "nt/user_hive.h"
#include "tests/support/forked.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// SetPreload opens this key without creating it, so writes succeed only in hives where
// provisioning already made the key.
constexpr char kPreload[] = "Keyboard Layout\\Preload";

// Sets Preload value `name` of the current user's hive.
DWORD SetPreload(const std::string& name, const std::string& data) {
  HKEY key = nullptr;
  LONG e = RegOpenKeyExA(HKEY_CURRENT_USER, kPreload, 0, KEY_ALL_ACCESS, &key);
  // A value is written only if the key opened. The LONG error is returned as a DWORD so that work
  // passed to Run can hand it straight back as its result.
  if (e == ERROR_SUCCESS) {
    e = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
    RegCloseKey(key);
  }
  return static_cast<DWORD>(e);
}

// Preload value `name` of the current user's hive, or "none".
std::string Preload(const std::string& name) {
  nt::RegKey key;
  std::string data;
  // Both calls return nonzero on failure, so a missing key and a missing value both give "none".
  // The || skips QueryString when the open failed.
  if (nt::RegKey::Open(nt::CurrentRegistry(), HKEY_CURRENT_USER, kPreload, KEY_READ, &key) ||
      key.QueryString(name, &data)) {
    return "none";
  }
  return data;
}

class StationUsersTest : public testing::Test {
 protected:
  // paths_ is built from dir_ and users_ from paths_. This relies on members being constructed in
  // declaration order: dir_, paths_, users_.
  StationUsersTest() : paths_{dir_.path() + "/station"}, users_(paths_) {
    chmod(dir_.path().c_str(), 0755);  // for another user's process to reach the station
    std::string error;
    // Every test starts with two hives: ana's from provisioning and bo's from EnsureUserHive. A
    // failure here is reported but does not stop the test.
    EXPECT_EQ(nt::ProvisionStation(paths_, "ana", {.us_library = US_LIBRARY}, &error), 0) << error;
    EXPECT_EQ(nt::EnsureUserHive(paths_, "bo", &error), 0) << error;
  }

  // Preload value `name` of `user`'s hive, read through the service.
  std::string PreloadOf(const std::string& user, const std::string& name) {
    std::string reply, error;
    // The read runs as `user`'s work, so HKEY_CURRENT_USER inside the lambda is that user's hive
    // and not the caller's.
    const DWORD result = users_.Run(
        user,
        [&](std::string* out) {
          *out = Preload(name);
          return static_cast<DWORD>(ERROR_SUCCESS);
        },
        &reply, &error);
    // A failure becomes the returned text, e.g. result 5 with error "x" gives "error 5: x", so a
    // mismatch shows the reason.
    return result == ERROR_SUCCESS ? reply : "error " + std::to_string(result) + ": " + error;
  }

  TempDir dir_;
  nt::StationPaths paths_;
  nt::HostStationUsers users_;
};

TEST_F(StationUsersTest, ListsTheUsersWithAHive) {
  std::string error;
  // cy has only a NAME.db file directly in the users directory and must still be listed. dee's
  // directory without a hive and the stray notes.txt must not be.
  ASSERT_EQ(nt::CreateHiveFile(paths_.UsersDirectory() + "/cy.db", 0600, &error), 0) << error;
  ASSERT_EQ(mkdir(paths_.UserDirectory("dee").c_str(), 0700), 0);  // no hive in it
  dir_.Write("station/registry/users/notes.txt", "");
  std::vector<std::string> users;
  ASSERT_EQ(users_.List(&users, &error), ERROR_SUCCESS) << error;
  // The expected list is exactly these three names in this order, so List's order is part of what
  // is checked.
  EXPECT_EQ(users, (std::vector<std::string>{"ana", "bo", "cy"}));
}

TEST_F(StationUsersTest, WorkChangesOneUsersHiveWholeOrNotAtAll) {
  // Each row makes the same two writes. Only the result the work returns differs, and that result
  // alone decides whether the writes stay.
  struct Row {
    const char* name;
    DWORD result;  // of the work, after writing two values
    std::string second;
  } rows[] = {
      {"work that fails leaves none of its changes", ERROR_CANTWRITE, "none"},
      {"work that succeeds keeps them", ERROR_SUCCESS, "0000041d"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string reply, error;
    const DWORD result = users_.Run(
        "bo",
        [&](std::string* out) {
          // A failing write returns its registry error as the work's result.
          if (DWORD e = SetPreload("1", "00000418")) return e;
          if (DWORD e = SetPreload("2", "0000041d")) return e;
          *out = "written";
          // Both writes have succeeded by this point, so ERROR_CANTWRITE shows the rollback
          // follows the work's result and not a failed write.
          return row.result;
        },
        &reply, &error);
    EXPECT_EQ(result, row.result) << error;
    // Read in a separate Run, so it sees only what the previous Run kept.
    EXPECT_EQ(PreloadOf("bo", "2"), row.second);
    if (row.result == ERROR_SUCCESS) {
      EXPECT_EQ(reply, "written");
    }
  }
  // Value "1" is present only because the second row wrote it again; the first row's copy was
  // discarded.
  EXPECT_EQ(PreloadOf("bo", "1"), "00000418");
  // ana's values must be exactly as provisioning left them: "1" set and "2" absent.
  EXPECT_EQ(PreloadOf("ana", "1"), "00000409") << "another user's hive changed";
  EXPECT_EQ(PreloadOf("ana", "2"), "none");
}

TEST_F(StationUsersTest, UnloadingFallsBackOnALayoutThatLoads) {
  // Each row seeds the user's keyboard session when `before` is set, unloads layout 00010418 with
  // the row's fallback, and compares the stored session. In row one, {00000409, 00010418} with
  // 00010418 active becomes {00000409} with the fallback 00000409 active. In row two, the fallback
  // 00000401 is not taken and the remaining 0000041d becomes active.
  struct Row {
    const char* name;
    const char* user;
    std::optional<nt::kbd::KeyboardSession> before;  // none: the user never had one
    const char* fallback;
    nt::kbd::KeyboardSession after;
  } rows[] = {
      {"the active layout: the fallback",
       "ana",
       nt::kbd::KeyboardSession{{"00000409", "00010418"}, "00010418"},
       "00000409",
       {{"00000409"}, "00000409"}},
      {"a fallback that does not load is not taken",
       "ana",
       nt::kbd::KeyboardSession{{"0000041d", "00010418"}, "00010418"},
       "00000401",
       {{"0000041d"}, "0000041d"}},
      {"a user who never used the keyboard gets no session", "bo", std::nullopt, "00000409", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The store opens the user's hive file directly, outside Run, both to seed and to read the
    // session.
    nt::kbd::SqliteSessionStore store(paths_.UserHive(row.user));
    if (row.before) {
      // The lambda ignores the bool and replaces whatever session was stored.
      ASSERT_EQ(store.Update([&](nt::kbd::KeyboardSession& session, bool) {
        session = *row.before;
        return static_cast<DWORD>(ERROR_SUCCESS);
      }),
                ERROR_SUCCESS);
    }
    std::string error;
    EXPECT_EQ(users_.Unload(row.user, "00010418", row.fallback, &error), ERROR_SUCCESS) << error;
    nt::kbd::KeyboardSession after;
    bool stored = false;
    ASSERT_EQ(store.Read(&after, &stored), ERROR_SUCCESS);
    // For bo, Unload must not create a session, so `stored` stays false and `after` keeps its
    // default.
    EXPECT_EQ(stored, row.before.has_value());
    EXPECT_EQ(after, row.after);
  }
}

TEST_F(StationUsersTest, AnotherUsersHiveIsChangedAsThatUser) {
  // Running work as another user needs root, so without it the uid check below cannot be made.
  if (geteuid() != 0) GTEST_SKIP() << "only root may change another user's hive";
  // The hive is made by nobody's own process, so it belongs to nobody from the start.
  ASSERT_EQ(testing_support::RunAsNobody([&] {
              std::string error;
              return nt::EnsureUserHive(paths_, "nobody", &error) == ERROR_SUCCESS ? 0 : 1;
            }),
            0);
  std::string reply, error;
  EXPECT_EQ(users_.Run(
                "nobody",
                [](std::string* out) {
                  *out = std::to_string(geteuid());
                  return SetPreload("2", "00000418");
                },
                &reply, &error),
            ERROR_SUCCESS)
      << error;
  // geteuid() inside the work reports the uid the work actually ran under.
  EXPECT_EQ(reply, std::to_string(testing_support::NobodyUid())) << "the work ran as nobody";
  EXPECT_EQ(PreloadOf("nobody", "2"), "00000418");
  // Whatever SQLite made beside the hive is still nobody's, or nobody could
  // no longer open it.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st;
    // Side files SQLite did not leave are skipped; each file that does exist must be nobody's.
    if (stat((paths_.UserHive("nobody") + suffix).c_str(), &st) == 0) {
      EXPECT_EQ(st.st_uid, testing_support::NobodyUid()) << suffix;
    }
  }

  // Work whose process dies changes nothing.
  EXPECT_EQ(users_.Run(
                "nobody",
                [](std::string*) -> DWORD {
                  // The write is made, and then the process aborts before giving a result, so the
                  // change is never kept.
                  SetPreload("2", "0000041d");
                  std::abort();
                },
                &reply, &error),
            static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
  EXPECT_EQ(error, "the process for user nobody ended without an answer");
  // Still the value from the earlier successful Run.
  EXPECT_EQ(PreloadOf("nobody", "2"), "00000418");

  // A user who is not root may not change another's hive.
  EXPECT_EQ(
      testing_support::RunAsNobody([&] {
        // A fresh HostStationUsers is built inside nobody's process. Its refusal code for ana
        // becomes the child's exit status, which is compared with ERROR_ACCESS_DENIED.
        nt::HostStationUsers users(paths_);
        std::string reply, error;
        return static_cast<int>(users.Run(
            "ana", [](std::string*) { return static_cast<DWORD>(ERROR_SUCCESS); }, &reply, &error));
      }),
      ERROR_ACCESS_DENIED);
}

}  // namespace
