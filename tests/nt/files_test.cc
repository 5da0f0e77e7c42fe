/*
 * Exercises the file layer through GetFileAttributesA, CopyFileA, DeleteFileA, GetSystemDirectoryA
 * and GetCurrentDirectoryA, on real files in a temporary directory. The fixture builds a HostFiles
 * on a "station/system32" directory inside that tree and installs it with ScopedServices for the
 * test's lifetime, so the platform calls reach it. Most tests are tables of rows run under
 * SCOPED_TRACE. Each row clears the last error first, so a stale code cannot pass for the call's
 * own. FaultyFiles wraps the same HostFiles and fails chosen calls by kind, path or position.
 */
#include "nt/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nt/file_faults.h"
#include "nt/system.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

class FilesTest : public testing::Test {
 protected:
  // Members are built in declaration order. dir_ exists before files_ takes a directory made
  // inside it, and scope_ comes last, so the services it installs point at a finished files_.
  // Destruction runs in reverse, so the scope is undone before files_ and the directory go.
  FilesTest() : files_(dir_.Mkdir("station/system32")), scope_(nt::Services{.files = &files_}) {}

  // Joins with a forward slash, but callers may still pass backslashes inside relative, which the
  // calls under test must accept.
  std::string Path(const std::string& relative) const { return dir_.path() + "/" + relative; }

  TempDir dir_;
  nt::HostFiles files_;
  nt::ScopedServices scope_;
};

TEST_F(FilesTest, ResolvePathFollowsTheStationsPathRules) {
  dir_.Write("Kit/keyboard.ini", "x");
  dir_.Mkdir("kit2/Sub");
  const std::string root = dir_.path();
  struct Row {
    const char* name;
    std::string written;
    std::string expected;
  } rows[] = {
      {"backslashes", root + "\\Kit\\keyboard.ini", root + "/Kit/keyboard.ini"},
      {"runs of separators", root + "//Kit\\\\keyboard.ini", root + "/Kit/keyboard.ini"},
      {"case of a missing component", root + "/kit/Keyboard.INI", root + "/Kit/keyboard.ini"},
      {"mixed separators and case", root + "\\KIT2/sub\\", root + "/kit2/Sub"},
      {"nothing there keeps the rest as written", root + "/None/Keyboard.ini",
       root + "/None/Keyboard.ini"},
  };
  // The expected paths show the rules. Backslashes become slashes, runs of separators collapse,
  // and a trailing separator is dropped. Each existing component is matched in any letter case and
  // replaced by its stored spelling. From the first missing component on, the rest is kept exactly
  // as written.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(nt::ResolvePath(row.written), row.expected);
  }
}

