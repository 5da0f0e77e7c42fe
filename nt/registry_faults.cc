/*
 * FaultyRegistry stands between callers and another Registry, and each Reg* override follows the
 * same steps. It first names the key the call acts on, then asks Injected whether the call must
 * fail, by ordinal and then by rule. For opens and creates it next asks Denied whether write
 * access is refused, and only then does it forward the call. A successful open or create records
 * the new handle's full name in names_, so later calls on that handle can be matched by key, and a
 * successful close drops that name. Rule keys and denied names are stored folded, so matching
 * ignores letter case.
 */
#include "nt/registry_faults.h"

#include <optional>

#include "nt/registry/hive_store.h"

namespace nt {
namespace {

// A requested access that shares any bit with this mask counts as writing, so Denied refuses it
// for a denied key. An access with none of these bits passes.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 |
                                0x00040000 | 0x00080000 | 0x10000000 | 0x40000000;

// The folded full name of a key written as "HKLM\\…" or "HKEY_LOCAL_MACHINE\\…".
std::string FoldedKeyName(const std::string& key_name) {
  HKEY root = nullptr;
  std::string path;
  std::string full = key_name;
  // A name that ParseKeyName rejects is folded as written. Otherwise the short root is expanded,
  // so "hkcu\\Keyboard Layout\\" becomes "HKEY_CURRENT_USER\\Keyboard Layout" before folding, the
  // same form ChildName builds from handles.
  if (ParseKeyName(key_name, &root, &path)) {
    full = RootName(root);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (!path.empty()) full += "\\" + path;
  }
  return FoldName(full);
}

}  // namespace

// A second FailCall with the same n replaces the earlier code.
void FaultyRegistry::FailCall(int n, LONG code) { numbered_[n] = code; }

void FaultyRegistry::Fail(const RegistryCall& which, LONG code) {
  Rule rule{which, code};
  // The key is folded once here so Injected can compare it directly with the folded handle name.
  // An empty key stays empty, which means any key.
  if (!rule.which.key.empty()) rule.which.key = FoldedKeyName(rule.which.key);
  rules_.push_back(std::move(rule));
}

void FaultyRegistry::DenyFullAccess(const std::string& key_name) {
  denied_.push_back(FoldedKeyName(key_name));
}

// calls_ and names_ survive, so the ordinals given to FailCall keep counting from the calls
// already made.
void FaultyRegistry::ClearFaults() {
  numbered_.clear();
  rules_.clear();
  denied_.clear();
}

// With no rules there is nothing to match by key, so the handle lookup is skipped. Numbered faults
// never need a name.
std::string FaultyRegistry::RuleKeyName(HKEY key) const {
  return rules_.empty() ? std::string() : KeyNameOf(key);
}

std::string FaultyRegistry::KeyNameOf(HKEY key) const {
  // The two roots need no open. Any other handle is known only if it was opened or created through
  // this wrapper; otherwise the result is empty, which never matches a rule that names a key.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return RootName(key);
  auto it = names_.find(key);
  return it == names_.end() ? std::string() : it->second;
}

LONG FaultyRegistry::Injected(const char* call, const std::string& key, const char* value) {
  calls_.emplace_back(call);
  // The ordinal is taken after the push, so the first call is 1. A numbered fault wins before any
  // rule is tried and advances no rule's seen count.
  if (auto it = numbered_.find(static_cast<int>(calls_.size())); it != numbered_.end()) {
    return it->second;
  }
  std::optional<std::string> folded_key;  // folded once a rule asks for it
  // Rules are tried in the order they were added. Each matching rule counts the call even when it
  // does not fire, and the first rule that fires ends the search. For example, with occurrence 2,
  // the first match gives seen 1 and passes, the second gives seen 2 and fails, and the third
  // passes.
  for (Rule& rule : rules_) {
    const RegistryCall& which = rule.which;
    if (!which.call.empty() && which.call != call) continue;
    if (!which.key.empty()) {
      // An empty (unknown) key stays empty, and an empty key never equals a rule's non-empty
      // folded key.
      if (!folded_key) folded_key = key.empty() ? key : FoldName(key);
      if (which.key != *folded_key) continue;
    }
    // The value calls pass "" for a null name, so a rule whose value is "" matches them. Calls
    // that pass no value never match a rule that sets one.
    if (which.value && (value == nullptr || *which.value != value)) continue;
    ++rule.seen;
    if (which.occurrence == 0 || which.occurrence == rule.seen) return rule.code;
  }
  return ERROR_SUCCESS;
}

// When the parent handle is unknown the result is empty, so a child of that handle escapes both
// the key rules and the denial.
std::string FaultyRegistry::ChildName(HKEY key, LPCSTR sub_key) const {
  std::string name = KeyNameOf(key);
  if (name.empty()) return name;
  std::string sub = sub_key == nullptr ? "" : sub_key;
  while (!sub.empty() && sub.back() == '\\') sub.pop_back();
  if (!sub.empty()) name += "\\" + sub;
  return name;
}

LONG FaultyRegistry::Denied(const std::string& name, REGSAM access) const {
  // Only an exact folded match is denied. Subkeys of a denied key open normally, and so does any
  // open that asks for no write right.
  if ((access & kWriteRights) == 0 || denied_.empty() || name.empty()) return ERROR_SUCCESS;
  const std::string fold = FoldName(name);
  for (const std::string& denied : denied_) {
    if (denied == fold) return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

LONG FaultyRegistry::OpenKey(HKEY key, LPCSTR sub_key, REGSAM access, PHKEY result) {
  const std::string name = ChildName(key, sub_key);
  // The injected check runs first, so the call is recorded in calls_ and can fail by ordinal even
  // when the denial would have refused it.
  if (LONG e = Injected("RegOpenKeyExA", name)) return e;
  if (LONG e = Denied(name, access)) return e;
  LONG rc = target_.OpenKey(key, sub_key, access, result);
  // If the target hands back a handle value that is already recorded, the new name replaces the
  // old one.
  if (rc == ERROR_SUCCESS) names_[*result] = name;
  return rc;
}

LONG FaultyRegistry::CreateKey(HKEY key, LPCSTR sub_key, LPCSTR key_class, REGSAM access,
                               PHKEY result, LPDWORD disposition) {
  const std::string name = ChildName(key, sub_key);
  if (LONG e = Injected("RegCreateKeyExA", name)) return e;
  if (LONG e = Denied(name, access)) return e;
  LONG rc = target_.CreateKey(key, sub_key, key_class, access, result, disposition);
  if (rc == ERROR_SUCCESS) names_[*result] = name;
  return rc;
}

LONG FaultyRegistry::EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD name_length,
                             LPSTR key_class, LPDWORD class_length) {
  if (LONG e = Injected("RegEnumKeyExA", RuleKeyName(key))) return e;
  return target_.EnumKey(key, index, name, name_length, key_class, class_length);
}

LONG FaultyRegistry::EnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD type,
                               LPBYTE data, LPDWORD data_length) {
  if (LONG e = Injected("RegEnumValueA", RuleKeyName(key))) return e;
  return target_.EnumValue(key, index, name, name_length, type, data, data_length);
}

LONG FaultyRegistry::QueryValue(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data,
                                LPDWORD data_length) {
  if (LONG e = Injected("RegQueryValueExA", RuleKeyName(key), name == nullptr ? "" : name)) {
    return e;
  }
  return target_.QueryValue(key, name, type, data, data_length);
}

LONG FaultyRegistry::SetValue(HKEY key, LPCSTR name, DWORD type, const BYTE* data,
                              DWORD data_length) {
  if (LONG e = Injected("RegSetValueExA", RuleKeyName(key), name == nullptr ? "" : name)) return e;
  return target_.SetValue(key, name, type, data, data_length);
}

LONG FaultyRegistry::DeleteValue(HKEY key, LPCSTR name) {
  if (LONG e = Injected("RegDeleteValueA", RuleKeyName(key), name == nullptr ? "" : name)) return e;
  return target_.DeleteValue(key, name);
}

LONG FaultyRegistry::DeleteKey(HKEY key, LPCSTR sub_key) {
  // Like open and create, deletion is matched on the child's full name, not on the handle's key.
  if (LONG e = Injected("RegDeleteKeyA", ChildName(key, sub_key))) return e;
  return target_.DeleteKey(key, sub_key);
}

LONG FaultyRegistry::CloseKey(HKEY key) {
  if (LONG e = Injected("RegCloseKey", RuleKeyName(key))) return e;
  LONG rc = target_.CloseKey(key);
  // On a failed close the name is kept, so the handle still matches rules afterwards.
  if (rc == ERROR_SUCCESS) names_.erase(key);
  return rc;
}

}  // namespace nt
