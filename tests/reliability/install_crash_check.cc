// Kills installers with SIGKILL in the middle of whole installs (`layinst
// --install` of a random keyboard of the kit, the Install command of the
// dialog without its window, on a station with SQLite hives) and checks
// after each kill that every library in the system
// directory is whole (byte-equal to its source) and that both hives pass
// SQLite's integrity check. A kill between naming a replacement and renaming
// it over the old file may leave that one temporary file (Linux has no step
// that does both); the next copy into the directory removes it, so at most
// one is ever there and none after the last install, which must run to its
// success message. An installer that finishes before its kill is run
// again; only kills count.
//
//   install_crash_check [KILLS]     (200 when not given)
//
// Most kills come after a random delay; some come the moment a new name
// appears in the system directory, while a copy is being made.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "nt/provision.h"
#include "nt/registry/hive_file.h"
#include "nt/station.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Keyboard {
  const char* key;
  const char* label;
  const char* file;
};

constexpr Keyboard kKeyboards[] = {
    {"0418", "Romanian (MV-B7 keyboard)", "romakeys.so"},
    {"041d", "Swedish (MV-A2 keyboard)", "svenkeys.so"},
    {"0408", "Greek (MV-B7 keyboard)", "ellkeys.so"},
    {"0813", "Flemish (MV-A2 keyboard)", "vlamkeys.so"},
};

// A name of a copy's temporary file: "." NAME ".layinst-" and six characters.
bool IsTemporaryName(const std::string& name) {
  const std::string mark = ".layinst-";
  return name.size() > 1 + mark.size() + 6 && name[0] == '.' &&
         name.compare(name.size() - 6 - mark.size(), mark.size(), mark) == 0;
}

// What is wrong with the system directory, one line each; empty when sound.
// `temporaries` is how many temporary files of killed copies may be there.
std::vector<std::string> CheckSystemDirectory(const std::string& directory,
                                              const std::map<std::string, std::string>& sources,
                                              int temporaries) {
  std::vector<std::string> problems;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    const auto source = sources.find(name);
    if (source == sources.end() && IsTemporaryName(name) && temporaries > 0) {
      --temporaries;
    } else if (source == sources.end()) {
      problems.push_back("a file left behind: " + name);
    } else if (!entry.is_regular_file() ||
               testing_support::ReadWholeFile(entry.path().string()) != source->second) {
      problems.push_back(name + " is not whole");
    }
  }
  return problems;
}

// Waits until `directory` gains a name or `limit` passes; true on a name.
bool WaitForNewName(int watch, std::chrono::milliseconds limit) {
  pollfd ready{watch, POLLIN, 0};
  return poll(&ready, 1, static_cast<int>(limit.count())) > 0;
}

void Drain(int watch) {
  char events[4096];
  while (read(watch, events, sizeof events) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::atoi(argv[1]) : 200;
  testing_support::TempDir dir;
  const nt::StationPaths station{dir.path() + "/station"};
  std::string error;
  const std::string us = std::string(KIT_DIR) + "/uskeys.so";
  if (nt::ProvisionStation(station, nt::CurrentUserName(), {.us_library = us}, &error) != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The kit's four libraries are the sources of the system directory's
  // files, with uskeys.so from provisioning.
  std::map<std::string, std::string> sources{{"uskeys.so", testing_support::ReadWholeFile(us)}};
  for (const Keyboard& k : kKeyboards) {
    sources[k.file] = testing_support::ReadWholeFile(std::string(KIT_DIR) + "/" + k.file);
  }
  const auto install = [&](const Keyboard& k) {
    return std::vector<std::string>{LAYINST, "--install", k.label, "--overwrite", "yes"};
  };
  const std::string round_output = dir.path() + "/round";
  const testing_support::ChildOptions options{.environment = {{"STATION_ROOT", station.root}},
                                              .stdout_path = round_output};
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 ||
      inotify_add_watch(watch, station.SystemDirectory().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    std::perror("inotify");
    return 1;
  }

  std::mt19937 random(std::random_device{}());
  // An install takes a few milliseconds, starting the installer some more.
  std::uniform_int_distribution<int> delay(0, 30000);  // microseconds
  std::uniform_int_distribution<size_t> keyboard(0, std::size(kKeyboards) - 1);
  std::bernoulli_distribution during_copy(0.3);
  int failures = 0;
  int killed = 0;
  int finished = 0;
  int at_copies = 0;
  for (int round = 0; killed < kills && failures == 0; ++round) {
    if (round > 20 * kills) {
      std::fprintf(stderr, "%d installers finished before their kill; %d killed\n", finished,
                   killed);
      return 1;
    }
    Drain(watch);
    testing_support::ChildProcess installer(install(kKeyboards[keyboard(random)]), options);
    if (!installer.started()) return 1;
    bool at_copy = false;
    if (during_copy(random) && WaitForNewName(watch, std::chrono::milliseconds(2000))) {
      at_copy = true;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    }
    kill(installer.pid(), SIGKILL);
    const auto status = installer.WaitForExit(std::chrono::seconds(10));
    if (status == 128 + SIGKILL) {
      ++killed;
      if (at_copy) ++at_copies;
    } else if (status == 0) {
      ++finished;
    } else {
      std::fprintf(stderr, "round %d: the installer failed by itself (status %d):\n%s", round,
                   status.value_or(-1), testing_support::ReadWholeFile(round_output).c_str());
      ++failures;
      break;
    }
    for (const std::string& problem : CheckSystemDirectory(station.SystemDirectory(), sources, 1)) {
      std::fprintf(stderr, "round %d: %s\n", round, problem.c_str());
      ++failures;
    }
    for (const std::string& hive :
         {station.MachineHive(), station.UserHive(nt::CurrentUserName())}) {
      std::string report;
      if (!nt::CheckHiveIntegrity(hive, &report)) {
        std::fprintf(stderr, "round %d: %s fails the integrity check: %s\n", round, hive.c_str(),
                     report.c_str());
        ++failures;
      }
    }
  }
  close(watch);
  if (failures != 0) return 1;

  // The station still takes an install, though the last installer died
  // holding the install mutex.
  const std::string output = dir.path() + "/last";
  testing_support::ChildProcess last(
      install(kKeyboards[0]),
      {.environment = {{"STATION_ROOT", station.root}}, .stdout_path = output});
  if (last.WaitForExit(std::chrono::seconds(60)) != 0) {
    std::fprintf(stderr, "an install after the kills failed:\n%s",
                 testing_support::ReadWholeFile(output).c_str());
    return 1;
  }
  for (const std::string& problem : CheckSystemDirectory(station.SystemDirectory(), sources, 0)) {
    std::fprintf(stderr, "after the last install: %s\n", problem.c_str());
    return 1;
  }
  std::printf(
      "install_crash_check: %d installers killed, %d of them as a file was being made (%d "
      "finished first); the system directory and both hives sound after each kill and no "
      "temporary file after the last install\n",
      killed, at_copies, finished);
  return 0;
}
