/*
 * Wraps the Win32-shaped calls of a Registry in a move-only key handle that closes itself and
 * returns whole names and data. Each RegKey holds a Registry pointer and one open HKEY. Open and
 * Create close what the target held only after the new key opened, so a failure leaves the target
 * untouched. The enumerate and query calls start with 256-byte buffers and call again on
 * ERROR_MORE_DATA, growing data to the reported size and names by doubling up to 16384 bytes.
 */
#include "nt/reg_key.h"

#include <cstring>
#include <utility>

namespace nt {
namespace {

// Starting size of each name and data buffer before any retry.
constexpr size_t kFirstBuffer = 256;
// Past the longest value name (16,383 characters) and its zero.
constexpr size_t kLargestNameBuffer = 16384;

const BYTE* Bytes(std::string_view data) { return reinterpret_cast<const BYTE*>(data.data()); }
BYTE* Bytes(std::string& data) { return reinterpret_cast<BYTE*>(data.data()); }

// A name buffer that was too small, grown; false when it cannot grow more.
bool Grow(std::string* buffer) {
  if (buffer->size() >= kLargestNameBuffer) return false;
  // Doubling from 256 reaches the cap in six steps: 512, 1024, 2048, 4096, 8192, 16384.
  buffer->resize(std::min(buffer->size() * 2, kLargestNameBuffer));
  return true;
}

}  // namespace

// The moved-from key is left null, so its destructor closes nothing.
RegKey::RegKey(RegKey&& other) noexcept
    : registry_(other.registry_), key_(std::exchange(other.key_, nullptr)) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  // Self-move is skipped, since Close would otherwise close the very key being taken over.
  if (this != &other) {
    Close();
    registry_ = other.registry_;
    key_ = std::exchange(other.key_, nullptr);
  }
  return *this;
}

void RegKey::Close() {
  if (key_ != nullptr) registry_->CloseKey(key_);
  key_ = nullptr;
}

LONG RegKey::Open(Registry& registry, HKEY parent, const std::string& path, REGSAM access,
                  RegKey* key) {
  HKEY opened = nullptr;
  // On failure *key keeps the handle it held before.
  if (LONG e = registry.OpenKey(parent, path.c_str(), access, &opened)) return e;
  key->Close();
  key->registry_ = &registry;
  key->key_ = opened;
  return ERROR_SUCCESS;
}

LONG RegKey::Create(Registry& registry, HKEY parent, const std::string& path, RegKey* key,
                    bool* created) {
  HKEY opened = nullptr;
  DWORD disposition = 0;
  if (LONG e = registry.CreateKey(parent, path.c_str(), nullptr, KEY_ALL_ACCESS, &opened,
                                  &disposition)) {
    return e;
  }
  key->Close();
  key->registry_ = &registry;
  key->key_ = opened;
  // Any disposition other than REG_CREATED_NEW_KEY, such as an existing key opened, reports false.
  if (created != nullptr) *created = disposition == REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

LONG RegKey::SubkeyName(DWORD index, std::string* name) const {
  std::string buffer(kFirstBuffer, '\0');
  for (;;) {
    // Reset on every pass because each call overwrites it with the name's length.
    DWORD length = static_cast<DWORD>(buffer.size());
    const LONG rc = registry_->EnumKey(key_, index, buffer.data(), &length, nullptr, nullptr);
    // When the name buffer is already 16384 bytes, Grow refuses and ERROR_MORE_DATA is returned.
    if (rc == ERROR_MORE_DATA && Grow(&buffer)) continue;
    if (rc != ERROR_SUCCESS) return rc;
    name->assign(buffer, 0, length);
    return ERROR_SUCCESS;
  }
}

LONG RegKey::ValueAt(DWORD index, RegValue* value) const {
  std::string name(kFirstBuffer, '\0');
  std::string data(kFirstBuffer, '\0');
  for (;;) {
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD data_length = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    const LONG rc = registry_->EnumValue(key_, index, name.data(), &name_length, &type, Bytes(data),
                                         &data_length);
    if (rc == ERROR_MORE_DATA) {
      // The data's size comes back; a name that did not fit gives none.
      if (data_length > data.size()) {
        // Data grows to exactly the size reported; otherwise it was the name that did not fit.
        data.resize(data_length);
        continue;
      }
      // A name that cannot grow further falls through, and ERROR_MORE_DATA is returned.
      if (Grow(&name)) continue;
    }
    if (rc != ERROR_SUCCESS) return rc;
    value->name.assign(name, 0, name_length);
    value->type = type;
    // The call left the byte count written in data_length, so this trims the unused tail.
    data.resize(data_length);
    value->data = std::move(data);
    return ERROR_SUCCESS;
  }
}

LONG RegKey::Query(const std::string& name, RegValue* value) const {
  std::string data(kFirstBuffer, '\0');
  for (;;) {
    DWORD length = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    const LONG rc = registry_->QueryValue(key_, name.c_str(), &type, Bytes(data), &length);
    // Without a larger reported size, the loop would repeat forever, so ERROR_MORE_DATA is then
    // returned as is.
    if (rc == ERROR_MORE_DATA && length > data.size()) {
      data.resize(length);
      continue;
    }
    if (rc != ERROR_SUCCESS) return rc;
    data.resize(length);
    value->type = type;
    value->data = std::move(data);
    return ERROR_SUCCESS;
  }
}

LONG RegKey::QueryString(const std::string& name, std::string* text) const {
  RegValue value;
  if (LONG e = Query(name, &value)) return e;
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  // strnlen stops at the first zero, or at the end when there is none, so unterminated data keeps
  // all its bytes.
  text->assign(value.data, 0, strnlen(value.data.data(), value.data.size()));
  return ERROR_SUCCESS;
}

LONG RegKey::Set(const std::string& name, DWORD type, std::string_view data) const {
  // The byte count is exactly data's size; no terminating zero is added.
  return registry_->SetValue(key_, name.c_str(), type, Bytes(data),
                             static_cast<DWORD>(data.size()));
}

LONG RegKey::DeleteValue(const std::string& name) const {
  return registry_->DeleteValue(key_, name.c_str());
}

LONG RegKey::DeleteSubkey(const std::string& name) const {
  return registry_->DeleteKey(key_, name.c_str());
}

}  // namespace nt
