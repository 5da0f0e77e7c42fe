// The Reg* contracts over two hive stores: handles, access rights, key paths,
// the callers' buffers, and enumeration cursors.
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nt/registry.h"
#include "nt/registry/hive_store.h"

namespace nt {
namespace {

constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;
// Every right that changes the hive; OpenKey and CreateKey refuse a request holding any of them
// when the store is not writable.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;

// Only these types get a terminating zero from CopyData.
bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The components of a key path; an empty path names the key itself. A
// trailing separator is allowed, an empty component elsewhere is not.
bool SplitPath(LPCSTR path, std::vector<std::string_view>* parts) {
  parts->clear();
  // A null path counts as empty, so it names the starting key.
  if (path == nullptr) return true;
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t end = rest.find('\\');
    std::string_view part = rest.substr(0, end);
    // An empty part rejects a leading or doubled separator, and an overlong part fails too; "A\B\"
    // yields {"A","B"}, because after "B" the rest is empty and the loop ends.
    if (part.empty() || part.size() > kMaxKeyNameLength) return false;
    parts->push_back(part);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return true;
}

// Copies `text` and a zero into a caller's buffer of *length bytes; on
// success *length becomes the text's length without the zero.
LONG CopyName(const std::string& text, LPSTR buffer, LPDWORD length) {
  // The buffer must also hold the zero; "Run" needs 4 bytes, so with *length 3 the call gives
  // ERROR_MORE_DATA and leaves *length unchanged.
  if (text.size() + 1 > *length) return ERROR_MORE_DATA;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  *length = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

// Value data into a caller's buffer: the size needed when the buffer is
// absent or short, and a terminating zero after string data when it fits.
LONG CopyData(const ValueRecord& value, LPDWORD type, LPBYTE data, LPDWORD data_length) {
  if (type != nullptr) *type = value.type;
  // Callers reject data without data_length, so a null length here means only the type was asked
  // for.
  if (data_length == nullptr) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(value.data.size());
  if (data == nullptr) {
    *data_length = size;
    return ERROR_SUCCESS;
  }
  if (*data_length < size) {
    *data_length = size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value.data.data(), size);
  // The zero goes in only when there is a spare byte, and *data_length still reports the stored
  // size without it; 4 bytes of REG_SZ get a zero in a 5-byte buffer but none in a 4-byte one.
  if (IsStringType(value.type) && *data_length > size) data[size] = 0;
  *data_length = size;
  return ERROR_SUCCESS;
}

// Maps HKEY values to Handles, each tied to one of two stores. HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER resolve to fixed root handles; every other key resolves through handles_. Each
// hive access runs inside the store's Run, with true for calls that write.
class HiveRegistry : public Registry {
 public:
  HiveRegistry(std::unique_ptr<HiveStore> machine, std::unique_ptr<HiveStore> user)
      : machine_(std::move(machine)), user_(std::move(user)) {
    // Each root handle's access is fixed here from its store's writability.
    machine_root_ = RootHandle(machine_.get());
    user_root_ = RootHandle(user_.get());
  }

  LONG OpenKey(HKEY key, LPCSTR sub_key, REGSAM access, PHKEY result) override {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    Handle* parent = Find(key);
    if (parent == nullptr) return ERROR_INVALID_HANDLE;
    HiveStore& store = *parent->store;
    // Generic and maximum-allowed bits are expanded before the write check, so a generic write
    // request on a read-only hive is refused as well.
    access = Effective(access, store);
    if ((access & kWriteRights) != 0 && !store.Writable()) return ERROR_ACCESS_DENIED;
    std::vector<std::string_view> parts;
    // A malformed path names no key, so open reports it as not found.
    if (!SplitPath(sub_key, &parts)) return ERROR_FILE_NOT_FOUND;
    KeyId id = 0;
    LONG rc = store.Run(false, [&] { return Walk(*parent, parts, &id); });
    if (rc != ERROR_SUCCESS) return rc;
    *result = NewHandle(&store, id, access);
    return ERROR_SUCCESS;
  }

  LONG CreateKey(HKEY key, LPCSTR sub_key, LPCSTR key_class, REGSAM access, PHKEY result,
                 LPDWORD disposition) override {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    Handle* parent = Find(key);
    if (parent == nullptr) return ERROR_INVALID_HANDLE;
    HiveStore& store = *parent->store;
    access = Effective(access, store);
    if ((access & kWriteRights) != 0 && !store.Writable()) return ERROR_ACCESS_DENIED;
    std::vector<std::string_view> parts;
    if (!SplitPath(sub_key, &parts)) return ERROR_INVALID_PARAMETER;
    // The class applies only to keys this call creates.
    const std::string cls = key_class == nullptr ? "" : key_class;
    KeyId id = 0;
    bool created = false;
    LONG rc = store.Run(true, [&]() -> LONG {
      if (LONG e = store.KeyExists(parent->key)) return e;
      id = parent->key;
      for (std::string_view part : parts) {
        KeyRecord child;
        LONG found = store.FindSubkey(id, FoldName(part), &child);
        if (found == ERROR_SUCCESS) {
          id = child.id;
          continue;
        }
        if (found != ERROR_FILE_NOT_FOUND) return found;
        // Creating needs KEY_CREATE_SUB_KEY on the parent handle; path parts that already exist
        // are passed through without it.
        if (!store.Writable() || (parent->access & KEY_CREATE_SUB_KEY) == 0) {
          return ERROR_ACCESS_DENIED;
        }
        // AddSubkey writes the new id into id, so the next part is looked up under the key just
        // made; for "A\B" with neither present, both are created.
        if (LONG e = store.AddSubkey(id, part, cls, &id)) return e;
        created = true;
      }
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // The disposition covers the whole path: it says "created" if any part was made.
    if (disposition != nullptr) {
      *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = NewHandle(&store, id, access);
    return ERROR_SUCCESS;
  }

  LONG EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPSTR key_class,
               LPDWORD class_length) override {
    if (name == nullptr || name_length == nullptr) return ERROR_INVALID_PARAMETER;
    if (key_class != nullptr && class_length == nullptr) return ERROR_INVALID_PARAMETER;
    Handle* handle = Find(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    if ((handle->access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
    HiveStore& store = *handle->store;
    KeyRecord record;
    LONG rc = store.Run(false, [&]() -> LONG {
      // Prepare drops the cursors when the hive's version has changed since this handle last
      // enumerated.
      if (LONG e = Prepare(*handle)) return e;
      LONG found;
      // Index 0 always restarts. The next index goes on after the remembered fold, the same index
      // looks that fold up again, and any other index falls back to SubkeyAt; after index 4
      // returned "RUN", index 5 asks for the first fold after "RUN".
      if (index == 0) {
        found = store.NextSubkey(handle->key, nullptr, &record);
      } else if (handle->subkey_cursor && handle->subkey_index + 1 == index) {
        found = store.NextSubkey(handle->key, &handle->subkey_fold, &record);
      } else if (handle->subkey_cursor && handle->subkey_index == index) {
        // The cursor moves before the name is copied, so a caller who repeats the index after
        // ERROR_MORE_DATA gets the same subkey again.
        found = store.FindSubkey(handle->key, handle->subkey_fold, &record);  // a retry
      } else {
        found = store.SubkeyAt(handle->key, index, &record);
      }
      if (found != ERROR_SUCCESS) return found;
      handle->subkey_cursor = true;
      handle->subkey_index = index;
      handle->subkey_fold = record.fold;
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // The name is copied through a local length, so *name_length is left untouched when the class
    // buffer is the one too short.
    DWORD length = *name_length;
    if (LONG e = CopyName(record.name, name, &length)) return e;
    if (key_class != nullptr) {
      if (LONG e = CopyName(record.key_class, key_class, class_length)) return e;
    }
    *name_length = length;
    return ERROR_SUCCESS;
  }

  LONG EnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD type, LPBYTE data,
                 LPDWORD data_length) override {
    if (name == nullptr || name_length == nullptr) return ERROR_INVALID_PARAMETER;
    if (data != nullptr && data_length == nullptr) return ERROR_INVALID_PARAMETER;
    Handle* handle = Find(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    if ((handle->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    HiveStore& store = *handle->store;
    ValueRecord record;
    LONG rc = store.Run(false, [&]() -> LONG {
      if (LONG e = Prepare(*handle)) return e;
      LONG found;
      if (index == 0) {
        // Values go by seq: the next index asks after the remembered seq, and a repeated index
        // asks after seq - 1, which returns that same value again while it still exists.
        found = store.NextValue(handle->key, 0, &record);
      } else if (handle->value_cursor && handle->value_index + 1 == index) {
        found = store.NextValue(handle->key, handle->value_seq, &record);
      } else if (handle->value_cursor && handle->value_index == index) {
        found = store.NextValue(handle->key, handle->value_seq - 1, &record);  // a retry
      } else {
        found = store.ValueAt(handle->key, index, &record);
      }
      if (found != ERROR_SUCCESS) return found;
      handle->value_cursor = true;
      handle->value_index = index;
      handle->value_seq = record.seq;
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // A short name buffer ends the call before any data or type is written.
    if (LONG e = CopyName(record.name, name, name_length)) return e;
    return CopyData(record, type, data, data_length);
  }

  LONG QueryValue(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD data_length) override {
    if (data != nullptr && data_length == nullptr) return ERROR_INVALID_PARAMETER;
    Handle* handle = Find(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    if ((handle->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    HiveStore& store = *handle->store;
    ValueRecord record;
    LONG rc = store.Run(false, [&]() -> LONG {
      // A handle whose key was deleted fails here, before any value lookup.
      if (LONG e = store.KeyExists(handle->key)) return e;
      // A null name folds to the empty name.
      return store.FindValue(handle->key, FoldName(name == nullptr ? "" : name), &record);
    });
    if (rc != ERROR_SUCCESS) return rc;
    return CopyData(record, type, data, data_length);
  }

  LONG SetValue(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD data_length) override {
    if (data == nullptr && data_length != 0) return ERROR_INVALID_PARAMETER;
    const std::string_view value_name = name == nullptr ? "" : name;
    if (value_name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    Handle* handle = Find(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    if ((handle->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    HiveStore& store = *handle->store;
    // A null data pointer with zero length stores empty data.
    const std::string_view bytes(reinterpret_cast<const char*>(data), data ? data_length : 0);
    return store.Run(true, [&]() -> LONG {
      if (LONG e = store.KeyExists(handle->key)) return e;
      return store.PutValue(handle->key, value_name, type, bytes);
    });
  }

  LONG DeleteValue(HKEY key, LPCSTR name) override {
    Handle* handle = Find(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    if ((handle->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    HiveStore& store = *handle->store;
    return store.Run(true, [&]() -> LONG {
      if (LONG e = store.KeyExists(handle->key)) return e;
      return store.RemoveValue(handle->key, FoldName(name == nullptr ? "" : name));
    });
  }

  LONG DeleteKey(HKEY key, LPCSTR sub_key) override {
    if (sub_key == nullptr) return ERROR_INVALID_PARAMETER;
    Handle* handle = Find(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    HiveStore& store = *handle->store;
    // Deletion needs a writable store, which is checked before any read.
    if (!store.Writable()) return ERROR_ACCESS_DENIED;
    std::vector<std::string_view> parts;
    if (!SplitPath(sub_key, &parts)) return ERROR_FILE_NOT_FOUND;
    return store.Run(true, [&]() -> LONG {
      KeyId id = 0;
      if (LONG e = Walk(*handle, parts, &id)) return e;
      // The hive's root cannot be deleted, even through an empty path that walks to it.
      if (id == store.Root()) return ERROR_ACCESS_DENIED;
      bool any = false;
      if (LONG e = store.HasSubkeys(id, &any)) return e;
      if (any) return ERROR_ACCESS_DENIED;  // the platform deletes only leaf keys
      return store.RemoveKey(id);
    });
  }

  LONG CloseKey(HKEY key) override {
    // Root handles are not in handles_ and stay open; closing one succeeds.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return handles_.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }

  // Runs body as one writing call on the chosen hive; any other key is rejected.
  LONG Transact(HKEY root, const std::function<LONG()>& body) override {
    HiveStore* store = root == HKEY_LOCAL_MACHINE  ? machine_.get()
                       : root == HKEY_CURRENT_USER ? user_.get()
                                                   : nullptr;
    if (store == nullptr) return ERROR_INVALID_HANDLE;
    return store->Run(true, body);
  }

 private:
  struct Handle {
    HiveStore* store = nullptr;
    KeyId key = 0;
    REGSAM access = 0;
    // Where the last enumeration stopped, valid while the hive's version stays.
    uint64_t version = 0;
    bool subkey_cursor = false;
    DWORD subkey_index = 0;
    // The fold of the last subkey returned, the point after which the next index continues.
    std::string subkey_fold;
    bool value_cursor = false;
    DWORD value_index = 0;
    // The seq of the last value returned, used the same way for values.
    int64_t value_seq = 0;
  };

  static Handle RootHandle(HiveStore* store) {
    Handle handle;
    handle.store = store;
    handle.key = store->Root();
    handle.access = store->Writable() ? KEY_ALL_ACCESS : KEY_READ;
    return handle;
  }

  static REGSAM Effective(REGSAM access, const HiveStore& store) {
    // For example, kGenericRead | KEY_SET_VALUE becomes KEY_READ | KEY_SET_VALUE; the generic bits
    // are then stripped, so later checks see only specific rights.
    if (access & kMaximumAllowed) access |= store.Writable() ? KEY_ALL_ACCESS : KEY_READ;
    if (access & kGenericAll) access |= KEY_ALL_ACCESS;
    if (access & kGenericRead) access |= KEY_READ;
    if (access & kGenericWrite) access |= KEY_WRITE;
    return access & ~(kMaximumAllowed | kGenericAll | kGenericRead | kGenericWrite);
  }

  Handle* Find(HKEY key) {
    // The two roots are matched before handles_ is searched.
    if (key == HKEY_LOCAL_MACHINE) return &machine_root_;
    if (key == HKEY_CURRENT_USER) return &user_root_;
    auto it = handles_.find(reinterpret_cast<uintptr_t>(key));
    return it == handles_.end() ? nullptr : &it->second;
  }

  HKEY NewHandle(HiveStore* store, KeyId id, REGSAM access) {
    // Handles are numbers counted from 0x1000 in steps of 4 and cast to HKEY; a value is not
    // handed out twice while next_handle_ grows.
    const uintptr_t value = next_handle_;
    next_handle_ += 4;
    Handle& handle = handles_[value];
    handle.store = store;
    handle.key = id;
    handle.access = access;
    return reinterpret_cast<HKEY>(value);
  }

  // The key `parts` names below the handle's key.
  static LONG Walk(const Handle& from, const std::vector<std::string_view>& parts, KeyId* id) {
    HiveStore& store = *from.store;
    // A handle may outlive its key, so the starting key is checked first.
    if (LONG e = store.KeyExists(from.key)) return e;
    *id = from.key;
    for (std::string_view part : parts) {
      KeyRecord child;
      // Each part is matched by its fold, and a failure at any level returns that level's error.
      if (LONG e = store.FindSubkey(*id, FoldName(part), &child)) return e;
      *id = child.id;
    }
    return ERROR_SUCCESS;
  }

  // Checks the handle's key still exists and drops cursors the hive's changes
  // have made stale.
  static LONG Prepare(Handle& handle) {
    if (LONG e = handle.store->KeyExists(handle.key)) return e;
    uint64_t version = 0;
    if (LONG e = handle.store->Version(&version)) return e;
    // A version change drops both cursors, so the next call restarts or goes by position instead
    // of using a stale fold or seq.
    if (version != handle.version) {
      handle.version = version;
      handle.subkey_cursor = false;
      handle.value_cursor = false;
    }
    return ERROR_SUCCESS;
  }

  std::unique_ptr<HiveStore> machine_;
  std::unique_ptr<HiveStore> user_;
  Handle machine_root_;
  Handle user_root_;
  std::unordered_map<uintptr_t, Handle> handles_;
  uintptr_t next_handle_ = 0x1000;
};

}  // namespace

std::string FoldName(std::string_view name) {
  // Only ASCII a to z are upper-cased and other bytes stay as they are; "Run" and "rUn" both fold
  // to "RUN".
  std::string fold(name);
  for (char& c : fold) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return fold;
}

bool IsHiveFailure(LONG code) {
  // True for four codes that report the hive itself as damaged or unreadable.
  return code == ERROR_REGISTRY_CORRUPT || code == ERROR_REGISTRY_IO_FAILED ||
         code == ERROR_BADDB || code == ERROR_CANTREAD;
}

std::unique_ptr<Registry> MakeHiveRegistry(std::unique_ptr<HiveStore> machine,
                                           std::unique_ptr<HiveStore> user) {
  return std::make_unique<HiveRegistry>(std::move(machine), std::move(user));
}

std::unique_ptr<Registry> MakeMemoryRegistry(const HiveOptions& options) {
  // Each memory hive is writable unless its read-only option is set.
  return MakeHiveRegistry(MakeMemoryHive(!options.machine_read_only),
                          MakeMemoryHive(!options.user_read_only));
}

// The base class runs body directly, without a transaction.
LONG Registry::Transact(HKEY /*root*/, const std::function<LONG()>& body) { return body(); }

}  // namespace nt
