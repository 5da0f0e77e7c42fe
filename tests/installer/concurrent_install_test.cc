// Two installers on one station at the same moment, as two real processes,
// each installing a library of its own for one language: the install mutex
// makes them take turns, so both get a layout key and a Layout Id of their
// own and both registrations are kept. An install and a removal at once take
// turns too: the station is consistent after them, in the state of the one
// that came second.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "nt/provision.h"
#include "nt/registry.h"
#include "nt/registry/hive_file.h"
#include "nt/station.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Rounds of the first test; the second test runs half as many. Repeating the race makes it more
// likely that the two processes really overlap in at least one round.
constexpr int kRounds = 50;
// Key under HKEY_LOCAL_MACHINE with one subkey per layout; Registrations enumerates it, and its
// Layout File values are what the test matches on.
constexpr char kLayouts[] = "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";

// One layout subkey as found: its subkey name and its "Layout Id" text, which is empty when that
// value is absent.
struct Registration {
  std::string key;
  std::string id;
};

// Returns "" when the query fails, so a missing value and an empty one look the same to callers.
// Only 255 of the 256 bytes are offered, so the last stays zero, and strnlen stops at the first
// NUL or at the size written back. For example, "0418" plus its NUL with size 5 gives "0418".
std::string ReadText(nt::Registry& registry, HKEY key, const char* name) {
  char data[256] = {};
  DWORD size = sizeof data - 1;
  if (registry.QueryValue(key, name, nullptr, reinterpret_cast<BYTE*>(data), &size) != 0) return "";
  return std::string(data, strnlen(data, size));
}

// Every layout key by its Layout File.
std::multimap<std::string, Registration> Registrations(nt::Registry& registry) {
  // Keyed by Layout File text. It is a multimap because two subkeys can name the same file, and
  // the test counts such duplicates with equal_range.
  std::multimap<std::string, Registration> found;
  HKEY layouts;
  // A missing Keyboard Layouts key yields an empty map, not an error; the count assertions then
  // fail instead.
  if (registry.OpenKey(HKEY_LOCAL_MACHINE, kLayouts, KEY_READ, &layouts) != 0) return found;
  // Enumerates by index until EnumKey returns nonzero. The end of the list and any other error
  // both stop the loop.
  for (DWORD index = 0;; ++index) {
    char name[64];
    // Reset on each pass because EnumKey takes it as the buffer size and can write the name's
    // length back into it.
    DWORD length = sizeof name;
    if (registry.EnumKey(layouts, index, name, &length, nullptr, nullptr) != 0) break;
    HKEY layout;
    // A subkey that will not open is skipped; nothing was opened, so there is nothing to close.
    if (registry.OpenKey(layouts, name, KEY_READ, &layout) != 0) continue;
    found.emplace(ReadText(registry, layout, "Layout File"),
                  Registration{name, ReadText(registry, layout, "Layout Id")});
    registry.CloseKey(layout);
  }
  registry.CloseKey(layouts);
  return found;
}

