/*
 * Checks a layout library on Windows without loading it. The running processor gives the PE
 * machine value, the file is read whole into memory, and CheckLayoutLibraryFile judges the bytes.
 * Each step writes a reason when it fails, and the && chain stops at the first step that fails.
 * IsLoadableLayoutLibrary keeps only the verdict.
 */
#include "installer/platform/layout_library_windows.h"

#include <cstdint>
#include <vector>

#include "installer/platform/layout_library.h"
#include "installer/platform/pe_library_check.h"

namespace {

// Far more than any layout library needs; a larger file is not read.
constexpr DWORD kLargestLibrary = 16 * 1024 * 1024;

// Closes the handle on every return from ReadWholeFile.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Must be called straight after the failing call, before anything else changes the last error.
std::string Failed(const char* what) {
  return std::string(what) + " (system error " + std::to_string(GetLastError()) + ")";
}

bool ReadWholeFile(LPCSTR path, std::vector<uint8_t>* bytes, std::string* error) {
  const FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    *error = Failed("the file cannot be opened");
    return false;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(file.get(), &high);
  // INVALID_FILE_SIZE is also the low word of some real sizes, so it means failure only when an
  // error is set.
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    *error = Failed("the file's size cannot be read");
    return false;
  }
  // A nonzero high word means a file of 4 GiB or more.
  if (high != 0 || size > kLargestLibrary) {
    *error = "the file is larger than a layout library can be";
    return false;
  }
  bytes->resize(size);
  DWORD total = 0;
  while (total < size) {
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes->data() + total, size - total, &read, nullptr)) {
      *error = Failed("the file cannot be read");
      return false;
    }
    if (read == 0) break;  // cut short while we read
    total += read;
  }
  // Keeps only the bytes actually read when the file shrank during the reading.
  bytes->resize(total);
  return true;
}

// The machine whose libraries this process's Windows loads.
bool RunningMachine(uint16_t* machine, std::string* error) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  // Only these two architectures are accepted; any other ends the check.
  switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
      *machine = kPeMachineI386;
      return true;
    case PROCESSOR_ARCHITECTURE_AMD64:
      *machine = kPeMachineAmd64;
      return true;
    default:
      *error = "this Windows runs on a machine (architecture " +
               std::to_string(system.wProcessorArchitecture) +
               ") that no layout library of ours is built for";
      return false;
  }
}

}  // namespace

bool CheckLayoutLibraryPath(LPCSTR path, std::string* error) {
  uint16_t machine = 0;
  std::vector<uint8_t> bytes;
  return RunningMachine(&machine, error) && ReadWholeFile(path, &bytes, error) &&
         CheckLayoutLibraryFile(bytes, machine, error);
}

BOOL IsLoadableLayoutLibrary(LPCSTR path) {
  std::string error;
  return CheckLayoutLibraryPath(path, &error) ? TRUE : FALSE;
}
