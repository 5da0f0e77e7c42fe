// The station's mutexes through CreateMutexA, WaitForSingleObject,
// ReleaseMutex and CloseHandle: within a process, across real processes,
// and their lock files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "nt/synchronization.h"
#include "nt/system.h"
#include "tests/support/temp_dir.h"

namespace {

// The members are built in declaration order: dir_ first, so Station() names a real temporary
// directory when mutexes_ is built, then scope_, which makes mutexes_ the sync service behind the
// test's CreateMutexA calls. The constructor body, which creates station/registry, runs only after
// all three exist.
class MutexTest : public testing::Test {
 protected:
  MutexTest() { dir_.Mkdir("station/registry"); }

  std::string Station() const { return dir_.path() + "/station"; }
  std::string LockFile(const std::string& file) const {
    return Station() + "/registry/mutexes/" + file;
  }

  // Runs `body` in a child process with a StationMutexes of its own; the
  // child writes a byte on `ready` when it holds the mutex.
  pid_t Child(const std::function<void(int ready)>& body) {
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    // Only the child gets 0 from fork. It builds its own StationMutexes, so it shares nothing with
    // the parent in memory and can meet it only through the lock files.
    if (child == 0) {
      close(pipe_fds[0]);
      nt::StationMutexes mutexes(nt::StationPaths{Station()});
      nt::ScopedServices scope(nt::Services{.sync = &mutexes});
      body(pipe_fds[1]);
      // _exit leaves the child without running atexit handlers or the destructors of the fixture
      // it copied from the parent.
      _exit(0);
    }
    // The parent must close its write end. Otherwise a child that exits without writing would
    // leave read blocked forever instead of returning 0 and failing.
    close(pipe_fds[1]);
    char byte;
    EXPECT_EQ(read(pipe_fds[0], &byte, 1), 1) << "the child never held the mutex";
    close(pipe_fds[0]);
    return child;
  }

