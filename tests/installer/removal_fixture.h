// A station of several users for the tests of layinst's commands: "ana" runs
// them (HKEY_CURRENT_USER of the fixture's registry is hers), "bo" and "cy"
// have hives of their own; every user has a keyboard session in memory.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nt/keyboard/session_store.h"
#include "tests/installer/installer_fixture.h"
#include "tests/installer/station_users_fake.h"
#include "tests/installer/test_security.h"

namespace installer_test {

inline constexpr char kRomanian[] = "Romanian (MV-B7 keyboard)";

class RemovalFixture : public InstallerTest {
 public:
  RemovalFixture();

  // The registry whose HKEY_CURRENT_USER is the user's hive.
  nt::Registry& Hive(const std::string& user);
  void PutPreload(const std::string& user, const Values& values);
  std::optional<Values> Preload(const std::string& user);
  nt::kbd::MemorySessionStore& Session(const std::string& user) { return sessions_[user]; }
  void SetSession(const std::string& user, const nt::kbd::KeyboardSession& session);
  // Romanian (00010418) as the last installation, preloaded by ana and bo,
  // loaded by ana and cy; cy has only Swedish preloaded.
  void PutRomanianInUse();

  // The commands as layinst runs them, their lines collected.
  int Install(const std::string& label, bool overwrite, std::vector<std::string>* lines);
  int Remove(const std::string& label, std::vector<std::string>* lines);

  // Whether system32 holds `file`.
  bool Installed(const std::string& file);
  // All that an install or a removal may change, as text: the Keyboard
  // Layouts key, every user's Preload values, system32's files.
  std::string State();

  static const std::vector<std::string> kUsers;
  std::map<std::string, std::unique_ptr<nt::Registry>> hives_;  // of bo and cy
  std::map<std::string, nt::kbd::MemorySessionStore> sessions_;
  TestSecurity security_;
  FakeStationUsers users_;
  nt::ScopedServices removal_scope_;
};

}  // namespace installer_test
