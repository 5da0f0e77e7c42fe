/*
 * Builds a three-user station for the removal tests. ana's hive is the fixture's own store, while
 * bo and cy each get a fresh memory registry, and every user is registered with FakeStationUsers
 * together with a session store. removal_scope_ makes the test security and these users the active
 * services for the fixture's lifetime, so unattended Install and Remove reach every user through
 * them. The helpers seed and read each user's Preload key and session, run the commands with their
 * lines collected, and render the whole station as text for before-and-after comparisons.
 */
#include "tests/installer/removal_fixture.h"

#include <filesystem>
#include <set>

#include "installer/app/unattended.h"
#include "nt/reg_key.h"

namespace installer_test {

// This order is the order in which the constructor adds the users and State() prints them.
const std::vector<std::string> RemovalFixture::kUsers = {"ana", "bo", "cy"};

// removal_scope_ is declared after security_ and users_, so both already exist when their
// addresses are taken here.
RemovalFixture::RemovalFixture()
    : removal_scope_(nt::Services{.security = &security_, .users = &users_}) {
  dir_.Write("kit/keyboard.ini", KitLibrary("keyboard.ini"));
  dir_.Write("kit/romakeys.so", KitLibrary("romakeys.so"));
  dir_.Write("kit/svenkeys.so", KitLibrary("svenkeys.so"));
  // These hives must exist before the loop below, because Hive() looks them up with at(), which
  // throws for a missing user.
  hives_["bo"] = nt::MakeMemoryRegistry();
  hives_["cy"] = nt::MakeMemoryRegistry();
  // sessions_[user] default-constructs each store on first use, and std::map nodes keep their
  // addresses, so users_ may hold pointers to them.
  for (const std::string& user : kUsers) users_.Add(user, Hive(user), sessions_[user]);
}

nt::Registry& RemovalFixture::Hive(const std::string& user) {
  // ana shares store_, so her Preload is HKEY_CURRENT_USER of the very registry the commands use;
  // any name other than the three users throws std::out_of_range.
  return user == "ana" ? *store_ : *hives_.at(user);
}

void RemovalFixture::PutPreload(const std::string& user, const Values& values) {
  nt::Registry& hive = Hive(user);
  // The old key is deleted first so that it ends up holding exactly `values`. With an empty list
  // the key still exists, but with no values.
  nt::DeleteKeyTree(hive, HKEY_CURRENT_USER, kPreloadKey);
  HKEY key;
  DWORD disposition;
  // ASSERT_EQ in a void helper only returns from the helper; the calling test keeps running.
  ASSERT_EQ(hive.CreateKey(HKEY_CURRENT_USER, kPreloadKey, "", KEY_ALL_ACCESS, &key, &disposition),
            0);
  for (const auto& [name, data] : values) {
    // The length excludes the terminating null, so each REG_SZ is stored without one.
    ASSERT_EQ(hive.SetValue(key, name.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size())),
              0);
  }
  hive.CloseKey(key);
}

std::optional<Values> RemovalFixture::Preload(const std::string& user) {
  nt::RegKey key;
  // A nonzero result means the key could not be opened, and it is reported as nullopt, which is
  // distinct from an existing key with no values.
  if (nt::RegKey::Open(Hive(user), HKEY_CURRENT_USER, kPreloadKey, KEY_READ, &key)) {
    return std::nullopt;
  }
  Values values;
  nt::RegValue value;
  // Values are enumerated by index until ValueAt stops returning ERROR_SUCCESS, so they come back
  // in the registry's enumeration order.
  for (DWORD i = 0; key.ValueAt(i, &value) == ERROR_SUCCESS; ++i) {
    values.emplace_back(value.name, value.data);
  }
  return values;
}

void RemovalFixture::SetSession(const std::string& user, const nt::kbd::KeyboardSession& session) {
  // The bool argument is ignored: the stored session is replaced wholesale whether or not one was
  // stored before.
  ASSERT_EQ(sessions_[user].Update([&](nt::kbd::KeyboardSession& stored, bool) {
    stored = session;
    return static_cast<DWORD>(ERROR_SUCCESS);
  }),
            ERROR_SUCCESS);
}

// Sets 00010418 as the only last-installation value, so a removal of Romanian finds it as its own.
void RemovalFixture::PutRomanianInUse() {
  Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {{"00010418", "romakeys.so"}});
  PutPreload("ana", {{"1", "00000409"}, {"2", "00010418"}, {"3", "0000041d"}});
  PutPreload("bo", {{"1", "00010418"}, {"2", "00000409"}});
  PutPreload("cy", {{"1", "0000041d"}});
  SetSession("ana", {{"00000409", "00010418"}, "00010418"});
  SetSession("cy", {{"0000041d", "00010418"}, "0000041d"});
}

int RemovalFixture::Install(const std::string& label, bool overwrite,
                            std::vector<std::string>* lines) {
  lines->clear();
  testing::internal::CaptureStdout();  // the privilege check's diagnostic
  const int status = unattended::Install(
      label, std::nullopt, overwrite, [lines](const std::string& line) { lines->push_back(line); });
  testing::internal::GetCapturedStdout();
  return status;
}

int RemovalFixture::Remove(const std::string& label, std::vector<std::string>* lines) {
  lines->clear();
  testing::internal::CaptureStdout();
  const int status =
      unattended::Remove(label, [lines](const std::string& line) { lines->push_back(line); });
  testing::internal::GetCapturedStdout();
  return status;
}

bool RemovalFixture::Installed(const std::string& file) {
  // Checks existence only, not the file's contents.
  return std::filesystem::exists(dir_.path() + "/station/system32/" + file);
}

std::string RemovalFixture::State() {
  std::string text = "Keyboard Layouts:";
  // A missing key leaves only the heading.
  if (auto values = Get(HKEY_LOCAL_MACHINE, kLayoutsKey)) {
    for (const auto& [name, data] : *values) text += " " + name + "=" + data;
  }
  for (const std::string& subkey : Subkeys(HKEY_LOCAL_MACHINE, kLayoutsKey)) {
    text += "\n  " + subkey + ":";
    // Dereferenced without a check: each listed subkey is read right after Subkeys() named it.
    const Values values = *Get(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\" + subkey);
    for (const auto& [name, data] : values) text += " " + name + "=" + data;
  }
  for (const std::string& user : kUsers) {
    text += "\n" + user + " Preload:";
    if (auto values = Preload(user)) {
      for (const auto& [name, data] : *values) text += " " + name + "=" + data;
    }
  }
  text += "\nsystem32:";
  // The set sorts the names so the text does not depend on directory iteration order.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/station/system32")) {
    files.insert(entry.path().filename().string());
  }
  for (const std::string& file : files) text += " " + file;
  return text;
}

}  // namespace installer_test