  testing_support::TempDir dir_;
  nt::StationMutexes mutexes_{nt::StationPaths{Station()}};
  nt::ScopedServices scope_{nt::Services{.sync = &mutexes_}};
};

TEST_F(MutexTest, NamesAreMachineWideAndCheckedAsThePlatformChecksThem) {
  struct Row {
    const char* name;
    std::string mutex;
    DWORD error;   // of CreateMutexA when it fails
    bool existed;  // ERROR_ALREADY_EXISTS after the first, "Installer"
  } rows[] = {
      {"the first", "Installer", 0, false},
      {"the same name again", "Installer", 0, true},
      {"in the global namespace", "Global\\Installer", 0, true},
      {"in the session namespace", "Local\\Installer", 0, true},
      {"another letter case is another mutex", "installer", 0, false},
      {"a backslash in the name", "Global\\a\\b", ERROR_BAD_PATHNAME, false},
      {"only a namespace", "Global\\", ERROR_INVALID_NAME, false},
      {"longer than a path", std::string(MAX_PATH + 1, 'm'), ERROR_FILENAME_EXCED_RANGE, false},
  };
  std::vector<HANDLE> open;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A nonzero sentinel makes a successful call that leaves the last error untouched show up as
    // 12345, where a new mutex must read 0.
    SetLastError(12345);
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, row.mutex.c_str());
    if (row.error != 0) {
      EXPECT_EQ(mutex, nullptr);
      EXPECT_EQ(GetLastError(), row.error);
      continue;
    }
    ASSERT_NE(mutex, nullptr);
    // The rows expect "Installer", "Global\Installer" and "Local\Installer" to be one mutex, while
    // "installer" is a new one.
    EXPECT_EQ(GetLastError(), row.existed ? static_cast<DWORD>(ERROR_ALREADY_EXISTS) : 0u);
    open.push_back(mutex);
  }
  for (HANDLE mutex : open) EXPECT_TRUE(CloseHandle(mutex));
  SetLastError(0);
  // open.front() was closed by the loop above, so this second close must fail.
  EXPECT_FALSE(CloseHandle(open.front()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(MutexTest, AThreadOwnsItAsOftenAsItWaitsAndOthersWaitForIt) {
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\Owned");
  ASSERT_NE(mutex, nullptr);
  // Two successful waits make this thread the owner twice, so it takes two ReleaseMutex calls
  // before another thread can get the mutex.
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);

  DWORD while_held = 0, after = 0;
  BOOL released_by_other = TRUE;
  DWORD other_error = 0;
  std::thread other([&] {
    released_by_other = ReleaseMutex(mutex);
    other_error = GetLastError();
    while_held = WaitForSingleObject(mutex, 30);
    after = WaitForSingleObject(mutex, INFINITE);
    ReleaseMutex(mutex);
  });
  // The pause gives the other thread time to fail its release and let its 30 ms wait time out
  // while this thread still owns the mutex. Releasing sooner could turn while_held into
  // WAIT_OBJECT_0.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));  // the second wait's
  other.join();
  EXPECT_FALSE(released_by_other);
  EXPECT_EQ(other_error, static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(while_held, WAIT_TIMEOUT);
  EXPECT_EQ(after, WAIT_OBJECT_0);
  // After the other thread's own release, this thread no longer owns the mutex.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(MutexTest, AnotherProcessWaitsUntilItIsReleasedOrItsOwnerDies) {
  struct Row {
    const char* name;
    bool dies;  // the owner is killed instead of releasing
    DWORD then;
  } rows[] = {{"released", false, WAIT_OBJECT_0}, {"owner killed", true, WAIT_ABANDONED}};
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\Shared");
  ASSERT_NE(mutex, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = Child([&](int ready) {
      close(go[1]);
      const HANDLE held = CreateMutexA(nullptr, FALSE, "Global\\Shared");
      if (WaitForSingleObject(held, INFINITE) != WAIT_OBJECT_0) _exit(1);
      if (write(ready, "h", 1) != 1) _exit(1);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(1);
      ReleaseMutex(held);
      CloseHandle(held);
    });
    close(go[0]);
    // Child returns only after the child wrote its byte while holding the mutex, so this short
    // wait has to time out.
    EXPECT_EQ(WaitForSingleObject(mutex, 50), WAIT_TIMEOUT);
    if (row.dies) {
      kill(child, SIGKILL);
    } else {
      EXPECT_EQ(write(go[1], "g", 1), 1);
    }
    EXPECT_EQ(WaitForSingleObject(mutex, 10000), row.then);
    EXPECT_TRUE(ReleaseMutex(mutex));
    close(go[1]);
    int status = 0;
    // Reaping the child keeps the killed row from leaving a zombie behind.
    waitpid(child, &status, 0);
  }
  // Released properly the last time: not abandoned now.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(MutexTest, LockFilesAreTheAdministratorsAlone) {
  struct Row {
    const char* name;
    mode_t hive_mode;
    mode_t lock_mode;
  } rows[] = {{"a hive of one owner", 0644, 0600}, {"a hive its group writes", 0664, 0660}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dir_.Write("station/registry/machine.db", "");
    ASSERT_EQ(chmod((Station() + "/registry/machine.db").c_str(), row.hive_mode), 0);
    // Each row uses a different mutex name, so it creates a fresh lock file instead of finding the
    // previous row's.
    const std::string name = std::string("Lock") + std::to_string(row.lock_mode);
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    struct stat status;
    ASSERT_EQ(lstat(LockFile(name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The 07777 mask drops the file-type bits and keeps the permission, setuid, setgid and sticky
    // bits.
    EXPECT_EQ(status.st_mode & 07777, row.lock_mode);
    EXPECT_TRUE(CloseHandle(mutex));
  }
}

TEST_F(MutexTest, RefusesALinkOrAFifoInPlaceOfTheLockFile) {
  dir_.Mkdir("station/registry/mutexes");
  const std::string victim = dir_.Write("victim", "someone's file");
  std::filesystem::create_symlink(victim, LockFile("Linked"));
  ASSERT_EQ(mkfifo(LockFile("Piped").c_str(), 0600), 0);
  for (const char* name : {"Linked", "Piped"}) {
    SCOPED_TRACE(name);
    // Both names already exist as something other than a regular file. The call must fail instead
    // of opening through the link or blocking on the FIFO.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(dir_.Read("victim"), "someone's file");
}

// A user who is no administrator of the station cannot hold its lock
// file, so cannot make an administrator's installer wait.
TEST_F(MutexTest, AnotherUserCannotHoldTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The directories are made traversable by everyone, so any failure below comes from the lock
  // file and the mutexes directory, not from a closed parent.
  for (const std::string& path : {dir_.path(), Station(), Station() + "/registry"}) {
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\LayinstInstall");
  ASSERT_NE(mutex, nullptr);
  // The parent only created the mutex and never waited on it, so flock -n can fail here only
  // because nobody cannot open or lock the file.
  const std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups flock -n " +
                              LockFile("LayinstInstall") + " true 2>/dev/null";
  EXPECT_NE(system(command.c_str()), 0) << "nobody could hold the lock";
  const std::string create = "setpriv --reuid=nobody --regid=nogroup --clear-groups touch " +
                             LockFile("Other") + " 2>/dev/null";
  EXPECT_NE(system(create.c_str()), 0) << "nobody could make a lock file";
  // The refused attempts leave the mutex free for its owner.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

}  // namespace
