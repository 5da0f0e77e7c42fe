// Writing named files: what each kind of target becomes, and what a writer
// killed midway leaves behind.
#include "nt/atomic_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "nt/unique_fd.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The names in `dir` that only a writer's temporary file has.
std::vector<std::string> Leftovers(const std::string& dir) {
  // Any name with the marker counts, whatever target it was made for, so a leftover from another
  // file's writer also fails the checks that expect an empty list.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".layinst-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Parent directories are made first, so rows can write "real/file" into a directory that was just
// emptied.
void WriteText(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// lstat does not follow links, so a link is reported as a link. A failed call records a test
// failure and returns the zeroed struct, whose type bits then match no kind.
struct stat Lstat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

class AtomicWriteTest : public testing::Test {
 protected:
  // With umask fixed at 022, a file made with mode 0666 gets 0644 (0666 & ~022). Rows that expect
  // 0644 rely on this. The destructor restores the caller's umask.
  AtomicWriteTest() : old_umask_(umask(022)) {}
  ~AtomicWriteTest() override { umask(old_umask_); }

  std::string Path(const std::string& relative) const { return dir_.path() + "/" + relative; }

  TempDir dir_;
  mode_t old_umask_;
};

TEST_F(AtomicWriteTest, EachKindOfTargetIsReplacedOrWrittenThrough) {
  alarm(60);  // a write that waits for a FIFO's reader ends the test here
  // Only the character-device row needs this, because mknod of a device needs root.
  const bool root = geteuid() == 0;
  struct Row {
    const char* name;
    std::function<void(const std::string& target)> make;
    DWORD code;
    // What the target is afterwards (after links), and what it holds.
    mode_t kind;
    const char* holds = "";
    mode_t mode = 0;  // of a regular file afterwards
    bool is_link = false;
    bool needs_root = false;
  } rows[] = {
      {.name = "a new name",
       .make = [](const std::string&) {},
       .code = ERROR_SUCCESS,
       .kind = S_IFREG,
       .holds = "new",
       .mode = 0644},
      {.name = "a regular file keeps its mode",
       .make =
           [](const std::string& target) {
             // The old content is longer than "new", so a write in place that did not truncate
             // would leave the old tail behind. The result must be exactly "new".
             WriteText(target, "old contents, longer than the new");
             // The expected mode is 0600, not the umask default, so replacing the file must keep
             // the old file's mode.
             chmod(target.c_str(), 0600);
           },
       .code = ERROR_SUCCESS,
       .kind = S_IFREG,
       .holds = "new",
       .mode = 0600},
      {.name = "a link to a file: the file is replaced, the link stays",
       .make =
           [this](const std::string& target) {
             WriteText(Path("real/file"), "old");
             chmod(Path("real/file").c_str(), 0640);
             // The link is relative and resolves against the link's own directory. Its mode comes
             // from the file it names (0640).
             symlink("real/file", target.c_str());
           },
       .code = ERROR_SUCCESS,
       .kind = S_IFREG,
       .holds = "new",
       .mode = 0640,
       .is_link = true},
      {.name = "a link to a link to a file",
       .make =
           [this](const std::string& target) {
             WriteText(Path("real/file"), "old");
             symlink(Path("real/file").c_str(), Path("middle").c_str());
             // This chain mixes an absolute link with a relative one. The expected 0644 is the
             // mode WriteText gave the real file under umask 022.
             symlink("middle", target.c_str());
           },
       .code = ERROR_SUCCESS,
       .kind = S_IFREG,
       .holds = "new",
       .mode = 0644,
       .is_link = true},
      {.name = "a dangling link: its target is made",
       .make =
           [this](const std::string& target) {
             fs::create_directory(Path("real"));
             // "real" exists but "made" does not. The write must create real/made as a regular
             // file and leave the link in place.
             symlink("real/made", target.c_str());
           },
       .code = ERROR_SUCCESS,
       .kind = S_IFREG,
       .holds = "new",
       .mode = 0644,
       .is_link = true},
      {.name = "a directory",
       .make = [](const std::string& target) { fs::create_directory(target); },
       .code = ERROR_ACCESS_DENIED,
       .kind = S_IFDIR,
       .holds = ""},
      {.name = "a link to a directory",
       .make =
           [this](const std::string& target) {
             fs::create_directory(Path("real"));
             symlink("real", target.c_str());
           },
       .code = ERROR_ACCESS_DENIED,
       .kind = S_IFDIR,
       .holds = "",
       .is_link = true},
      {.name = "a FIFO without a reader fails at once",
       .make = [](const std::string& target) { mkfifo(target.c_str(), 0600); },
       .code = ERROR_PIPE_NOT_CONNECTED,
       .kind = S_IFIFO,
       .holds = ""},
      {.name = "a link to a FIFO without a reader",
       .make =
           [this](const std::string& target) {
             mkfifo(Path("fifo").c_str(), 0600);
             // A relative link to the FIFO must give the same code as the bare FIFO, and the link
             // must stay a link.
             symlink("fifo", target.c_str());
           },
       .code = ERROR_PIPE_NOT_CONNECTED,
       .kind = S_IFIFO,
       .holds = "",
       .is_link = true},
      {.name = "a link loop",
       .make =
           [this](const std::string& target) {
             symlink("loop2", target.c_str());
             // target points to loop2 and loop2 points back to target. The row's kind is S_IFLNK,
             // so the loop uses lstat, because stat cannot resolve a loop.
             symlink("target", Path("loop2").c_str());
           },
       .code = ERROR_INVALID_NAME,
       .kind = S_IFLNK,
       .holds = "",
       .is_link = true},
      {.name = "a character device is written, not replaced",
       .make =
           [](const std::string& target) {
             mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3));  // the null device
           },
       .code = ERROR_SUCCESS,
       .kind = S_IFCHR,
       .holds = "",
       .needs_root = true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_root && !root) continue;  // mknod needs root
    // Each row starts from an empty directory, so files and links made by earlier rows cannot
    // change the outcome.
    fs::remove_all(dir_.path());
    fs::create_directory(dir_.path());
    const std::string target = Path("target");
    row.make(target);
    std::string error;
    EXPECT_EQ(nt::WriteFileAtomically(target, "new", &error), row.code) << error;
    // The message must be empty exactly when the code is ERROR_SUCCESS. Every failure must say
    // why.
    EXPECT_EQ(row.code == ERROR_SUCCESS, error.empty()) << error;
    struct stat after {};
    // A link loop cannot be stat'ed, so only lstat can report what is there.
    if (row.kind == S_IFLNK) {
      after = Lstat(target);
    } else {
      EXPECT_EQ(stat(target.c_str(), &after), 0);
    }
    EXPECT_EQ(after.st_mode & S_IFMT, row.kind);
    // Content and mode are checked only when the result is a regular file. Masking with 07777
    // keeps the permission bits together with the setuid, setgid and sticky bits.
    if (row.kind == S_IFREG) {
      EXPECT_EQ(dir_.Read("target"), row.holds);
      EXPECT_EQ(after.st_mode & 07777, row.mode);
    }
    // If the row made a link, lstat must still see that link, because the writer replaced what the
    // link names and not the link itself.
    EXPECT_EQ(Lstat(target).st_mode & S_IFMT, row.is_link ? S_IFLNK : row.kind)
        << "a link must stay a link";
    // Every row, failing ones included, must leave no temporary file.
    EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>());
  }
  alarm(0);
}

