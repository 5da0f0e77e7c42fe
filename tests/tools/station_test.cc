// The station tool, run as a real process on a station of its own.
#include "nt/station.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "nt/registry.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// status is the exit code, or -1 when the tool did not exit normally, for example when it was
// killed by a signal.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Each test gets a fresh TempDir. The station lives in its "station" folder, which the tool itself
// creates or reads through STATION_ROOT.
class StationToolTest : public testing::Test {
 protected:
  std::string Root() const { return dir_.path() + "/station"; }

  // Runs the tool with `args` and `input` on standard input.
  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    // Standard input is a regular file, rewritten on every call. An empty `input` gives the tool
    // an empty stdin.
    const std::string in = dir_.Write("run/in", input);
    const std::string out = dir_.path() + "/run/out";
    const std::string err = dir_.path() + "/run/err";
    const pid_t child = fork();
    if (child == 0) {
      // execv takes non-const char pointers but does not change the strings, so the const_cast
      // only satisfies its signature.
      std::vector<char*> argv{const_cast<char*>(STATION_BINARY)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      // dup2 replaces descriptors 0, 1 and 2 in the child alone. O_TRUNC empties out and err on
      // every run, so each Result holds one run's output.
      dup2(open(in.c_str(), O_RDONLY), 0);
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      // STATION_ROOT and HOME both point inside the test's directory, so every run of a test
      // shares one station and one home.
      setenv("STATION_ROOT", Root().c_str(), 1);
      setenv("HOME", dir_.path().c_str(), 1);
      execv(STATION_BINARY, argv.data());
      // This is reached only when execv fails. _exit skips the exit handlers that the child
      // inherited from the test process.
      _exit(127);
    }
    int status = 0;
    // The files are read only after the child has ended, so they hold everything it wrote.
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir_.Read("run/out"),
            dir_.Read("run/err")};
  }

  // Runs a command that must succeed silently on standard error.
  std::string Ok(const std::vector<std::string>& args, const std::string& input = "") {
    // These EXPECTs do not stop the test, so on failure the caller still gets whatever the tool
    // printed.
    Result result = Run(args, input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }

  TempDir dir_;
};

TEST_F(StationToolTest, UsageAndHelp) {
  // Usage errors exit with status 2 and write to stderr only, while help exits with 0 and writes
  // to stdout only.
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } rows[] = {
      {"no command",
       {},
       2,
       "",
       "station: a command is missing\nRun \"station --help\" for its usage.\n"},
      {"unknown command",
       {"regedit"},
       2,
       "",
       "station: no command \"regedit\"\nRun \"station --help\" for its usage.\n"},
      {"group without its command",
       {"reg"},
       2,
       "",
       "station reg: a command is missing\nRun \"station reg --help\" for its usage.\n"},
      {"help of a command",
       {"reg", "delete", "--help"},
       0,
       "usage: station reg delete KEY [VALUE]\n\n"
       "Deletes KEY with its values and all keys below it, or only its VALUE.\n"
       "KEY is written HKEY_LOCAL_MACHINE\\... or HKLM\\..., HKEY_CURRENT_USER\\... or\n"
       "HKCU\\... (quote it for the shell).\n",
       ""},
      {"help of a group",
       {"reg", "-h"},
       0,
       "usage: station reg COMMAND [ARGUMENTS]\n\n"
       "Reads and changes the station's registry.\n"
       "KEY is written HKEY_LOCAL_MACHINE\\... or HKLM\\..., HKEY_CURRENT_USER\\... or\n"
       "HKCU\\... (quote it for the shell).\n\n"
       "Commands:\n"
       "  query    show a key's values and subkeys, or one value\n"
       "  export   write a key and everything below it as a REGEDIT4 file\n"
       "  import   apply a .reg file\n"
       "  delete   delete a key with everything below it, or one value\n\n"
       "Run \"station reg COMMAND --help\" for the command's own help.\n",
       ""},
      {"too many arguments",
       {"reg", "query", "HKLM", "a", "b"},
       2,
       "",
       "station reg query: query takes KEY and an optional VALUE\n"
       "Run \"station reg query --help\" for its usage.\n"},
      {"a key of another root",
       {"reg", "export", "HKEY_USERS\\.DEFAULT"},
       2,
       "",
       "station reg export: \"HKEY_USERS\\.DEFAULT\" is not a key of HKEY_LOCAL_MACHINE (HKLM) "
       "or HKEY_CURRENT_USER (HKCU)\nRun \"station reg export --help\" for its usage.\n"},
  };
  for (const Row& row : rows) {
    // SCOPED_TRACE adds the row's name to every failure inside this iteration.
    SCOPED_TRACE(row.name);
    Result result = Run(row.args);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
  }
}