TEST_F(FilesTest, AttributesTellFileDirectoryAndNothing) {
  dir_.Write("lib/romakeys.so", "data");
  // The name uses a backslash and a different letter case, so this also checks that attribute
  // lookup goes through the same path resolution.
  EXPECT_EQ(GetFileAttributesA(Path("lib\\ROMAKEYS.so").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_NE(GetFileAttributesA(Path("lib\\ROMAKEYS.so").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(Path("lib").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // Cleared first, so the ERROR_FILE_NOT_FOUND checked below can only come from this failed
  // lookup.
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesA(Path("lib\\missing.so").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, CopyReplacesTheTargetAndKeepsTheMode) {
  dir_.Write("src/a.so", "new contents");
  // 0640 is set explicitly so the mode check below passes only if the copy carries the source's
  // permissions onto the target it replaces.
  chmod(Path("src/a.so").c_str(), 0640);
  dir_.Write("dst/a.so", "old");
  // FALSE for fail-if-exists, so the existing "old" target must be overwritten.
  ASSERT_TRUE(CopyFileA(Path("src\\a.so").c_str(), Path("dst\\a.so").c_str(), FALSE));
  EXPECT_EQ(dir_.Read("dst/a.so"), "new contents");
  struct stat st;
  ASSERT_EQ(stat(Path("dst/a.so").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, CopyFailuresSayWhyAndLeaveNothingBehind) {
  dir_.Write("src/a.so", "contents");
  dir_.Write("dst/existing.so", "old");
  dir_.Mkdir("dst/dir.so");
  struct Row {
    const char* name;
    std::string from;
    std::string to;
    BOOL fail_if_exists;
    DWORD error;
  } rows[] = {
      {"missing source", "src/none.so", "dst/none.so", FALSE, ERROR_FILE_NOT_FOUND},
      {"missing target directory", "src/a.so", "nowhere/a.so", FALSE, ERROR_PATH_NOT_FOUND},
      {"fail if exists", "src/a.so", "dst/existing.so", TRUE, ERROR_FILE_EXISTS},
      {"target is a directory", "src/a.so", "dst/dir.so", FALSE, ERROR_ACCESS_DENIED},
      {"source is a directory", "dst", "dst/b.so", FALSE, ERROR_ACCESS_DENIED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetLastError(0);
    EXPECT_FALSE(CopyFileA(Path(row.from).c_str(), Path(row.to).c_str(), row.fail_if_exists));
    EXPECT_EQ(GetLastError(), row.error);
  }
  // No failed copy may touch an existing target. dst must still hold exactly its two original
  // entries, existing.so and dir.so. A third entry would be a temporary file that a failed copy
  // left behind.
  EXPECT_EQ(dir_.Read("dst/existing.so"), "old");
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Path("dst"))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u) << "a temporary file was left behind";
}

TEST_F(FilesTest, DeleteTakesAFileOrALinkNeverADirectory) {
  dir_.Write("lib/romakeys.so", "data");
  dir_.Write("lib/target.so", "kept");
  // The link points at target.so, which must still exist with its data after the link itself is
  // deleted.
  ASSERT_EQ(symlink(Path("lib/target.so").c_str(), Path("lib/link.so").c_str()), 0);
  dir_.Mkdir("lib/dir.so");
  struct Row {
    const char* name;
    std::string path;
    DWORD error;  // 0: deleted
  } rows[] = {
      {"a file, reached in another letter case", "lib\\ROMAKEYS.SO", 0},
      {"a file that is gone", "lib/romakeys.so", ERROR_FILE_NOT_FOUND},
      {"in a directory that does not exist", "none/romakeys.so", ERROR_PATH_NOT_FOUND},
      {"a directory", "lib/dir.so", ERROR_ACCESS_DENIED},
      {"a symbolic link, not what it leads to", "lib/link.so", 0},
  };
  // The rows run in order. The second deletes the file the first already removed, so it relies on
  // the first row succeeding.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetLastError(0);
    // Success is compared as a bool, so any nonzero BOOL counts. A row with error 0 expects
    // success and a last error still 0 from the reset above.
    EXPECT_EQ(DeleteFileA(Path(row.path).c_str()) != FALSE, row.error == 0);
    EXPECT_EQ(GetLastError(), row.error);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("lib/romakeys.so")));
  EXPECT_FALSE(std::filesystem::is_symlink(Path("lib/link.so")));
  EXPECT_EQ(dir_.Read("lib/target.so"), "kept");
  EXPECT_TRUE(std::filesystem::is_directory(Path("lib/dir.so")));
}

TEST_F(FilesTest, CopyTakesOnlyARegularFileAndNeverWaits) {
  alarm(60);  // a copy that waits on a FIFO ends the test here
  // Only root may create device nodes with mknod, so the device rows and checks depend on this.
  const bool root = geteuid() == 0;
  const std::string good = dir_.Write("src/a.so", "contents");
  ASSERT_EQ(mkfifo(Path("src/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Path("src/fed fifo").c_str(), 0600), 0);
  // A FIFO with a writer on it: reading it would not block, and still it is no file.
  const int writer = open(Path("src/fed fifo").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "bytes", 5), 5);
  // The link targets are relative and resolved against src: "link.so" reaches the regular a.so and
  // "dangling.so" reaches nothing.
  symlink("fifo", Path("src/link to fifo").c_str());
  symlink("gone.so", Path("src/dangling.so").c_str());
  symlink("a.so", Path("src/link.so").c_str());
  dir_.Mkdir("dst");
  // A FIFO already sitting at the target name must make the copy fail without writing into it or
  // replacing it.
  ASSERT_EQ(mkfifo(Path("dst/fifo.so").c_str(), 0600), 0);
  if (root) {
    ASSERT_EQ(mknod(Path("src/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod(Path("dst/null.so").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  struct Row {
    const char* name;
    std::string from;
    std::string to;
    DWORD error;
    bool needs_root = false;
  } rows[] = {
      {"a FIFO without a writer", "src/fifo", "dst/1.so", ERROR_ACCESS_DENIED},
      {"a FIFO with a writer", "src/fed fifo", "dst/2.so", ERROR_ACCESS_DENIED},
      {"a link to a FIFO", "src/link to fifo", "dst/3.so", ERROR_ACCESS_DENIED},
      {"a dangling link", "src/dangling.so", "dst/4.so", ERROR_FILE_NOT_FOUND},
      {"a directory", "src", "dst/5.so", ERROR_ACCESS_DENIED},
      {"a device", "src/null", "dst/6.so", ERROR_ACCESS_DENIED, true},
      {"onto a FIFO", "src/a.so", "dst/fifo.so", ERROR_ACCESS_DENIED},
      {"onto a device", "src/a.so", "dst/null.so", ERROR_ACCESS_DENIED, true},
      {"a link to a file", "src/link.so", "dst/7.so", ERROR_SUCCESS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_root && !root) continue;  // mknod needs root
    SetLastError(0);
    EXPECT_EQ(CopyFileA(Path(row.from).c_str(), Path(row.to).c_str(), FALSE) != FALSE,
              row.error == ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), row.error);
  }
  // The writer stays open through the row loop so the fed FIFO keeps its writer while it is tried
  // as a source.
  close(writer);
  EXPECT_EQ(dir_.Read("dst/7.so"), "contents");
  struct stat st;
  ASSERT_EQ(lstat(Path("dst/fifo.so").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "a FIFO was replaced";
  if (root) {
    ASSERT_EQ(lstat(Path("dst/null.so").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a device was replaced";
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path("dst"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // dst must hold only the one successful copy plus the special files made in advance. Any other
  // name would be a partial or temporary file a refused copy created.
  EXPECT_EQ(names, (root ? std::vector<std::string>{"7.so", "fifo.so", "null.so"}
                         : std::vector<std::string>{"7.so", "fifo.so"}))
      << "nothing else was written";
  // Cancels the alarm so it cannot fire during a later test.
  alarm(0);
}

TEST_F(FilesTest, ACopyKilledAtAnyMomentLeavesTheTargetWholeOrAbsent) {
  // 4 << 20 bytes is 4 MiB, so some kills land in the middle of a copy. The fixed seed 7 makes the
  // contents and the delays the same on every run.
  std::string contents(4 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : contents) c = static_cast<char>(random());
  dir_.Write("src/big.so", contents);
  dir_.Mkdir("dst");
  const std::string from = Path("src/big.so");
  const std::string to = Path("dst/big.so");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = fork();
    // The child copies in an endless loop until killed. SIGKILL gives it no chance to clean up, so
    // only the order of its own steps can keep the target whole.
    if (child == 0) {
      for (;;) CopyFileA(from.c_str(), to.c_str(), FALSE);
    }
    // A random delay under 20 ms spreads the kill over different moments of the copy across the 20
    // rounds.
    usleep(static_cast<useconds_t>(random() % 20000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (std::filesystem::exists(to)) {
      // Compared with == inside EXPECT_TRUE so a mismatch does not print two 4 MiB strings.
      EXPECT_TRUE(dir_.Read("dst/big.so") == contents);
    }
  }
  // Whatever a killed copy left between naming its file and renaming it goes
  // with the next copy of that name.
  ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path("dst"))) {
    names.push_back(entry.path().filename().string());
  }
  // After one copy runs to completion, big.so is the only name left, whatever temporary files the
  // killed rounds left behind.
  EXPECT_EQ(names, std::vector<std::string>{"big.so"});
}

TEST_F(FilesTest, CopyIntoReadOnlyDirectoryFailsWithAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  dir_.Write("src/a.so", "contents");
  dir_.Mkdir("ro");
  // 0555 removes write permission on the directory, so nothing can be created in it. The failure
  // must be reported as ERROR_ACCESS_DENIED.
  chmod(Path("ro").c_str(), 0555);
  EXPECT_FALSE(CopyFileA(Path("src/a.so").c_str(), Path("ro/a.so").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FilesTest, FaultyFilesFailTheCallChosenByKindAndPath) {
  dir_.Write("kit/romakeys.so", "library");
  dir_.Write("kit/keyboard.ini", "[S]\nk=v\n");
  const std::string lib = Path("kit/romakeys.so");
  const std::string ini = Path("kit/keyboard.ini");
  const std::string target = Path("station/system32/romakeys.so");
  using nt::FileCall;
  struct Call {
    FileCall call;
    std::string path;
  };
  // Six calls in a fixed order. The target lookup comes before any copy, so it returns code 2 in
  // every row, because the target is removed before each row. Counted from one, the fifth call is
  // SystemDirectory.
  const std::vector<Call> calls = {
      {FileCall::kReadAll, ini}, {FileCall::kGetAttributes, target}, {FileCall::kCopy, lib},
      {FileCall::kReadAll, ini}, {FileCall::kSystemDirectory, ""},   {FileCall::kCopy, lib},
  };
  struct Row {
    const char* name;
    std::function<void(nt::FaultyFiles&)> arrange;
    std::vector<DWORD> codes;  // of each call above
  } rows[] = {
      {"no rule", [](nt::FaultyFiles&) {}, {0, 2, 0, 0, 0, 0}},
      {"every copy",
       [](nt::FaultyFiles& f) { f.Fail(FileCall::kCopy, ERROR_DISK_FULL); },
       {0, 2, ERROR_DISK_FULL, 0, 0, ERROR_DISK_FULL}},
      {"the copy onto one file, by its target written another way",
       [&](nt::FaultyFiles& f) {
         // The rule's path uses a backslash, a different case and a doubled separator yet matches
         // both copies, so rule paths are resolved the same way as call paths.
         f.Fail(FileCall::kCopy, ERROR_DISK_FULL, Path("station\\SYSTEM32//romakeys.so"));
       },
       {0, 2, ERROR_DISK_FULL, 0, 0, ERROR_DISK_FULL}},
      {"a copy of another file",
       [&](nt::FaultyFiles& f) { f.Fail(FileCall::kCopy, ERROR_DISK_FULL, Path("kit/x.so")); },
       {0, 2, 0, 0, 0, 0}},
      {"the second read of the catalogue",
       [&](nt::FaultyFiles& f) { f.Fail(FileCall::kReadAll, ERROR_SHARING_VIOLATION, ini, 2); },
       {0, 2, 0, ERROR_SHARING_VIOLATION, 0, 0}},
      {"the fifth call",
       [](nt::FaultyFiles& f) { f.FailCall(5, ERROR_ACCESS_DENIED); },
       {0, 2, 0, 0, ERROR_ACCESS_DENIED, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts without a target. Otherwise an earlier row's successful copy would change
    // what the lookup returns.
    std::filesystem::remove(target);
    // A new FaultyFiles per row, so neither rules nor the running call count carry over between
    // rows.
    nt::FaultyFiles faulty(files_);
    row.arrange(faulty);
    std::vector<DWORD> codes;
    for (const Call& call : calls) {
      std::string text;
      DWORD attributes = 0;
      switch (call.call) {
        case FileCall::kReadAll:
          codes.push_back(faulty.ReadAll(call.path, 1024, &text));
          break;
        case FileCall::kGetAttributes:
          codes.push_back(faulty.GetAttributes(call.path, &attributes));
          break;
        case FileCall::kCopy:
          codes.push_back(faulty.Copy(call.path, target, false));
          break;
        // Reached only by kSystemDirectory in the table above.
        default:
          codes.push_back(faulty.SystemDirectory(&text));
          break;
      }
    }
    EXPECT_EQ(codes, row.codes);
    // Every call is recorded, failed or not, so the count matches all six.
    EXPECT_EQ(faulty.calls().size(), calls.size());
  }
}

TEST_F(FilesTest, DirectoryReadsKeepThePlatformsBufferContract) {
  const std::string system = Path("station/system32");
  char buffer[512];
  // On success the returned count excludes the terminating zero.
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), system.size());
  EXPECT_EQ(std::string(buffer), system);

  char small[8];
  std::memset(small, 'x', sizeof small);
  // When the buffer is too small, the call returns the size needed including the zero and writes
  // nothing. For a 40-character path it returns 41, and all 8 'x' bytes remain.
  EXPECT_EQ(GetSystemDirectoryA(small, sizeof small), system.size() + 1);
  EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, 'x'));

  // Exactly the length without room for the zero is still too small.
  std::string exact(system.size(), 'x');
  EXPECT_EQ(GetSystemDirectoryA(exact.data(), static_cast<UINT>(exact.size())), system.size() + 1);

  char cwd[4096];
  const DWORD length = GetCurrentDirectoryA(sizeof cwd, cwd);
  EXPECT_EQ(length, std::filesystem::current_path().string().size());
  // The argument order is size then buffer, the reverse of GetSystemDirectoryA. With room for 2,
  // it returns length + 1.
  EXPECT_EQ(GetCurrentDirectoryA(2, small), length + 1);
}

}  // namespace