TEST_F(AtomicWriteTest, AFifoWithAReaderGetsTheContent) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets the open return before any writer exists. Once a reader exists, the write goes
  // through the pipe instead of failing.
  nt::UniqueFd reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_GE(reader.get(), 0);
  std::string error;
  ASSERT_EQ(nt::WriteFileAtomically(fifo, "through the pipe", &error), ERROR_SUCCESS) << error;
  char buffer[64];
  const ssize_t n = read(reader.get(), buffer, sizeof buffer);
  // A read that returns 0 or -1 gives an empty string, so the mismatch is reported instead of
  // building a string from a negative length.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "through the pipe");
  EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
}

TEST_F(AtomicWriteTest, ReplacingGivesANewFileAndKeepsTheOwner) {
  // chown to another user needs root.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string target = dir_.Write("owned", "old");
  ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
  const ino_t before = Lstat(target).st_ino;
  // The descriptor is opened before the write. It holds the old inode, so after the replacement it
  // still reads the 3 bytes of "old".
  nt::UniqueFd old_reader(open(target.c_str(), O_RDONLY));
  ASSERT_EQ(nt::WriteFileAtomically(target, "new", nullptr), ERROR_SUCCESS);
  const struct stat after = Lstat(target);
  // A different inode shows that a new file took the name. The owner and group must still be
  // copied from the old file.
  EXPECT_NE(after.st_ino, before) << "the old file was written in place";
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 4322u);
  char buffer[8];
  EXPECT_EQ(read(old_reader.get(), buffer, sizeof buffer), 3) << "a reader keeps the old file";
}

