/*
 * Builds the sealed station the installer's tests share and gives them direct access to its
 * registry store. The helpers read and write store_ itself rather than registry_, so faults set on
 * the wrapper neither hit nor count these calls. Get and Subkeys step through indexes until the
 * store returns nonzero, and Layouts combines them over the Keyboard Layouts key.
 */
#include "tests/installer/installer_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "nt/errors.h"

namespace installer_test {

std::string KitLibrary(const std::string& file) {
  // A missing file fails the test through EXPECT_TRUE without stopping it, and the read then
  // yields no bytes.
  std::ifstream in(std::string(KIT_DIR) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in.good()) << file << " is not in the kit";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Members are built in declaration order, which this list follows: dir_ comes first because later
// members take paths from it, and scope_ comes last so every service it installs already exists.
InstallerTest::InstallerTest()
    : store_(nt::MakeMemoryRegistry()),
      registry_(*store_),
      host_files_(dir_.Mkdir("station/system32")),
      files_(host_files_, dir_.Mkdir("kit"), dir_.path()),
      profile_(files_),
      mutexes_(nt::StationPaths{dir_.path() + "/station"}),
      scope_(nt::Services{.files = &files_,
                          .profile = &profile_,
                          .ui = &ui_,
                          .registry = &registry_,
                          .keyboard = &keyboard_,
                          .sync = &mutexes_}) {
  dir_.Mkdir("station/registry");
  // Seeds an empty Keyboard Layouts key and a Preload list holding only 00000409, the name
  // RecordingKeyboard starts with as active.
  Put(HKEY_LOCAL_MACHINE, kLayoutsKey, {});
  Put(HKEY_CURRENT_USER, kPreloadKey, {{"1", "00000409"}});
}

void InstallerTest::Put(HKEY root, const std::string& path, const Values& values) {
  HKEY key;
  DWORD disposition;
  ASSERT_EQ(store_->CreateKey(root, path.c_str(), "", KEY_ALL_ACCESS, &key, &disposition), 0);
  for (const auto& [name, data] : values) {
    ASSERT_EQ(
        store_->SetValue(key, name.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                         static_cast<DWORD>(data.size())),
        0);
  }
  store_->CloseKey(key);
}

std::optional<Values> InstallerTest::Get(HKEY root, const std::string& path) {
  HKEY key;
  if (store_->OpenKey(root, path.c_str(), KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  Values values;
  for (DWORD index = 0;; ++index) {
    char name[256];
    BYTE data[1024];
    DWORD name_length = sizeof name, data_length = sizeof data, type = 0;
    // Any nonzero result ends the list, whether at its end or at a value too big for the buffers.
    if (store_->EnumValue(key, index, name, &name_length, &type, data, &data_length) != 0) break;
    // strnlen stops at the first NUL, so 00000409 written by Put as 8 bytes reads back as the same
    // 8 characters.
    values.emplace_back(std::string(name, name_length),
                        std::string(reinterpret_cast<char*>(data),
                                    strnlen(reinterpret_cast<char*>(data), data_length)));
  }
  store_->CloseKey(key);
  return values;
}

std::vector<std::string> InstallerTest::Subkeys(HKEY root, const std::string& path) {
  std::vector<std::string> names;
  HKEY key;
  if (store_->OpenKey(root, path.c_str(), KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD length = sizeof name;
    if (store_->EnumKey(key, index, name, &length, nullptr, nullptr) != 0) break;
    names.emplace_back(name, length);
  }
  store_->CloseKey(key);
  return names;
}

std::map<std::string, Values> InstallerTest::Layouts() {
  std::map<std::string, Values> layouts;
  for (const std::string& name : Subkeys(HKEY_LOCAL_MACHINE, kLayoutsKey)) {
    layouts[name] = *Get(HKEY_LOCAL_MACHINE, std::string(kLayoutsKey) + "\\" + name);
  }
  return layouts;
}

framework::BoxRecord InstallerTest::SystemErrorBox(DWORD code, UINT type) {
  return framework::BoxRecord{owner(), nt::DescribeError(code), "GetLastError", type};
}

}  // namespace installer_test
