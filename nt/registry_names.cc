// Key names as people write them, and whole-subtree deletion.
#include <strings.h>

#include <string>
#include <utility>
#include <vector>

#include "nt/reg_key.h"
#include "nt/registry.h"
#include "nt/registry/hive_store.h"

namespace nt {

// Only the text before the first backslash picks the root, compared without case against the long
// and short names of two roots. Anything else returns false with both outputs untouched. For
// example, "HKLM" alone gives HKEY_LOCAL_MACHINE and an empty path.
bool ParseKeyName(std::string_view text, HKEY* root, std::string* path) {
  const size_t slash = text.find('\\');
  const std::string head(text.substr(0, slash));
  if (strcasecmp(head.c_str(), "HKEY_LOCAL_MACHINE") == 0 ||
      strcasecmp(head.c_str(), "HKLM") == 0) {
    *root = HKEY_LOCAL_MACHINE;
  } else if (strcasecmp(head.c_str(), "HKEY_CURRENT_USER") == 0 ||
             strcasecmp(head.c_str(), "HKCU") == 0) {
    *root = HKEY_CURRENT_USER;
  } else {
    return false;
  }
  *path = slash == std::string_view::npos ? "" : std::string(text.substr(slash + 1));
  while (!path->empty() && path->back() == '\\') path->pop_back();
  return true;
}

std::string RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  // Every other root yields an empty name.
  return {};
}

// The path is walked one part at a time. At each level the subkeys are enumerated and compared
// after folding, so stored collects each part as it is actually spelled in the store. If a part is
// missing the result is ERROR_FILE_NOT_FOUND and stored keeps the prefix found so far. An empty
// path opens only the root and leaves stored empty.
LONG StoredKeyPath(Registry& registry, HKEY root, const std::string& path, std::string* stored) {
  stored->clear();
  RegKey key;
  if (LONG e = RegKey::Open(registry, root, "", KEY_READ, &key)) return e;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = FoldName(std::string_view(path).substr(start, end - start));
    // This skips the backslash. After the last part start passes path.size(), which ends the loop.
    start = end + 1;
    std::string name;
    for (DWORD i = 0;; ++i) {
      LONG rc = key.SubkeyName(i, &name);
      if (rc == ERROR_NO_MORE_ITEMS) return ERROR_FILE_NOT_FOUND;
      if (rc != ERROR_SUCCESS) return rc;
      if (FoldName(name) == part) break;
    }
    RegKey child;
    if (LONG e = key.Open(name, KEY_READ, &child)) return e;
    key = std::move(child);
    if (!stored->empty()) *stored += '\\';
    *stored += name;
  }
  return ERROR_SUCCESS;
}

LONG DeleteKeyTree(Registry& registry, HKEY root, const std::string& path) {
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a hive's root stays
  // All the deletions run inside one Transact on the root, and any error code returned from the
  // body is the result.
  return registry.Transact(root, [&]() -> LONG {
    // Deepest first, with one open key per level on a stack of our own: a
    // key may be deeper than the call stack could follow.
    struct Level {
      RegKey key;
      std::string name;  // in its parent
    };
    std::vector<Level> levels(1);
    if (LONG e = RegKey::Open(registry, root, path, KEY_ALL_ACCESS, &levels[0].key)) return e;
    for (;;) {
      std::string child;
      // Index 0 each time: the key deleted last moved the rest up.
      const LONG rc = levels.back().key.SubkeyName(0, &child);
      if (rc == ERROR_SUCCESS) {
        Level next;
        if (LONG e = levels.back().key.Open(child, KEY_ALL_ACCESS, &next.key)) return e;
        next.name = std::move(child);
        levels.push_back(std::move(next));
        continue;
      }
      if (rc != ERROR_NO_MORE_ITEMS) return rc;
      // Only the starting key is left, and it has no children.
      if (levels.size() == 1) break;
      // The child's level is popped before its parent deletes it by name.
      const std::string name = std::move(levels.back().name);
      levels.pop_back();
      if (LONG e = levels.back().key.DeleteSubkey(name)) return e;
    }
    // Every level's RegKey, including the top one, is dropped before the key itself is deleted by
    // its full path from the root.
    levels.clear();
    return registry.DeleteKey(root, path.c_str());
  });
}

}  // namespace nt
