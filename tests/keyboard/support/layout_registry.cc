/*
 * Writes the values the keyboard driver reads into the in-memory registry: plain text values, a
 * layout's Layout File under Keyboard Layouts, and the user's numbered Preload list. SetText opens
 * or creates its key, writes the value and closes the key again.
 */
#include "tests/keyboard/support/layout_registry.h"

#include <gtest/gtest.h>

namespace testing_support {

void LayoutRegistry::SetText(HKEY root, const std::string& path, const std::string& name,
                             const std::string& text) {
  HKEY key = nullptr;
  // An ASSERT in a void helper returns only from SetText, so a failed CreateKey skips the write
  // while the calling test goes on.
  ASSERT_EQ(registry_->CreateKey(root, path.c_str(), "", KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(
      registry_->SetValue(key, name.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size())),
      ERROR_SUCCESS);
  registry_->CloseKey(key);
}

void LayoutRegistry::RegisterLayout(const std::string& name, const std::string& file) {
  SetText(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\" + name,
          "Layout File", file);
}

void LayoutRegistry::SetPreload(const std::vector<std::string>& names) {
  // The whole Preload key is deleted first, so no value from an earlier call outlives the new
  // list; {"a", "b"} becomes "1" = a and "2" = b.
  nt::DeleteKeyTree(*registry_, HKEY_CURRENT_USER, "Keyboard Layout\\Preload");
  for (size_t i = 0; i < names.size(); ++i) {
    SetText(HKEY_CURRENT_USER, "Keyboard Layout\\Preload", std::to_string(i + 1), names[i]);
  }
}

}  // namespace testing_support
