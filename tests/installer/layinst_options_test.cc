// layinst's options, run as a real process on a station of its own: the
// lines on standard output and the exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/forked.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// The label used by every install and remove row; it is also one of the lines `--list` prints.
constexpr char kGreek[] = "Greek (MV-B7 keyboard)";

// `status` is the exit status, or -1 when the child did not exit normally (for instance, when a
// signal ended it). `out` and `err` hold the whole text of the child's standard output and
// standard error.
struct Result {
  int status;
  std::string out;
  std::string err;
};

class LayinstOptionsTest : public testing::Test {
 protected:
  // Mode 0755 lets a process running as nobody enter the temporary directory and reach the station
  // beneath it.
  LayinstOptionsTest() { chmod(dir_.path().c_str(), 0755); }

  // Runs layinst with `args`, as nobody when `unprivileged`.
  Result Run(const std::vector<std::string>& args, bool unprivileged = false) {
    // Every run reuses these two files, truncating them, so a Result only ever holds the latest
    // run's output.
    const std::string out = dir_.path() + "/out";
    const std::string err = dir_.path() + "/err";
    const pid_t child = fork();
    if (child == 0) {
      std::vector<char*> argv{const_cast<char*>(LAYINST_PROGRAM)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      // /dev/null gives end-of-file at once, so any read from standard input cannot wait on a
      // terminal.
      dup2(open("/dev/null", O_RDONLY), 0);
      // The files are opened before privileges are dropped, so an unprivileged child still writes
      // through the inherited descriptors.
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
      setenv("STATION_ROOT", (dir_.path() + "/station").c_str(), 1);
      setenv("HOME", dir_.path().c_str(), 1);
      // The group is changed before the user, because after setuid to nobody the process could no
      // longer change its group. Exit 125 marks a failed drop, and 127 marks a failed execv.
      if (unprivileged && (setgid(testing_support::NobodyGid()) != 0 ||
                           setuid(testing_support::NobodyUid()) != 0)) {
        _exit(125);
      }
      execv(LAYINST_PROGRAM, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The files are read only after waitpid has returned, so the child has finished writing them.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir_.Read("out"), dir_.Read("err")};
  }

  TempDir dir_;
};

// The rows share one station and run in order, so each row sees what the earlier ones left. For
// example, the first remove exits 1 because nothing is installed yet, and the second install exits
// 3 because the first one succeeded.
TEST_F(LayinstOptionsTest, InstallAndRemoveWriteLinesAndExitStatuses) {
  const std::string installed =
      "Keyboard installation: Keyboard \"" + std::string(kGreek) + "\"  succesfully installed \n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
  } rows[] = {
      {"the catalogue's labels",
       {"--list"},
       0,
       "Flemish (MV-A2 keyboard)\nGreek (MV-B7 keyboard)\nRomanian (MV-B7 keyboard)\n"
       "Swedish (MV-A2 keyboard)\n"},
      {"a removal of what is not installed",
       {"--remove", kGreek},
       1,
       "Keyboard removal: The keyboard \"" + std::string(kGreek) + "\" is not installed\n"},
      {"an install", {"--install", kGreek}, 0, installed},
      {"again, not overwritten",
       {"--install", kGreek},
       3,
       "WARNING  Keyboard already exists !: \"" + std::string(kGreek) +
           "\" is already installed  /  Do you want to rewrite it ? [No]\n"},
      {"again, overwritten",
       {"--install", kGreek, "--overwrite", "yes"},
       0,
       "WARNING  Keyboard already exists !: \"" + std::string(kGreek) +
           "\" is already installed  /  Do you want to rewrite it ? [Yes]\n" + installed},
      {"the removal",
       {"--remove", kGreek},
       0,
       "Keyboard removal: Keyboard \"" + std::string(kGreek) + "\" successfully removed\n"},
      {"an unknown label", {"--install", "Klingon"}, 2, "Error: Keyboard Not Availaible\n"},
      {"the version", {"--version"}, 0, "layinst " LAYINST_VERSION "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result result = Run(row.args);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    // None of these outcomes writes to standard error; even the failures print on standard output.
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(LayinstOptionsTest, UsageErrorsGoToStandardErrorWithStatusTwo) {
  const Result result = Run({"--install", kGreek, "--overwrite", "maybe"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "layinst: --overwrite takes yes or no, not \"maybe\"\n"
            "Try 'layinst --help' for more information.\n");
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  // Only the first line of the help text is checked.
  EXPECT_TRUE(help.out.starts_with("Usage: layinst\n")) << help.out;
}

// The privilege check's diagnostic ends without a line feed: the message's
// line still starts a line of its own.
TEST_F(LayinstOptionsTest, AUserWhoIsNoAdministratorGetsTheDiagnosticAndTheMessage) {
  // The switch to nobody needs root. Without root, the station would also belong to the same user
  // who runs the check.
  if (geteuid() != 0) GTEST_SKIP() << "the station must be another user's";
  // Run as root first, so the station exists and belongs to root before the unprivileged run.
  // Status 1 is the same one the "not installed" removal row expects.
  ASSERT_EQ(Run({"--remove", kGreek}).status, 1);  // provisions the station as root
  const Result result = Run({"--install", kGreek}, true);
  EXPECT_EQ(result.status, 1) << result.err;
  // regex_match must cover the whole output. It expects a leading line feed, then a diagnostic
  // line ending in "checkprivs.cc ... on line" with any number, then the message on its own line.
  EXPECT_TRUE(std::regex_match(
      result.out,
      std::regex("\n[^\n]*checkprivs.cc: Error 1300 from AdjustTokenPrivileges on "
                 "line [0-9]+\nMV-Bx Installation: You need Administrator Privileges\n")))
      << result.out;
}

}  // namespace
