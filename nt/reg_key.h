// The registry for our own callers (the station tool, the .reg reader and
// writer, the keyboard driver): a key that closes itself, and calls that hand
// back whole names and data with a code. The buffer contracts of the
// Win32-shaped calls (grow the buffer and call again on ERROR_MORE_DATA) stay
// in here. The installer keeps calling the Win32-shaped functions with its
// fixed buffers, which are part of its behaviour.
//
//   nt::RegKey layouts;
//   if (LONG e = nt::RegKey::Open(registry, HKEY_LOCAL_MACHINE, path, KEY_READ, &layouts)) …
//   std::string name;
//   for (DWORD i = 0; layouts.SubkeyName(i, &name) == ERROR_SUCCESS; ++i) …
#pragma once

#include <string>
#include <string_view>

#include "nt/registry.h"

namespace nt {

struct RegValue {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // `path` below `parent` (a root or an open key; an empty path opens the
  // parent again), replacing what *key held.
  static LONG Open(Registry& registry, HKEY parent, const std::string& path, REGSAM access,
                   RegKey* key);
  // As Open, making the keys of `path` that do not exist; *created tells
  // whether the last one was made.
  static LONG Create(Registry& registry, HKEY parent, const std::string& path, RegKey* key,
                     bool* created = nullptr);
  // Below this key.
  LONG Open(const std::string& path, REGSAM access, RegKey* key) const {
    return Open(*registry_, key_, path, access, key);
  }

  bool is_open() const { return key_ != nullptr; }
  HKEY get() const { return key_; }
  void Close();

  // The name of the subkey at `index`; ERROR_NO_MORE_ITEMS past the last.
  LONG SubkeyName(DWORD index, std::string* name) const;
  // The value at `index` in creation order; ERROR_NO_MORE_ITEMS past the last.
  LONG ValueAt(DWORD index, RegValue* value) const;
  // The value named `name` ("" for the unnamed value); value->name is left as is.
  LONG Query(const std::string& name, RegValue* value) const;
  // A REG_SZ or REG_EXPAND_SZ value up to its first zero; ERROR_INVALID_DATA
  // for a value of another type.
  LONG QueryString(const std::string& name, std::string* text) const;
  LONG Set(const std::string& name, DWORD type, std::string_view data) const;
  LONG DeleteValue(const std::string& name) const;
  // Deletes the subkey `name`, which must have no subkeys.
  LONG DeleteSubkey(const std::string& name) const;

 private:
  Registry* registry_ = nullptr;
  HKEY key_ = nullptr;
};

}  // namespace nt