TEST_F(StationToolTest, InitAndInfo) {
  const std::string user = nt::CurrentUserName();
  // The labels are padded to one width. The user hive path depends on the current user's name, as
  // the tool's own info output does.
  const std::string paths =
      "root:             " + Root() + "\n" + "system directory: " + Root() + "/system32\n" +
      "machine hive:     " + Root() + "/registry/machine.db\n" + "user hive:        " + Root() +
      "/registry/users/" + user + "/hive.db\n" + "user:             " + user + "\n";
  // Before init, info already reports the paths but no provisioned station.
  EXPECT_EQ(Ok({"info"}), paths + "provisioned:      no\nadministrator:    no\n");
  EXPECT_EQ(Ok({"init"}), "Provisioned a new station at " + Root() + "\n");
  // A second init leaves the station as it is and says so, still with status 0.
  EXPECT_EQ(Ok({"init"}), "The station exists at " + Root() + "\n");
  EXPECT_EQ(Ok({"info"}), paths + "provisioned:      yes\nadministrator:    yes\n");
}

// A hive damaged on disk: "station keyboard" and "station check" fail and
// "station info" says which hive cannot be read.
TEST_F(StationToolTest, DamagedHivesAreReported) {
  // StationPaths derives the hive paths from the same root that the tool gets through
  // STATION_ROOT.
  const nt::StationPaths station{Root()};
  const std::string machine = station.MachineHive();
  const std::string user = station.UserHive(nt::CurrentUserName());
  // The lambda overwrites every byte from `offset` to the end with `byte`, so the file keeps its
  // size. A failed ASSERT inside it returns from the lambda only.
  auto overwrite_from = [](const std::string& path, long offset, char byte) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    const long size = file.tellg();
    // The offset must lie inside the file. For example, 4096 needs a hive longer than 4096 bytes,
    // or there would be nothing to overwrite.
    ASSERT_GT(size, offset);
    file.seekp(offset);
    file << std::string(static_cast<size_t>(size - offset), byte);
  };
  struct Row {
    const char* name;
    std::function<void()> damage;
    std::string hive;  // "machine" or "user"
    std::string path;
  };
  // Offset 4096 keeps the first 4096 bytes and overwrites the rest. truncate keeps exactly 4096
  // bytes, and offset 0 with '\0' overwrites the whole file.
  const Row rows[] = {
      {.name = "the machine hive's pages overwritten",
       .damage = [&] { overwrite_from(machine, 4096, 'U'); },
       .hive = "machine",
       .path = machine},
      {.name = "the user hive's pages overwritten",
       .damage = [&] { overwrite_from(user, 4096, 'U'); },
       .hive = "user",
       .path = user},
      {.name = "the user hive cut short",
       .damage = [&] { ASSERT_EQ(truncate(user.c_str(), 4096), 0); },
       .hive = "user",
       .path = user},
      {.name = "the user hive's header overwritten",
       .damage = [&] { overwrite_from(user, 0, '\0'); },
       .hive = "user",
       .path = user},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a new station, because an earlier row's damage would otherwise remain.
    std::filesystem::remove_all(Root());
    Ok({"init"});
    // The undamaged station must list its layout first, so the failure that follows comes from the
    // damage alone.
    ASSERT_EQ(Ok({"keyboard"}), "* 00000409  uskeys.so  US\n");
    row.damage();
    Result keyboard = Run({"keyboard"});
    EXPECT_EQ(keyboard.status, 1);
    EXPECT_EQ(keyboard.out, "");
    // rfind with position 0 tests whether err starts with the prefix.
    EXPECT_EQ(keyboard.err.rfind("station keyboard: ", 0), 0u) << keyboard.err;
    EXPECT_NE(keyboard.err.find(row.path), std::string::npos) << keyboard.err;
    // A finding (on standard output) or a failure (on standard error), never "consistent".
    Result check = Run({"check"});
    const std::string said = check.out + check.err;
    EXPECT_EQ(check.status, 1) << said;
    EXPECT_NE(said.find("cannot"), std::string::npos) << said;
    EXPECT_NE(said.find(row.hive), std::string::npos) << said;
    // info must still succeed (Ok) on a damaged station and name the unreadable hive.
    const std::string info = Ok({"info"});
    const std::string line =
        "provisioned:      yes, but the " + row.hive + " hive cannot be read: ";
    EXPECT_NE(info.find(line), std::string::npos) << info;
    // The search starts at the line, so the path must follow "cannot be read:" and not just appear
    // somewhere earlier.
    EXPECT_NE(info.find(row.path, info.find(line)), std::string::npos) << info;
  }
}

