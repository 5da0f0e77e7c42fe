// The storage under one hive: keys as a tree of ids, values per key. The
// handles, access rights and buffer contracts of the Reg* calls live above it
// in HiveRegistry, once for every store.
//
// Names are compared through their fold (FoldName); subkeys order by fold,
// values by their sequence number (creation order). Methods return
// ERROR_SUCCESS or the platform's code; "nothing there" is ERROR_FILE_NOT_FOUND
// for lookups and ERROR_NO_MORE_ITEMS for walks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "nt/win32.h"

namespace nt {

using KeyId = int64_t;

struct KeyRecord {
  KeyId id = 0;
  std::string name;
  std::string fold;
  std::string key_class;
};

struct ValueRecord {
  int64_t seq = 0;
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

// The values of one key, in creation order.
struct KeyValues {
  KeyId key = 0;
  std::vector<ValueRecord> values;
};

// The case-insensitive form of a key or value name: ASCII letters upper-cased,
// as the platform compares names.
std::string FoldName(std::string_view name);

// What Run calls: a reference to a callable returning LONG, which costs no
// allocation on every registry call as a std::function would. It must not
// outlive the callable.
class TransactionBody {
 public:
  template <typename F,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TransactionBody>>>
  TransactionBody(F&& body)  // NOLINT: converts from any callable, as std::function does
      : body_(const_cast<void*>(static_cast<const void*>(&body))),
        call_([](void* b) -> LONG { return (*static_cast<std::remove_reference_t<F>*>(b))(); }) {}

  LONG operator()() const { return call_(body_); }

 private:
  void* body_;
  LONG (*call_)(void*);
};

class HiveStore {
 public:
  virtual ~HiveStore() = default;

  virtual bool Writable() const = 0;
  virtual KeyId Root() const = 0;

  // Runs `body`, which calls the methods below, as one transaction; when it
  // returns anything but ERROR_SUCCESS, none of its changes remain. Calls
  // nest, and an inner one that fails undoes only its own changes. Returns
  // body's result, or the error that kept the transaction from beginning or
  // committing. A store may run a reading body more than once; only the last
  // run's result counts.
  virtual LONG Run(bool write, TransactionBody body) = 0;

  // Changes whenever the hive's content may have changed since the last call,
  // by this store or by anyone else; enumeration cursors are kept only while
  // it stays the same.
  virtual LONG Version(uint64_t* version) = 0;

  virtual LONG KeyExists(KeyId key) = 0;
  virtual LONG FindSubkey(KeyId parent, std::string_view fold, KeyRecord* out) = 0;
  virtual LONG AddSubkey(KeyId parent, std::string_view name, std::string_view key_class,
                         KeyId* id) = 0;
  virtual LONG HasSubkeys(KeyId key, bool* any) = 0;
  // Removes a key without subkeys, with its values.
  virtual LONG RemoveKey(KeyId key) = 0;

  // The first subkey whose fold is greater than `after_fold` (the first of all
  // when null), and the subkey at `index` of the whole order.
  virtual LONG NextSubkey(KeyId parent, const std::string* after_fold, KeyRecord* out) = 0;
  virtual LONG SubkeyAt(KeyId parent, DWORD index, KeyRecord* out) = 0;

  // The first value whose sequence number is greater than `after_seq`, and the
  // value at `index` in creation order.
  virtual LONG NextValue(KeyId key, int64_t after_seq, ValueRecord* out) = 0;
  virtual LONG ValueAt(KeyId key, DWORD index, ValueRecord* out) = 0;
  virtual LONG FindValue(KeyId key, std::string_view fold, ValueRecord* out) = 0;
  // Replaces the data of an existing value in place (name and position stay),
  // else adds the value at the end.
  virtual LONG PutValue(KeyId key, std::string_view name, DWORD type, std::string_view data) = 0;
  virtual LONG RemoveValue(KeyId key, std::string_view fold) = 0;

  // Whole listings, for a reader that keeps them: every subkey of `parent` in
  // fold order, every value of `key`, and the values of every subkey of
  // `parent` that has any, subkey by subkey in fold order.
  virtual LONG ListSubkeys(KeyId parent, std::vector<KeyRecord>* out) = 0;
  virtual LONG ListValues(KeyId key, std::vector<ValueRecord>* out) = 0;
  virtual LONG ListChildValues(KeyId parent, std::vector<KeyValues>* out) = 0;
};

std::unique_ptr<HiveStore> MakeMemoryHive(bool writable);

// The registry over one store per hive.
std::unique_ptr<class Registry> MakeHiveRegistry(std::unique_ptr<HiveStore> machine,
                                                 std::unique_ptr<HiveStore> user);

}  // namespace nt
