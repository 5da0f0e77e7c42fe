/*
 * Wraps a Files service so tests can make chosen calls fail before they reach it. Each override
 * first asks Injected, which records the call and then checks ordinal faults before per-kind
 * rules. A nonzero code is returned at once; otherwise the call goes on to the wrapped service.
 */
#include "nt/file_faults.h"

#include <algorithm>

namespace nt {

// An enum value outside the switch falls through and gives an empty name.
const char* FileCallName(FileCall call) {
  switch (call) {
    case FileCall::kCurrentDirectory:
      return "GetCurrentDirectoryA";
    case FileCall::kSystemDirectory:
      return "GetSystemDirectoryA";
    case FileCall::kGetAttributes:
      return "GetFileAttributesA";
    case FileCall::kCopy:
      return "CopyFileA";
    case FileCall::kReadAll:
      return "ReadFile";
    case FileCall::kDelete:
      return "DeleteFileA";
  }
  return "";
}

void FaultyFiles::FailCall(int n, DWORD code) { numbered_.emplace_back(n, code); }

void FaultyFiles::Fail(FileCall call, DWORD code, const std::string& path, int occurrence) {
  // The rule's path is resolved when the rule is added, and a call's paths are resolved at each
  // call, so both compare in the form ResolvePath gives.
  rules_.push_back(Rule{call, code, path.empty() ? path : ResolvePath(path), occurrence});
}

// calls_ is kept, so ordinals go on counting: after five calls, FailCall(3, ...) can never fire.
void FaultyFiles::ClearFaults() {
  numbered_.clear();
  rules_.clear();
}

DWORD FaultyFiles::Injected(FileCall call, const std::vector<std::string>& paths) {
  // The call takes its ordinal even when it then fails.
  calls_.push_back(call);
  const int n = static_cast<int>(calls_.size());
  // Ordinal faults win over rules, and a call failed here is not counted by any rule's seen.
  for (const auto& [ordinal, code] : numbered_) {
    if (ordinal == n) return code;
  }
  std::vector<std::string> resolved;
  for (const std::string& path : paths) resolved.push_back(ResolvePath(path));
  for (Rule& rule : rules_) {
    if (rule.call != call) continue;
    if (!rule.path.empty() &&
        std::find(resolved.begin(), resolved.end(), rule.path) == resolved.end()) {
      continue;
    }
    // seen counts only the matching calls that reach this rule. With occurrence 2, the second
    // matching call fails while the first and third pass. A rule earlier in the list that fires
    // keeps later rules from counting the call.
    ++rule.seen;
    if (rule.occurrence == 0 || rule.occurrence == rule.seen) return rule.code;
  }
  return ERROR_SUCCESS;
}

DWORD FaultyFiles::CurrentDirectory(std::string* path) {
  if (DWORD e = Injected(FileCall::kCurrentDirectory, {})) return e;
  return FilesWrapper::CurrentDirectory(path);
}

DWORD FaultyFiles::SystemDirectory(std::string* path) {
  if (DWORD e = Injected(FileCall::kSystemDirectory, {})) return e;
  return FilesWrapper::SystemDirectory(path);
}

DWORD FaultyFiles::GetAttributes(const std::string& path, DWORD* attributes) {
  if (DWORD e = Injected(FileCall::kGetAttributes, {path})) return e;
  return FilesWrapper::GetAttributes(path, attributes);
}

DWORD FaultyFiles::Copy(const std::string& from, const std::string& to, bool fail_if_exists) {
  if (DWORD e = Injected(FileCall::kCopy, {from, to})) return e;
  return FilesWrapper::Copy(from, to, fail_if_exists);
}

DWORD FaultyFiles::ReadAll(const std::string& path, size_t limit, std::string* contents) {
  if (DWORD e = Injected(FileCall::kReadAll, {path})) return e;
  return FilesWrapper::ReadAll(path, limit, contents);
}

DWORD FaultyFiles::Delete(const std::string& path) {
  if (DWORD e = Injected(FileCall::kDelete, {path})) return e;
  return FilesWrapper::Delete(path);
}

}  // namespace nt