TEST_F(StationToolTest, QueryShowsValuesThenSubkeys) {
  // The key is given in lower case, and the output shows it in its stored case.
  EXPECT_EQ(
      Ok({"reg", "query", "hklm\\system\\currentcontrolset\\control\\keyboard layouts\\00000409"}),
      "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\00000409\n"
      "    Layout File    REG_SZ    uskeys.so\n"
      "    Layout Text    REG_SZ    US\n\n");
  // "-" makes import read standard input. hex(7) gives five bytes of a multi-string, and hex(1)
  // gives a string without a terminating zero.
  Ok({"reg", "import", "-"},
     "REGEDIT4\n[HKCU\\t]\n@=\"d\"\n\"n\"=dword:0000001b\n\"b\"=hex:00,1f\n"
     "\"m\"=hex(7):61,00,62,00,00\n\"raw\"=hex(1):61,62\n[HKCU\\t\\Sub]\n");
  // Values come first in stored order, then a blank line, then the subkeys. dword 0000001b shows
  // as 0x1b.
  EXPECT_EQ(Ok({"reg", "query", "HKEY_CURRENT_USER\\T"}),
            "HKEY_CURRENT_USER\\t\n"
            "    (Default)    REG_SZ    d\n"
            "    n    REG_DWORD    0x1b\n"
            "    b    REG_BINARY    001F\n"
            "    m    REG_MULTI_SZ    a\\0b\n"
            "    raw    REG_SZ    ab\n\n"
            "HKEY_CURRENT_USER\\t\\Sub\n");
  // The value name "N" matches the stored "n", and the output uses the stored spelling.
  EXPECT_EQ(Ok({"reg", "query", "HKCU\\t", "N"}),
            "HKEY_CURRENT_USER\\t\n    n    REG_DWORD    0x1b\n");
  // A missing value exits with 1 and reports the key as it was written, HKCU\t.
  Result missing = Run({"reg", "query", "HKCU\\t", "none"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "station reg query: HKCU\\t value \"none\": The file or registry key "
            "could not be found.\n");
}

TEST_F(StationToolTest, ExportOfAnImportReproducesIt) {
  // The text must come back byte for byte. This includes the blank line after each key, the
  // escaped backslash and quote, and the wrapped hex line continued with "\" and two spaces.
  const std::string file =
      "REGEDIT4\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n"
      "@=\"default\"\n"
      "\"Layout File\"=\"rom\\\\keys \\\"so\\\"\"\n"
      "\"no zero\"=hex(1):72,6f,6d,61,6b,65,79,73\n"
      "\"count\"=dword:ffffffff\n"
      "\"blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
      "  16,17,18,19\n"
      "\"expand\"=hex(2):25,41,25,00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\00000409]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\0000041D]\n"
      "\"Layout Text\"=\"Swedish\"\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\0001041d]\n"
      "\n";
  Ok({"reg", "import", dir_.Write("in.reg", file)});
  // The key is named with a different case than in the file, and the export still reproduces the
  // file's spelling.
  EXPECT_EQ(Ok({"reg", "export", "HKLM\\Software\\Test"}), file);
  // Through a file and into another station: the same text again.
  Ok({"reg", "export", "HKLM\\SOFTWARE\\Test", dir_.path() + "/out.reg"});
  EXPECT_EQ(dir_.Read("out.reg"), file);
  Ok({"reg", "delete", "HKLM\\software\\test"});
  // After the delete the key is gone, so exporting it fails with status 1.
  EXPECT_EQ(Run({"reg", "export", "HKLM\\SOFTWARE\\Test"}).status, 1);
  Ok({"reg", "import", dir_.path() + "/out.reg"});
  EXPECT_EQ(Ok({"reg", "export", "HKLM\\SOFTWARE\\Test"}), file);

  // The value without a terminating zero kept its eight bytes.
  std::string error;
  const nt::StationPaths station{Root()};
  // The hives are opened directly to read the stored size, which the .reg text cannot show.
  auto registry =
      nt::OpenHiveRegistry(station.MachineHive(), station.UserHive(nt::CurrentUserName()), &error);
  ASSERT_NE(registry, nullptr) << error;
  HKEY key = nullptr;
  ASSERT_EQ(registry->OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  ASSERT_EQ(registry->QueryValue(key, "no zero", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The eight bytes of hex(1) are stored as given, and no terminating zero is added.
  EXPECT_EQ(size, 8u);
}

TEST_F(StationToolTest, ExportReplacesFilesAndWritesThroughFifosAndDevices) {
  // Should the export block on a FIFO, SIGALRM's default action ends the whole test process after
  // 120 s, instead of letting it hang.
  alarm(120);  // an export that waits for a FIFO's reader ends the test here
  const bool root = geteuid() == 0;
  Ok({"reg", "import", "-"}, "REGEDIT4\n[HKCU\\t]\n\"n\"=\"v\"\n");
  const std::string exported = "REGEDIT4\n\n[HKEY_CURRENT_USER\\t]\n\"n\"=\"v\"\n\n";
  const std::string out = dir_.Mkdir("out");
  struct Row {
    const char* name;
    std::function<void(const std::string& target)> make;
    int status;
    std::string err;  // after "station reg export: cannot write TARGET: "
    // Where the export is then found: the file the link leads to, or none.
    std::string holder;
    // needs_root marks a row whose setup needs root to run.
    bool needs_root = false;
  } rows[] = {
      {"a link to a file",
       [&](const std::string& t) {
         dir_.Write("out/real.reg", "old");
         // The link is relative, so it resolves inside out/ to real.reg, whose "old" contents the
         // export must replace.
         symlink("real.reg", t.c_str());
       },
       0, "", out + "/real.reg"},
      {"a dangling link", [&](const std::string& t) { symlink("made.reg", t.c_str()); }, 0, "",
       out + "/made.reg"},
      {"a directory", [&](const std::string& t) { mkdir(t.c_str(), 0755); }, 1, "it is a directory",
       ""},
      {"a FIFO without a reader", [&](const std::string& t) { mkfifo(t.c_str(), 0600); }, 1,
       "no process reads from the FIFO", ""},
      {"a device",
       [&](const std::string& t) {
         // Major 1, minor 3 is the null device on Linux, so the export's bytes are discarded.
         mknod(t.c_str(), S_IFCHR | 0666, makedev(1, 3));  // the null device
       },
       0, "", "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_root && !root) continue;  // mknod needs root
    // The directory is emptied and created again so that one row's target cannot remain for the
    // next.
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    const std::string target = out + "/target.reg";
    row.make(target);
    struct stat before;
    // lstat does not follow links, so `before` records the type of the target itself.
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    const Result result = Run({"reg", "export", "HKCU\\t", target});
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err.empty() ? ""
                                          : "station reg export: cannot write " + target + ": " +
                                                row.err + "\n");
    struct stat after;
    ASSERT_EQ(lstat(target.c_str(), &after), 0);
    // A link must stay a link, a FIFO a FIFO and a device a device. The export writes through the
    // target and never replaces it with a regular file.
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the target was replaced";
    if (!row.holder.empty()) {
      EXPECT_EQ(testing_support::ReadWholeFile(row.holder), exported);
    }
  }

  // A FIFO with a reader gets the export.
  const std::string fifo = out + "/fifo.reg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open without a writer present, so the FIFO has a reader before
  // the export starts.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Ok({"reg", "export", "HKCU\\t", fifo});
  char buffer[256];
  // A single read is enough, because the export is shorter than 256 bytes. A failed read gives an
  // empty string and not a negative length.
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), exported);
  // The alarm is cancelled so that it cannot fire in a later test.
  alarm(0);
}

TEST_F(StationToolTest, Version5FilesImport) {
  std::string file = "\xFF\xFE";
  // A zero byte follows each ASCII character, which together with the FF FE mark makes
  // little-endian UTF-16 with CRLF line ends.
  for (char c : std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Keyboard Layout\\Preload]\r\n"
                            "\"2\"=\"00000418\"\r\n")) {
    file += c;
    file += '\0';
  }
  Ok({"reg", "import", dir_.Write("v5.reg", file)});
  // Value 1 is not in the file, but the query lists it beside the imported 2.
  EXPECT_EQ(Ok({"reg", "query", "HKCU\\Keyboard Layout\\Preload"}),
            "HKEY_CURRENT_USER\\Keyboard Layout\\Preload\n"
            "    1    REG_SZ    00000409\n"
            "    2    REG_SZ    00000418\n\n");
}

