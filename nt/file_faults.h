// Files for tests that need file calls to fail, beside nt/registry_faults.h.
//
// FaultyFiles wraps any Files and fails chosen calls, by kind and path or by
// ordinal:
//
//   nt::FaultyFiles faulty(host_files);
//   faulty.Fail(nt::FileCall::kCopy, ERROR_DISK_FULL, system32 + "\\romakeys.so");
//   faulty.Fail(nt::FileCall::kReadAll, ERROR_SHARING_VIOLATION, "", 2);  // the 2nd read
//   faulty.FailCall(3, ERROR_ACCESS_DENIED);                             // the 3rd call
//   nt::ScopedServices scope({.files = &faulty});
//
// A failed call returns its code without reaching the wrapped service.
#pragma once

#include <string>
#include <vector>

#include "nt/files.h"

namespace nt {

enum class FileCall {
  kCurrentDirectory,
  kSystemDirectory,
  kGetAttributes,
  kCopy,
  kReadAll,
  kDelete
};

// The Win32 call a FileCall serves ("CopyFileA"); the reads of the
// initialization-file reader are "ReadFile".
const char* FileCallName(FileCall call);

class FaultyFiles : public FilesWrapper {
 public:
  explicit FaultyFiles(Files& target) : FilesWrapper(target) {}

  // The `n`th call through this wrapper (from 1, every call counted) fails
  // with `code`.
  void FailCall(int n, DWORD code);
  // Calls of `call` fail with `code`: those on `path` (either path of a copy;
  // paths compare as ResolvePath reads them), or all when it is empty; every
  // one of them, or only the `occurrence`th (from 1).
  void Fail(FileCall call, DWORD code, const std::string& path = "", int occurrence = 0);
  // Drops every rule; the calls made so far stay counted.
  void ClearFaults();

  // The calls made so far, in order.
  const std::vector<FileCall>& calls() const { return calls_; }

  DWORD CurrentDirectory(std::string* path) override;
  DWORD SystemDirectory(std::string* path) override;
  DWORD GetAttributes(const std::string& path, DWORD* attributes) override;
  DWORD Copy(const std::string& from, const std::string& to, bool fail_if_exists) override;
  DWORD ReadAll(const std::string& path, size_t limit, std::string* contents) override;
  DWORD Delete(const std::string& path) override;

 private:
  struct Rule {
    FileCall call;
    DWORD code;
    std::string path;  // resolved; empty for any
    int occurrence;
    int seen = 0;
  };

  // Counts the call and gives the code it must fail with, or ERROR_SUCCESS.
  DWORD Injected(FileCall call, const std::vector<std::string>& paths);

  std::vector<FileCall> calls_;
  std::vector<std::pair<int, DWORD>> numbered_;
  std::vector<Rule> rules_;
};

}  // namespace nt
