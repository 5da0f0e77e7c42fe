#include "nt/registry/caching_hive.h"

#include <optional>
#include <utility>
#include <vector>

#include "nt/registry/hive_cache.h"

namespace nt {
namespace {

// What a store call of a call answered from the cache returns when the cache
// lacks what it needs; Run then runs the call again below. Never seen above.
constexpr LONG kNotCached = -1;

class CachingHive : public HiveStore {
 public:
  CachingHive(std::unique_ptr<HiveStore> store, std::unique_ptr<ChangeDetector> detector)
      : store_(std::move(store)), detector_(std::move(detector)) {}

  bool Writable() const override { return store_->Writable(); }
  KeyId Root() const override { return store_->Root(); }

  LONG Run(bool write, TransactionBody body) override {
    if (mode_ != Mode::kIdle) return RunNested(write, body);
    if (write) {
      ++generation_;  // others may have committed since the last call
      const LONG rc = InMode(Mode::kBelow, [&] { return store_->Run(true, body); });
      Forget();
      return rc;
    }
    ChangeMark now;
    bool peeked = detector_->Peek(&now);
    if (peeked && marked_ && now == mark_) {
      missed_ = false;
      written_ = false;
      const LONG rc = InMode(Mode::kCached, body);
      if (!missed_) return rc;
      peeked = detector_->Peek(&now);
    }
    written_ = false;
    const LONG rc = RunBelow(peeked ? &now : nullptr, body);
    if (written_) Forget();
    return rc;
  }

  LONG Version(uint64_t* version) override {
    *version = generation_;
    return ERROR_SUCCESS;
  }

  LONG KeyExists(KeyId key) override {
    if (Below()) return store_->KeyExists(key);
    if (cache_.Knows(key)) return ERROR_SUCCESS;
    if (mode_ == Mode::kCached) return Miss();
    const LONG rc = store_->KeyExists(key);
    if (rc == ERROR_SUCCESS) cache_.NoteKey(key);
    return rc;
  }

  LONG FindSubkey(KeyId parent, std::string_view fold, KeyRecord* out) override {
    if (Below()) return store_->FindSubkey(parent, fold, out);
    if (std::optional<LONG> known = cache_.FindSubkey(parent, fold, out)) return *known;
    if (mode_ == Mode::kCached) return Miss();
    const LONG rc = store_->FindSubkey(parent, fold, out);
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) {
      cache_.NoteSubkey(parent, fold, rc == ERROR_SUCCESS ? out : nullptr);
    }
    return rc;
  }

  LONG AddSubkey(KeyId parent, std::string_view name, std::string_view key_class,
                 KeyId* id) override {
    if (LONG e = Writing()) return e;
    return store_->AddSubkey(parent, name, key_class, id);
  }

  LONG HasSubkeys(KeyId key, bool* any) override {
    if (mode_ == Mode::kCached) return Miss();
    return store_->HasSubkeys(key, any);
  }

  LONG RemoveKey(KeyId key) override {
    if (LONG e = Writing()) return e;
    return store_->RemoveKey(key);
  }

  LONG NextSubkey(KeyId parent, const std::string* after_fold, KeyRecord* out) override {
    if (Below()) return store_->NextSubkey(parent, after_fold, out);
    if (LONG e = FillSubkeys(parent)) return e;
    return cache_.NextSubkey(parent, after_fold, out);
  }

  LONG SubkeyAt(KeyId parent, DWORD index, KeyRecord* out) override {
    if (Below()) return store_->SubkeyAt(parent, index, out);
    if (LONG e = FillSubkeys(parent)) return e;
    return cache_.SubkeyAt(parent, index, out);
  }

  LONG NextValue(KeyId key, int64_t after_seq, ValueRecord* out) override {
    if (Below()) return store_->NextValue(key, after_seq, out);
    if (LONG e = FillValues(key)) return e;
    return cache_.NextValue(key, after_seq, out);
  }

  LONG ValueAt(KeyId key, DWORD index, ValueRecord* out) override {
    if (Below()) return store_->ValueAt(key, index, out);
    if (LONG e = FillValues(key)) return e;
    return cache_.ValueAt(key, index, out);
  }

  LONG FindValue(KeyId key, std::string_view fold, ValueRecord* out) override {
    if (Below()) return store_->FindValue(key, fold, out);
    if (std::optional<LONG> known = cache_.FindValue(key, fold, out)) return *known;
    if (mode_ == Mode::kCached) return Miss();
    const LONG rc = store_->FindValue(key, fold, out);
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) {
      cache_.NoteValue(key, fold, rc == ERROR_SUCCESS ? out : nullptr);
    }
    return rc;
  }

  LONG PutValue(KeyId key, std::string_view name, DWORD type, std::string_view data) override {
    if (LONG e = Writing()) return e;
    return store_->PutValue(key, name, type, data);
  }