TEST_F(StationToolTest, AMalformedImportChangesNothing) {
  // Both hives are exported first, so that after each row the test can prove that neither changed.
  const std::string before = Ok({"reg", "export", "HKCU"});
  const std::string machine_before = Ok({"reg", "export", "HKLM\\SYSTEM"});
  std::string utf16_odd = "\xFF\xFE";
  // Every second byte is zero, as in the Version 5 test. The extra 'x' makes the byte count odd.
  for (char c :
       std::string("Windows Registry Editor Version 5.00\r\n[-HKCU\\Keyboard Layout]\r\n")) {
    utf16_odd += c;
    utf16_odd += '\0';
  }
  utf16_odd += 'x';
  std::string deep = "REGEDIT4\n[-HKCU\\Keyboard Layout]\n[HKCU\\New";
  // "New" followed by 512 "\k" gives 513 levels, one more than the limit.
  for (int i = 0; i < 512; ++i) deep += "\\k";
  deep += "]\n";
  struct Row {
    const char* name;
    std::string file;
    std::string message;
  } rows[] = {
      {"bad header", "REGEDIT5\n[-HKCU\\Keyboard Layout]\n",
       "line 1: expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\""},
      {"good lines before a bad one",
       "REGEDIT4\n[-HKCU\\Keyboard Layout]\n[HKCU\\New]\n\"a\"=\"1\"\n\"b\"=dword:xyz\n",
       "line 5: dword: needs one to eight hexadecimal digits"},
      {"bad hex on a continued line",
       "REGEDIT4\n\n[HKCU\\New]\n\"a\"=hex:00,01,\\\n  02,\\\n  0q\n",
       "line 6: expected two hexadecimal digits"},
      {"a value outside of a key", "REGEDIT4\n\"a\"=\"1\"\n[HKCU\\New]\n",
       "line 2: a value outside of a key"},
      {"an unknown root", "REGEDIT4\n[HKCU\\New]\n[HKEY_CLASSES_ROOT\\.txt]\n",
       "line 3: unknown root key in \"HKEY_CLASSES_ROOT\\.txt\""},
      {"a NUL in a value name after lines for both hives",
       std::string("REGEDIT4\n[HKLM\\SYSTEM\\New]\n\"a\"=\"1\"\n[-HKCU\\Keyboard Layout]\n"
                   "[HKCU\\New]\n\"b") +
           '\0' + "\"=\"2\"\n",
       "line 6: a NUL character in the value name"},
      {"a key name of 256 characters",
       "REGEDIT4\n[-HKLM\\SYSTEM]\n[HKCU\\" + std::string(256, 'n') + "]\n",
       "line 3: a key name longer than 255 characters"},
      {"a key path 513 levels deep", deep, "line 3: a key path deeper than 512 levels"},
      {"an odd last byte of a UTF-16 file", utf16_odd,
       "line 3: the file ends in half a UTF-16 character"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The same bad.reg is overwritten for each row.
    const std::string path = dir_.Write("bad.reg", row.file);
    Result result = Run({"reg", "import", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "station reg import: " + path + ": " + row.message + "; nothing was imported\n");
    EXPECT_EQ(Ok({"reg", "export", "HKCU"}), before);
    EXPECT_EQ(Ok({"reg", "export", "HKLM\\SYSTEM"}), machine_before);
  }
}

TEST_F(StationToolTest, AKey100000LevelsDeepExportsAndDeletesWithoutACrash) {
  Ok({"init"});
  {
    std::string error;
    auto registry = nt::OpenHiveRegistry(
        Root() + "/registry/machine.db",
        Root() + "/registry/users/" + nt::CurrentUserName() + "/hive.db", &error);
    ASSERT_NE(registry, nullptr) << error;
    std::string deep = "deep";
    for (int i = 0; i < 100000; ++i) deep += "\\k";
    HKEY key = nullptr;
    ASSERT_EQ(registry->CreateKey(HKEY_CURRENT_USER, deep.c_str(), nullptr, KEY_ALL_ACCESS, &key,
                                  nullptr),
              ERROR_SUCCESS);
    registry->CloseKey(key);
  }
  // A query lists only the direct subkey, so the depth does not show here.
  EXPECT_EQ(Ok({"reg", "query", "HKCU\\deep"}),
            "HKEY_CURRENT_USER\\deep\nHKEY_CURRENT_USER\\deep\\k\n");
  const Result exported = Run({"reg", "export", "HKCU\\deep"});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err,
            "station reg export: HKCU\\deep: a key below it is deeper than 512 "
            "levels, more than a .reg file holds\n");
  // The delete must remove all 100000 levels, and the query after it proves that the key is gone.
  Ok({"reg", "delete", "HKCU\\deep"});
  EXPECT_EQ(Run({"reg", "query", "HKCU\\deep"}).status, 1);
}

TEST_F(StationToolTest, DeleteRemovesKeysAndValues) {
  Ok({"reg", "import", "-"},
     "REGEDIT4\n[HKCU\\a\\b\\c]\n\"v\"=\"1\"\n[HKCU\\a]\n\"w\"=\"2\"\n\"x\"=\"3\"\n");
  // "W" finds the stored "w", and "A\B" finds "a\b" and deletes c below it as well.
  Ok({"reg", "delete", "HKCU\\a", "W"});
  Ok({"reg", "delete", "HKCU\\A\\B"});
  // What is left is a with only x, because b, c and w are all gone.
  EXPECT_EQ(Ok({"reg", "export", "HKCU\\a"}),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=\"3\"\n\n");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {"a root", {"reg", "delete", "HKLM"}, "HKLM: a root key cannot be deleted"},
      {"a missing key",
       {"reg", "delete", "HKCU\\a\\b"},
       "HKCU\\a\\b: The file or registry key could not be found."},
      {"a missing value",
       {"reg", "delete", "HKCU\\a", "w"},
       "HKCU\\a value \"w\": The file or registry key could not be found."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result result = Run(row.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "station reg delete: " + row.err + "\n");
  }
}

}  // namespace