TEST_F(AtomicWriteTest, FailIfExistsAndRegularOnly) {
  const std::string existing = dir_.Write("existing", "old");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  struct Row {
    const char* name;
    std::string target;
    nt::AtomicWriteOptions options;
    DWORD code;
  } rows[] = {
      {"fail if exists, a file", existing, {.fail_if_exists = true}, ERROR_FILE_EXISTS},
      {"fail if exists, a FIFO", Path("fifo"), {.fail_if_exists = true}, ERROR_FILE_EXISTS},
      {"fail if exists, named temporary",
       existing,
       {.fail_if_exists = true, .named_temporary = true},
       ERROR_FILE_EXISTS},
      {"regular only, a FIFO", Path("fifo"), {.regular_only = true}, ERROR_ACCESS_DENIED},
      {"fail if exists, a new name", Path("new"), {.fail_if_exists = true}, ERROR_SUCCESS},
      {"a given mode", Path("moded"), {.mode = 0751}, ERROR_SUCCESS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // This overload takes a filler that writes the content into the descriptor it is given. Its
    // return code becomes the result.
    const DWORD code = nt::WriteFileAtomically(
        row.target, [](int fd, std::string*) { return nt::WriteAll(fd, "new"); }, row.options,
        nullptr);
    EXPECT_EQ(code, row.code);
  }
  // All three fail_if_exists rows target "existing", so its content must still be "old".
  EXPECT_EQ(dir_.Read("existing"), "old");
  EXPECT_EQ(dir_.Read("new"), "new");
  // The mode given in the options is the mode the new file ends up with.
  EXPECT_EQ(Lstat(Path("moded")).st_mode & 07777, 0751u);
  EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>());
}

// Forks a writer of `target` that kills itself halfway through the content.
void WriterKilledMidway(const std::string& target, bool named_temporary) {
  // The child fills part of the content and then kills itself with SIGKILL, so the writer never
  // reaches its commit.
  const pid_t child = fork();
  if (child == 0) {
    nt::WriteFileAtomically(
        target,
        [](int fd, std::string*) -> DWORD {
          nt::WriteAll(fd, "half of the new");
          raise(SIGKILL);
          return ERROR_SUCCESS;
        },
        {.named_temporary = named_temporary}, nullptr);
    // The child only gets here if the write returns before the filler runs. Exiting normally then
    // fails the parent's WIFSIGNALED check instead of letting the child continue into the test
    // runner.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // This ASSERT only leaves the helper. The caller goes on to check the directory.
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(AtomicWriteTest, AWriterKilledMidwayLeavesTheOldFileAndNothingElse) {
  const std::string target = dir_.Write("target", "old");
  WriterKilledMidway(target, false);
  EXPECT_EQ(dir_.Read("target"), "old");
  EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>()) << "the unnamed file has a name";

  // A named temporary file stays behind until the next write into the directory.
  WriterKilledMidway(target, true);
  EXPECT_EQ(dir_.Read("target"), "old");
  // The killed named writer leaves exactly one temporary. The next write clears it before
  // producing its own result.
  EXPECT_EQ(Leftovers(dir_.path()).size(), 1u);
  ASSERT_EQ(nt::WriteFileAtomically(target, "new", nullptr), ERROR_SUCCESS);
  EXPECT_EQ(dir_.Read("target"), "new");
  EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>());
}

TEST_F(AtomicWriteTest, ASweepTakesDeadWritersTemporariesOfAnyNameAndLeavesALiveOne) {
  const std::string target = dir_.Write("target", "old");
  const std::string live = dir_.Write(".target.layinst-Live01", "a writer's");
  const std::string other = dir_.Write(".other.layinst-Dead01", "another name's");
  // This name carries the marker, but its suffix is not shaped like the other two. The sweep must
  // leave it in both writes.
  const std::string unlike = dir_.Write(".target.layinst-long-name", "not ours");
  nt::UniqueFd lock(open(live.c_str(), O_RDONLY));
  // Holding an exclusive flock on the temporary marks its writer as alive, so the sweep must spare
  // it.
  ASSERT_EQ(flock(lock.get(), LOCK_EX), 0);
  // Named temporaries: the sweep runs before every temporary name is made.
  ASSERT_EQ(nt::WriteFileAtomically(
                target, [](int fd, std::string*) { return nt::WriteAll(fd, "new"); },
                {.named_temporary = true}, nullptr),
            ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(other)) << "a killed writer of another file left it";
  EXPECT_TRUE(fs::exists(unlike));
  // Closing the descriptor releases the flock. After that, even a write without a named temporary
  // must sweep the now-dead writer's file.
  lock = nt::UniqueFd(-1);  // the writer dies
  ASSERT_EQ(nt::WriteFileAtomically(target, "newer", nullptr), ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(live));
  EXPECT_TRUE(fs::exists(unlike));
  EXPECT_EQ(dir_.Read("target"), "newer");
}

TEST_F(AtomicWriteTest, AFailingFillerChangesNothing) {
  const std::string target = dir_.Write("target", "old");
  // Both the unnamed and the named temporary paths must drop the partial content and leave the old
  // file untouched.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed");
    std::string message;
    // The filler's code comes back unchanged. Its message gains the prefix "cannot write <target>:
    // ".
    const DWORD code = nt::WriteFileAtomically(
        target,
        [](int fd, std::string* error) -> DWORD {
          nt::WriteAll(fd, "part");
          *error = "the source went away";
          return ERROR_READ_FAULT;
        },
        {.named_temporary = named}, &message);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_READ_FAULT));
    EXPECT_EQ(message, "cannot write " + target + ": the source went away");
    EXPECT_EQ(dir_.Read("target"), "old");
    EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>());
  }
}

}  // namespace
