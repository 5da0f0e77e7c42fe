// Files and directories: the service behind GetCurrentDirectoryA,
// GetSystemDirectoryA, GetFileAttributesA, CopyFileA and DeleteFileA, and the
// reads of the initialization-file reader.
#pragma once

#include <cstddef>
#include <string>

#include "nt/win32.h"

namespace nt {

class Files {
 public:
  virtual ~Files() = default;

  // Each call returns ERROR_SUCCESS or the platform's error code. Paths are
  // taken as the caller wrote them, with either separator.
  virtual DWORD CurrentDirectory(std::string* path) = 0;
  virtual DWORD SystemDirectory(std::string* path) = 0;
  virtual DWORD GetAttributes(const std::string& path, DWORD* attributes) = 0;
  // Copies a regular file only: anything else is refused with
  // ERROR_ACCESS_DENIED before a byte is written, and without waiting on it.
  virtual DWORD Copy(const std::string& from, const std::string& to, bool fail_if_exists) = 0;
  // The contents of a regular file of at most `limit` bytes: anything else is
  // refused without waiting on it, a longer file with ERROR_FILE_TOO_LARGE.
  virtual DWORD ReadAll(const std::string& path, size_t limit, std::string* contents) = 0;
  // Deletes a file: a directory is refused with ERROR_ACCESS_DENIED; a
  // symbolic link goes, not what it leads to.
  virtual DWORD Delete(const std::string& path) = 0;
};

// The host's file system. The system directory is the station's system32.
class HostFiles : public Files {
 public:
  explicit HostFiles(std::string system_directory);
  DWORD CurrentDirectory(std::string* path) override;
  DWORD SystemDirectory(std::string* path) override;
  DWORD GetAttributes(const std::string& path, DWORD* attributes) override;
  DWORD Copy(const std::string& from, const std::string& to, bool fail_if_exists) override;
  DWORD ReadAll(const std::string& path, size_t limit, std::string* contents) override;
  DWORD Delete(const std::string& path) override;

 private:
  std::string system_directory_;
};

// Forwards every call to another Files; tests derive from it and override
// only the calls they break.
class FilesWrapper : public Files {
 public:
  explicit FilesWrapper(Files& target) : target_(target) {}
  DWORD CurrentDirectory(std::string* path) override { return target_.CurrentDirectory(path); }
  DWORD SystemDirectory(std::string* path) override { return target_.SystemDirectory(path); }
  DWORD GetAttributes(const std::string& path, DWORD* attributes) override {
    return target_.GetAttributes(path, attributes);
  }
  DWORD Copy(const std::string& from, const std::string& to, bool fail_if_exists) override {
    return target_.Copy(from, to, fail_if_exists);
  }
  DWORD ReadAll(const std::string& path, size_t limit, std::string* contents) override {
    return target_.ReadAll(path, limit, contents);
  }
  DWORD Delete(const std::string& path) override { return target_.Delete(path); }

 private:
  Files& target_;
};

// A path as the host reads it: `\` and `/` both separate, a run of separators
// counts as one, and a component that does not exist as written is matched
// without regard to letter case (the first match in name order).
std::string ResolvePath(const std::string& path);

}  // namespace nt
