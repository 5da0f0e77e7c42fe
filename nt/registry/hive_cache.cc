/*
 * Keeps, per key id, what has been learned of a hive: whether the key exists, its parent, a full
 * subkey listing in fold order or single name lookups (misses included), and a value listing or
 * single value lookups. The Note methods reach entries through keys_[...], so they create entries
 * on demand, while Find and the query methods only read. A subkey listing outranks single lookups:
 * FindSubkey reads the listing first, and NoteListing drops the lookups. NextSubkey, SubkeyAt,
 * NextValue, ValueAt and UnlistedValues dereference the listing at once, so callers check Listed
 * or ValuesListed first. A parent's listed_child_values counts the children whose values were
 * listed, and SiblingBatch reads that count.
 */
#include "nt/registry/hive_cache.h"

#include <algorithm>

namespace nt {

const HiveCache::Entry* HiveCache::Find(KeyId key) const {
  auto it = keys_.find(key);
  return it == keys_.end() ? nullptr : &it->second;
}

// An entry may exist only because a miss or a listing was noted for it, so the exists flag
// decides, not whether the entry is present.
bool HiveCache::Knows(KeyId key) const {
  const Entry* entry = Find(key);
  return entry != nullptr && entry->exists;
}

// Three answers: nullopt when nothing is known, ERROR_FILE_NOT_FOUND when a listing or a noted
// miss rules the name out, and ERROR_SUCCESS with *out filled.
std::optional<LONG> HiveCache::FindSubkey(KeyId parent, std::string_view fold,
                                          KeyRecord* out) const {
  const Entry* entry = Find(parent);
  if (entry == nullptr) return std::nullopt;
  if (entry->subkeys) {
    const std::vector<KeyRecord>& subkeys = *entry->subkeys;
    // The listing is sorted by fold, so a binary search finds the name; with folds {"A","C"}, a
    // search for "B" lands on "C", which does not match, so "B" is absent.
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), fold,
                               [](const KeyRecord& r, std::string_view f) { return r.fold < f; });
    if (it == subkeys.end() || it->fold != fold) return ERROR_FILE_NOT_FOUND;
    *out = *it;
    return ERROR_SUCCESS;
  }
  // Without a listing, only an earlier single lookup can answer; the std::less<> comparator lets
  // the string_view search the map without building a string.
  auto it = entry->subkey_lookups.find(fold);
  if (it == entry->subkey_lookups.end()) return std::nullopt;
  if (!it->second) return ERROR_FILE_NOT_FOUND;
  *out = *it->second;
  return ERROR_SUCCESS;
}

void HiveCache::NoteSubkey(KeyId parent, std::string_view fold, const KeyRecord* found) {
  Entry& entry = keys_[parent];
  if (found == nullptr) {
    // A miss is stored as nullopt, so a repeat lookup of the same fold answers
    // ERROR_FILE_NOT_FOUND.
    entry.subkey_lookups.insert_or_assign(std::string(fold), std::nullopt);
    return;
  }
  entry.subkey_lookups.insert_or_assign(std::string(fold), *found);
  // A hit also records the child as existing under this parent, so Knows and SiblingBatch see it
  // later.
  Entry& child = keys_[found->id];
  child.exists = true;
  child.parent = parent;
}

bool HiveCache::Listed(KeyId parent) const {
  const Entry* entry = Find(parent);
  return entry != nullptr && entry->subkeys.has_value();
}

void HiveCache::NoteListing(KeyId parent, std::vector<KeyRecord> subkeys) {
  for (const KeyRecord& record : subkeys) {
    Entry& child = keys_[record.id];
    child.exists = true;
    child.parent = parent;
  }
  Entry& entry = keys_[parent];
  // The single lookups are cleared because FindSubkey reads the listing first and would never
  // consult them again.
  entry.subkey_lookups.clear();
  entry.subkeys = std::move(subkeys);
}