// The keyboard commands on a new station: its US layout, then a layout
// registered and loaded, typed with and asked about.
TEST_F(StationToolTest, KeyboardCommandsOnTheStationsLayouts) {
  // The layout libraries are looked up in the directory that holds the station binary.
  const std::string kit =
      std::string(STATION_BINARY).substr(0, std::string(STATION_BINARY).rfind('/'));
  // "*" marks the active layout. A new station lists its US layout.
  EXPECT_EQ(Ok({"keyboard"}), "* 00000409  uskeys.so  US\n");
  EXPECT_EQ(Ok({"type", "Shift+H", "I", "Shift+1"}), "Hi!\n");
  // --layout types with a library given by path, without registering it.
  EXPECT_EQ(Ok({"type", "--layout", kit + "/romakeys.so", "AltGr+2", "E"}), "\xC4\x9B\n");

  // The library is copied into system32 so that the registered Layout File, which is a bare file
  // name, can be found there.
  std::filesystem::copy_file(kit + "/romakeys.so", Root() + "/system32/romakeys.so",
                             std::filesystem::copy_options::overwrite_existing);
  Ok({"reg", "import",
      dir_.Write(
          "roma.reg",
          "REGEDIT4\n\n"
          "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\d0010418]\n"
          "\"Layout File\"=\"romakeys.so\"\n\"Layout Text\"=\"Romanian\"\n")});
  // The id is given in upper case and listed in lower case, and the loaded layout becomes the
  // active one.
  EXPECT_EQ(Ok({"keyboard", "load", "D0010418"}),
            "  00000409  uskeys.so  US\n* d0010418  romakeys.so  Romanian\n");
  EXPECT_EQ(Ok({"type", "VK_OEM_1", "Shift+6", "A"}), "\xC3\xAE\xC3\xA2\n");
  // how works in the other direction: from text to the key presses that type it with the active
  // layout.
  EXPECT_EQ(Ok({"keyboard", "how", "\xC4\x9B"}), "AltGr+2 E\n");

  // A layout of the seeded registry whose library the station does not have.
  const Result refused = Run({"keyboard", "load", "00000c0c"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("station keyboard: cannot load keyboard layout 00000c0c: The library "
                              "could not be found. (KBDFC.DLL: ",
                              0),
            0u)
      << refused.err;
  // The refused load leaves the earlier active layout in place.
  EXPECT_EQ(Ok({"keyboard"}), "  00000409  uskeys.so  US\n* d0010418  romakeys.so  Romanian\n");
}

// The layout commands find a registered layout on the station, and a
// library by its name beside the program.
TEST_F(StationToolTest, LayoutCommandsByRegisteredNameAndByLibraryName) {
  // Only the first line of show's output is compared.
  const std::string registered = Ok({"layout", "show", "00000409"});
  EXPECT_EQ(registered.substr(0, registered.find('\n')), "00000409 US (uskeys.so)");
  const std::string by_name = Ok({"layout", "show", "ellkeys"});
  EXPECT_EQ(by_name.substr(0, by_name.find('\n')), "ellkeys");
  const std::string out = dir_.path() + "/xkb";
  EXPECT_EQ(
      Ok({"layout", "export-xkb", "00000409", out}),
      "wrote " + out + "/uskeys.xkb\nwrote " + out + "/uskeys.XCompose\n" +
          "note: key 0x46 \"Scroll Lock\": virtual key 0xE5 types nothing and has no keysym\n"
          "note: left out, having no keycode of their own under Linux: 0x59 (VK_CLEAR) 0x5a "
          "(VK_NONAME) "
          "0x5b (VK_NONAME) 0x5c (VK_NONAME) 0x5d (VK_EREOF) 0x5f (VK_NONAME) 0x66 (0xE8) 0x67 "
          "(0xE5) "
          "0x7c (VK_TAB) e0 0x0f (VK_RMENU) e0 0x3d (VK_F13) e0 0x3e (VK_F14) e0 0x3f (VK_F15) "
          "e0 0x40 (VK_F16) e0 0x41 (0xE3) e0 0x46 (VK_CANCEL) e0 0x4e (VK_ADD)\n");
  EXPECT_TRUE(std::filesystem::exists(out + "/uskeys.xkb"));
}

// station check on stations built with .reg files: each row one thing an
// install or a removal could leave behind.
TEST(StationCheckTest, ReportsWhatAnInstallOrARemovalLeftInconsistent) {
  // This test has no fixture: each row builds its own station in a fresh TempDir.
  const std::string layouts =
      "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";
  const std::string romanian = "[" + layouts + "\\00010418]\n\"Layout File\"=\"romakeys.so\"\n";
  const std::string preload = "[HKEY_CURRENT_USER\\Keyboard Layout\\Preload]\n";
  const std::string user = nt::CurrentUserName();
  // The library's bytes are written into system32 only for the rows that ask for them.
  const std::string library = testing_support::ReadWholeFile(std::string(KIT_DIR) + "/romakeys.so");
  ASSERT_FALSE(library.empty());
  struct Row {
    const char* name;
    std::string reg;
    // The "not a library" row writes bytes that exist but are not an ELF file.
    std::string system32_library;  // romakeys.so's contents; empty: not there
    std::string out;
    int status;
  } rows[] = {
      {"a new station", "", "", "consistent: 63 layouts, 1 user\n", 0},
      {"a whole install", romanian + preload + "\"2\"=\"00010418\"\n", library,
       "consistent: 64 layouts, 1 user\n", 0},
      {"the library missing", romanian, "",
       "layout 00010418: its library romakeys.so is not in the system directory\n", 1},
      {"a library that does not load", romanian, "not a library",
       "layout 00010418: its library romakeys.so does not load: the file is not an ELF library\n",
       1},
      {"a subkey without its Layout File", "[" + layouts + "\\00010418]\n\"Layout Id\"=\"3\"\n", "",
       "layout 00010418: it has no Layout File\n", 1},
      {"a provisioned layout whose library was changed",
       "[" + layouts + "\\00000418]\n\"Layout File\"=\"romakeys.so\"\n", "",
       "layout 00000418: its library romakeys.so is not in the system directory\n", 1},
      {"two values directly under Keyboard Layouts",
       "[" + layouts + "]\n\"00010418\"=\"romakeys.so\"\n\"0001041d\"=\"svenkeys.so\"\n", "",
       "Keyboard Layouts holds 2 values where installs keep one: 00010418, 0001041d\n", 1},
      {"a Preload value naming no layout", preload + "\"2\"=\"00010418\"\n", "",
       "user " + user +
           ": Preload value \"2\" names 00010418, which is no subkey of Keyboard "
           "Layouts\n",
       1},
      {"a gap in Preload", preload + "\"3\"=\"00000418\"\n", "",
       "user " + user + ": Preload value 2 is missing below 3\n", 1},
      {"names that are not positions", preload + "\"x\"=\"00000418\"\n\"02\"=\"0000041d\"\n", "",
       "user " + user + ": Preload value \"x\" is not named by a position (1, 2, ...)\n" + "user " +
           user + ": Preload value \"02\" is not named by a position (1, 2, ...)\n",
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string root = dir.path() + "/station";
    // The run lambda does the same as the fixture's Run, but returns only the status, because each
    // row reads out and err itself.
    auto run = [&](const std::vector<std::string>& args, const std::string& input) {
      const std::string in = dir.Write("in", input);
      const pid_t child = fork();
      if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(STATION_BINARY)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        dup2(open(in.c_str(), O_RDONLY), 0);
        dup2(open((dir.path() + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open((dir.path() + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        setenv("STATION_ROOT", root.c_str(), 1);
        setenv("HOME", dir.path().c_str(), 1);
        execv(STATION_BINARY, argv.data());
        _exit(127);
      }
      int status = 0;
      waitpid(child, &status, 0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The import is the only step that builds the station here. The first row imports the header
    // alone.
    ASSERT_EQ(run({"reg", "import", "-"}, "REGEDIT4\n\n" + row.reg), 0) << dir.Read("err");
    // The library is written after the import, into the system32 folder of the station that the
    // import created.
    if (!row.system32_library.empty())
      dir.Write("station/system32/romakeys.so", row.system32_library);
    EXPECT_EQ(run({"check"}, ""), row.status);
    EXPECT_EQ(dir.Read("out"), row.out);
    // Findings go to stdout, so stderr stays empty even when check exits with 1.
    EXPECT_EQ(dir.Read("err"), "");
  }
}