// Reads Preload entries "1", "2", … and stops at the first one that is missing or empty, so
// entries after a gap are not seen. It returns a set because the test only asks whether a key is
// present.
std::set<std::string> Preloaded(nt::Registry& registry) {
  std::set<std::string> keys;
  HKEY preload;
  if (registry.OpenKey(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", KEY_READ, &preload) != 0) {
    return keys;
  }
  for (int i = 1;; ++i) {
    const std::string key = ReadText(registry, preload, std::to_string(i).c_str());
    if (key.empty()) break;
    keys.insert(key);
  }
  registry.CloseKey(preload);
  return keys;
}

// Reopens the child's stdout file every millisecond for up to 30 seconds, so text written since
// the last look is seen. Returns false on timeout.
bool WaitForReady(const std::string& output) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(output);
    std::string line;
    if (std::getline(in, line) && line == "ready") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(ConcurrentInstallTest, TwoInstallersOfOneLanguageKeepBothRegistrations) {
  testing_support::TempDir dir;
  const nt::StationPaths station{dir.path() + "/station"};
  std::string error;
  ASSERT_EQ(nt::ProvisionStation(station, nt::CurrentUserName(),
                                 {.us_library = std::string(KIT_DIR) + "/uskeys.so"}, &error),
            ERROR_SUCCESS)
      << error;
  // The same library bytes go into both kits under different names, so the two registrations
  // differ only in Layout File.
  const std::string library = testing_support::ReadWholeFile(std::string(KIT_DIR) + "/romakeys.so");
  // Start file handed to each child with --go. The test creates it only after both children
  // printed "ready", and removes it after each round so the next round's children wait again.
  const std::string go = dir.path() + "/go";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<testing_support::ChildProcess>> installers;
    std::vector<std::string> outputs;
    for (const char* side : {"a", "b"}) {
      // Each its own kit: one catalogue key, 0418, for two libraries.
      const std::string kit = dir.Mkdir(std::string("kit-") + side);
      // Names carry side and round, for example "a7.so" and "b7.so" in round 7, so this round's
      // registrations are told apart from earlier rounds' in the same station.
      const std::string file = side + std::to_string(round) + ".so";
      // Both kits list the same catalogue key, 0418, with the texts "Romanian a" and "Romanian b";
      // the child's last argument picks its own by that text.
      dir.Write(std::string("kit-") + side + "/keyboard.ini",
                std::string("[OptionsTextENG]\n0418=\"Romanian ") + side +
                    "\"\n[Options]\n0418=" + file + "\n");
      dir.Write(std::string("kit-") + side + "/" + file, library);
      outputs.push_back(dir.path() + "/out-" + side);
      // Each child runs in its own kit folder, with STATION_ROOT set to the shared station and its
      // stdout in the file WaitForReady reads.
      installers.push_back(std::make_unique<testing_support::ChildProcess>(
          std::vector<std::string>{SCRIPTED_INSTALL, "--go", go, std::string("Romanian ") + side},
          testing_support::ChildOptions{.environment = {{"STATION_ROOT", station.root}},
                                        .directory = kit,
                                        .stdout_path = outputs.back()}));
    }
    // Both must be ready before the start file appears; otherwise one could finish before the
    // other started, and the round would test nothing concurrent.
    for (const std::string& output : outputs) ASSERT_TRUE(WaitForReady(output)) << output;
    dir.Write("go", "");
    for (size_t i = 0; i < installers.size(); ++i) {
      const auto status = installers[i]->WaitForExit(std::chrono::seconds(60));
      EXPECT_EQ(status, std::optional<int>(0)) << testing_support::ReadWholeFile(outputs[i]);
    }
    std::filesystem::remove(go);

    // Opened only after both children exited, so the reads see both installs' final writes.
    auto registry = nt::OpenHiveRegistry(station.MachineHive(),
                                         station.UserHive(nt::CurrentUserName()), &error);
    ASSERT_NE(registry, nullptr) << error;
    const auto registrations = Registrations(*registry);
    const auto a = registrations.equal_range("a" + std::to_string(round) + ".so");
    const auto b = registrations.equal_range("b" + std::to_string(round) + ".so");
    // Exactly one each: zero means a registration was lost, two means one library was registered
    // twice.
    ASSERT_EQ(std::distance(a.first, a.second), 1) << "the first library's registration";
    ASSERT_EQ(std::distance(b.first, b.second), 1) << "the second library's registration";
    EXPECT_NE(a.first->second.key, b.first->second.key);
    // Ids are gathered from every subkey, earlier rounds included, skipping absent ones. Each new
    // id must occur once in the whole set, so neither install took an id that another key holds.
    std::multiset<std::string> ids;
    for (const auto& [file, registration] : registrations) {
      if (!registration.id.empty()) ids.insert(registration.id);
    }
    EXPECT_EQ(ids.count(a.first->second.id), 1u) << "Layout Id " << a.first->second.id;
    EXPECT_EQ(ids.count(b.first->second.id), 1u) << "Layout Id " << b.first->second.id;
    const std::set<std::string> preloaded = Preloaded(*registry);
    EXPECT_EQ(preloaded.count(a.first->second.key), 1u);
    EXPECT_EQ(preloaded.count(b.first->second.key), 1u);
    // Stops at the first failing round, so the output carries one round's trace rather than up to
    // 50.
    if (HasFailure()) break;
  }
}

TEST(ConcurrentInstallTest, AnInstallAndARemovalAtOnceTakeTurns) {
  testing_support::TempDir dir;
  const nt::StationPaths station{dir.path() + "/station"};
  const testing_support::ChildOptions quiet{.environment = {{"STATION_ROOT", station.root}}};
  // Starts LAYINST with the given option and a fixed label, with stdout going to the given file;
  // the caller owns the returned process.
  const auto layinst = [&](const char* option, const std::string& output) {
    testing_support::ChildOptions options = quiet;
    options.stdout_path = output;
    return std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{LAYINST, option, "Romanian (MV-B7 keyboard)"}, options);
  };
  const std::string library = station.SystemDirectory() + "/romakeys.so";
  const std::string install_out = dir.path() + "/install";
  const std::string remove_out = dir.path() + "/remove";
  for (int round = 0; round < kRounds / 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round starts uninstalled: a previous round's surviving install is removed first, and
    // that removal must succeed.
    if (std::filesystem::exists(library)) {
      ASSERT_EQ(layinst("--remove", remove_out)->WaitForExit(std::chrono::seconds(60)), 0)
          << testing_support::ReadWholeFile(remove_out);
    }
    // Started back to back with no start file, so either one may take the mutex first; the
    // branches below accept both orders.
    auto installer = layinst("--install", install_out);
    auto remover = layinst("--remove", remove_out);
    EXPECT_EQ(installer->WaitForExit(std::chrono::seconds(60)), 0)
        << testing_support::ReadWholeFile(install_out);
    const auto removed = remover->WaitForExit(std::chrono::seconds(60));
    const std::string said = testing_support::ReadWholeFile(remove_out);
    if (removed == 0) {
      // The removal came second and undid the install.
      EXPECT_NE(said.find("successfully removed"), std::string::npos) << said;
      EXPECT_FALSE(std::filesystem::exists(library));
    } else {
      // The removal came first and found nothing; the install stands.
      EXPECT_EQ(removed, 1);
      EXPECT_NE(said.find("is not installed"), std::string::npos) << said;
      EXPECT_TRUE(std::filesystem::exists(library));
    }
    const std::string check_out = dir.path() + "/check";
    testing_support::ChildOptions options = quiet;
    options.stdout_path = check_out;
    // After either order, the station tool's check must exit 0 and report a line beginning
    // "consistent: ".
    testing_support::ChildProcess check({STATION, "check"}, options);
    EXPECT_EQ(check.WaitForExit(std::chrono::seconds(60)), 0)
        << testing_support::ReadWholeFile(check_out);
    EXPECT_TRUE(testing_support::ReadWholeFile(check_out).starts_with("consistent: "))
        << testing_support::ReadWholeFile(check_out);
    if (HasFailure()) break;
  }
}

}  // namespace