LONG HiveCache::NextSubkey(KeyId parent, const std::string* after_fold, KeyRecord* out) const {
  const std::vector<KeyRecord>& subkeys = *Find(parent)->subkeys;
  // Finds the first subkey whose fold sorts after after_fold, so the walk goes on even if the
  // record it stopped on is gone; with folds {"A","C"}, after "B" gives "C", and a null after_fold
  // starts at "A".
  auto it =
      after_fold == nullptr
          ? subkeys.begin()
          : std::upper_bound(subkeys.begin(), subkeys.end(), *after_fold,
                             [](const std::string& f, const KeyRecord& r) { return f < r.fold; });
  if (it == subkeys.end()) return ERROR_NO_MORE_ITEMS;
  *out = *it;
  return ERROR_SUCCESS;
}

LONG HiveCache::SubkeyAt(KeyId parent, DWORD index, KeyRecord* out) const {
  const std::vector<KeyRecord>& subkeys = *Find(parent)->subkeys;
  // Positional access for callers without a cursor; an index past the end gives
  // ERROR_NO_MORE_ITEMS.
  if (index >= subkeys.size()) return ERROR_NO_MORE_ITEMS;
  *out = subkeys[index];
  return ERROR_SUCCESS;
}

std::optional<LONG> HiveCache::FindValue(KeyId key, std::string_view fold, ValueRecord* out) const {
  const Entry* entry = Find(key);
  if (entry == nullptr) return std::nullopt;
  auto it = entry->value_lookups.find(fold);
  if (it == entry->value_lookups.end()) return std::nullopt;
  if (!it->second) return ERROR_FILE_NOT_FOUND;
  *out = *it->second;
  return ERROR_SUCCESS;
}

void HiveCache::NoteValue(KeyId key, std::string_view fold, const ValueRecord* found) {
  std::optional<ValueRecord> value;
  if (found != nullptr) value = *found;
  keys_[key].value_lookups.insert_or_assign(std::string(fold), std::move(value));
}

bool HiveCache::ValuesListed(KeyId key) const {
  const Entry* entry = Find(key);
  return entry != nullptr && entry->values.has_value();
}

void HiveCache::NoteValues(KeyId key, std::vector<ValueRecord> values) {
  Entry& entry = keys_[key];
  // The parent's count rises only the first time this key's values are listed, so listing them
  // again does not count the child twice; a key with no known parent counts nowhere.
  if (!entry.values && entry.parent) ++keys_[*entry.parent].listed_child_values;
  entry.values = std::move(values);
}

LONG HiveCache::NextValue(KeyId key, int64_t after_seq, ValueRecord* out) const {
  const std::vector<ValueRecord>& values = *Find(key)->values;
  // Creation order means seq ascends, so upper_bound finds the first value made after after_seq;
  // with seqs {3,7,9}, after 7 gives 9.
  auto it = std::upper_bound(values.begin(), values.end(), after_seq,
                             [](int64_t seq, const ValueRecord& v) { return seq < v.seq; });
  if (it == values.end()) return ERROR_NO_MORE_ITEMS;
  *out = *it;
  return ERROR_SUCCESS;
}

LONG HiveCache::ValueAt(KeyId key, DWORD index, ValueRecord* out) const {
  const std::vector<ValueRecord>& values = *Find(key)->values;
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  *out = values[index];
  return ERROR_SUCCESS;
}

std::optional<KeyId> HiveCache::SiblingBatch(KeyId key) const {
  const Entry* entry = Find(key);
  // The answer is the parent only when three things hold: the key's parent is known, that parent's
  // subkeys are listed, and at least one of its children has had its values listed.
  if (entry == nullptr || !entry->parent) return std::nullopt;
  const Entry* parent = Find(*entry->parent);
  if (parent == nullptr || !parent->subkeys || parent->listed_child_values == 0) {
    return std::nullopt;
  }
  return *entry->parent;
}

std::vector<KeyId> HiveCache::UnlistedValues(KeyId parent) const {
  std::vector<KeyId> unlisted;
  // Walks the parent's listing in fold order; the caller must already have seen Listed(parent)
  // true.
  for (const KeyRecord& record : *Find(parent)->subkeys) {
    if (!ValuesListed(record.id)) unlisted.push_back(record.id);
  }
  return unlisted;
}

}  // namespace nt