  LONG RemoveValue(KeyId key, std::string_view fold) override {
    if (LONG e = Writing()) return e;
    return store_->RemoveValue(key, fold);
  }

  LONG ListSubkeys(KeyId parent, std::vector<KeyRecord>* out) override {
    if (mode_ == Mode::kCached) return Miss();
    return store_->ListSubkeys(parent, out);
  }

  LONG ListValues(KeyId key, std::vector<ValueRecord>* out) override {
    if (mode_ == Mode::kCached) return Miss();
    return store_->ListValues(key, out);
  }

  LONG ListChildValues(KeyId parent, std::vector<KeyValues>* out) override {
    if (mode_ == Mode::kCached) return Miss();
    return store_->ListChildValues(parent, out);
  }

 private:
  enum class Mode {
    kIdle,     // between calls
    kCached,   // answering from the cache alone
    kFilling,  // in a transaction below whose content the mark names
    kBelow,    // in a transaction below that the cache has no part in
  };

  bool Below() const { return mode_ == Mode::kBelow || mode_ == Mode::kIdle; }

  template <typename Body>
  LONG InMode(Mode mode, Body&& body) {
    const Mode outer = mode_;
    mode_ = mode;
    const LONG rc = body();
    mode_ = outer;
    return rc;
  }

  // A call whose reads the cache did not answer, in a transaction below.
  LONG RunBelow(const ChangeMark* before, TransactionBody body) {
    return store_->Run(false, [&]() -> LONG {
      // The transaction's first read fixes the content it sees.
      if (LONG e = store_->KeyExists(store_->Root())) return e;
      ChangeMark seen;
      if (!detector_->Settle(before, &seen)) {
        Forget();
        return InMode(Mode::kBelow, body);
      }
      if (!marked_ || seen != mark_) Forget();
      mark_ = seen;
      marked_ = true;
      cache_.NoteKey(store_->Root());
      return InMode(Mode::kFilling, body);
    });
  }

  // A call inside a call. A write inside a read makes the rest of the outer
  // call go below, and empties the cache when it ends.
  LONG RunNested(bool write, TransactionBody body) {
    if (write) {
      if (LONG e = Writing()) return e;
    }
    if (mode_ == Mode::kCached) return body();
    return store_->Run(write, body);
  }

  // Before a change: none while answering from the cache, and none that the
  // cache could outlive.
  LONG Writing() {
    if (mode_ == Mode::kCached) return Miss();
    if (mode_ == Mode::kFilling) mode_ = Mode::kBelow;
    written_ = true;
    ++generation_;
    return ERROR_SUCCESS;
  }

  LONG Miss() {
    missed_ = true;
    return kNotCached;
  }

  void Forget() {
    cache_.Clear();
    marked_ = false;
    ++generation_;
  }

  // Every subkey of `parent` into the cache, unless it is there.
  LONG FillSubkeys(KeyId parent) {
    if (cache_.Listed(parent)) return ERROR_SUCCESS;
    if (mode_ == Mode::kCached) return Miss();
    std::vector<KeyRecord> subkeys;
    if (LONG e = store_->ListSubkeys(parent, &subkeys)) return e;
    cache_.NoteListing(parent, std::move(subkeys));
    return ERROR_SUCCESS;
  }

  // Every value of `key` into the cache, unless it is there; with those of
  // its siblings when a walk over them has begun.
  LONG FillValues(KeyId key) {
    if (cache_.ValuesListed(key)) return ERROR_SUCCESS;
    if (mode_ == Mode::kCached) return Miss();
    if (std::optional<KeyId> parent = cache_.SiblingBatch(key)) {
      std::vector<KeyValues> listed;
      if (LONG e = store_->ListChildValues(*parent, &listed)) return e;
      for (KeyValues& entry : listed) cache_.NoteValues(entry.key, std::move(entry.values));
      for (KeyId id : cache_.UnlistedValues(*parent)) cache_.NoteValues(id, {});
      return ERROR_SUCCESS;
    }
    std::vector<ValueRecord> values;
    if (LONG e = store_->ListValues(key, &values)) return e;
    cache_.NoteValues(key, std::move(values));
    return ERROR_SUCCESS;
  }

  std::unique_ptr<HiveStore> store_;
  std::unique_ptr<ChangeDetector> detector_;
  HiveCache cache_;
  ChangeMark mark_{};
  bool marked_ = false;
  Mode mode_ = Mode::kIdle;
  bool missed_ = false;   // this call needed what the cache lacks
  bool written_ = false;  // this read call wrote after all
  uint64_t generation_ = 0;
};

}  // namespace

std::unique_ptr<HiveStore> MakeCachingHive(std::unique_ptr<HiveStore> store,
                                           std::unique_ptr<ChangeDetector> detector) {
  return std::make_unique<CachingHive>(std::move(store), std::move(detector));
}

}  // namespace nt
