/*
 * Builds a Layout's lookup arrays once its tables are read, and answers dead-key compositions by
 * binary search over the sorted index. Index() must run before RowOf() or Compose() is used, since
 * both read only the arrays it fills.
 */
#include "nt/keyboard/layout.h"

#include <algorithm>

namespace nt::kbd {

void Layout::Index() {
  plain_vk.fill(kNoKey);
  e0_vk.fill(kNoKey);
  e1_vk.fill(kNoKey);
  // Scan codes of 128 and up in the library's map have no slot and are dropped.
  for (size_t scan = 0; scan < plain_vk.size() && scan < scan_to_vk.size(); ++scan) {
    plain_vk[scan] = scan_to_vk[scan];
  }
  // The first entry for a scan code is the one the driver finds.
  for (auto [map, list] : {std::pair{&e0_vk, &e0_to_vk}, std::pair{&e1_vk, &e1_to_vk}}) {
    // Walking backwards lets the earlier entry for a scan code overwrite a later one; codes of 128
    // or more are ignored.
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      if (it->scan < map->size()) (*map)[it->scan] = it->vk;
    }
  }
  row_of_vk.fill(-1);
  // This loop also runs backwards, so each virtual key keeps the index of its first row.
  for (size_t i = rows.size(); i-- > 0;) row_of_vk[rows[i].virtual_key] = static_cast<int32_t>(i);

  dead_index = dead_keys;
  // stable_sort keeps duplicates in library order, so unique() then keeps the first occurrence of
  // each (accent, base).
  std::stable_sort(dead_index.begin(), dead_index.end(), [](const DeadKey& a, const DeadKey& b) {
    return a.accent != b.accent ? a.accent < b.accent : a.base < b.base;
  });
  dead_index.erase(std::unique(dead_index.begin(), dead_index.end(),
                               [](const DeadKey& a, const DeadKey& b) {
                                 return a.accent == b.accent && a.base == b.base;
                               }),
                   dead_index.end());
}

const DeadKey* Layout::Compose(char16_t accent, char16_t base) const {
  // Uses the same ordering as the sort and finds the first entry not below the key, which matches
  // only if both characters are equal.
  auto it = std::lower_bound(dead_index.begin(), dead_index.end(), std::pair{accent, base},
                             [](const DeadKey& entry, const std::pair<char16_t, char16_t>& key) {
                               return entry.accent != key.first ? entry.accent < key.first
                                                                : entry.base < key.second;
                             });
  if (it == dead_index.end() || it->accent != accent || it->base != base) return nullptr;
  return &*it;
}

}  // namespace nt::kbd
