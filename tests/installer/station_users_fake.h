// The users of a station for the installer's tests: each user's hive is
// HKEY_CURRENT_USER of a registry of the test's, each keyboard session a
// store of the test's. A user can be made to fail.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "nt/errors.h"
#include "nt/keyboard/driver.h"
#include "nt/keyboard/session_store.h"
#include "nt/registry.h"
#include "nt/station_users.h"
#include "nt/system.h"

namespace installer_test {

class FakeStationUsers : public nt::StationUsers {
 public:
  void Add(const std::string& user, nt::Registry& registry, nt::kbd::SessionStore& session) {
    users_[user] = {&registry, &session};
  }
  void Clear() { users_.clear(); }

  DWORD List(std::vector<std::string>* users, std::string*) override {
    users->clear();
    for (const auto& [name, user] : users_) users->push_back(name);
    return ERROR_SUCCESS;
  }

  DWORD Run(const std::string& user, const Work& work, std::string* reply,
            std::string* error) override {
    const auto found = users_.find(user);
    if (found == users_.end()) return ERROR_FILE_NOT_FOUND;
    if (failing.count(user) != 0) {
      *error = "the hive of user " + user + ": " + nt::DescribeError(failing.at(user));
      return failing.at(user);
    }
    nt::Registry& registry = wrap ? wrap(*found->second.registry) : *found->second.registry;
    nt::ScopedServices services({.registry = &registry});
    const LONG result = registry.Transact(HKEY_CURRENT_USER,
                                          [&]() -> LONG { return static_cast<LONG>(work(reply)); });
    if (result != ERROR_SUCCESS)
      *error = "the hive of user " + user + ": " + nt::DescribeError(result);
    return static_cast<DWORD>(result);
  }

  DWORD Unload(const std::string& user, const std::string& name, const std::string& fallback,
               std::string*) override {
    const auto found = users_.find(user);
    if (found == users_.end()) return ERROR_FILE_NOT_FOUND;
    constexpr DWORD kNoSession = ERROR_NO_MORE_ITEMS;
    const DWORD result =
        found->second.session->Update([&](nt::kbd::KeyboardSession& session, bool stored) {
          if (!stored) return kNoSession;
          nt::kbd::UnloadFromSession(session, name, fallback);
          return static_cast<DWORD>(ERROR_SUCCESS);
        });
    return result == kNoSession ? ERROR_SUCCESS : result;
  }

  // The registry each Run installs, in place of the user's own: for faults.
  std::function<nt::Registry&(nt::Registry&)> wrap;
  // Users whose hive cannot be read, and the error.
  std::map<std::string, DWORD> failing;

 private:
  struct User {
    nt::Registry* registry;
    nt::kbd::SessionStore* session;
  };
  std::map<std::string, User> users_;
};

}  // namespace installer_test
