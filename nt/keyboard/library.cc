/*
 * Loads a layout library by reading its file into memory once, then running every later step on
 * that one byte vector. LoadLayoutLibrary opens the path and ReadFile copies the bytes.
 * CheckLayoutElf turns them into a LoadPlan, LibraryImage::Map lays them out,
 * CallDescriptorInSandbox yields the tables' address, and ReadLayout copies the tables into
 * *layout. Each failure leaves through Refuse.
 */
#include "nt/keyboard/library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "nt/errors.h"
#include "nt/keyboard/elf_check.h"
#include "nt/keyboard/layout_reader.h"
#include "nt/keyboard/library_image.h"
#include "nt/keyboard/sandbox.h"
#include "nt/unique_fd.h"

namespace nt::kbd {
namespace {

// Far beyond any layout library; keeps a stray large file from being read whole.
constexpr off_t kMaxLibrarySize = 16 << 20;

// Sets the reason only when the caller gave somewhere to put it, and passes the code through, so
// each failure is one return statement.
DWORD Refuse(DWORD code, const std::string& why, std::string* error) {
  if (error != nullptr) *error = why;
  return code;
}

// Reads with pread at explicit offsets until the size fstat reported is filled, retrying on EINTR;
// if reads end early (say 3000 of 4096 bytes), the vector is cut to what was read.
DWORD ReadFile(int fd, std::vector<uint8_t>* bytes, std::string* error) {
  struct stat status;
  if (fstat(fd, &status) != 0) return Refuse(ErrorFromErrno(errno), std::strerror(errno), error);
  if (!S_ISREG(status.st_mode)) {
    return Refuse(ERROR_BAD_EXE_FORMAT, "the library is not a regular file", error);
  }
  if (status.st_size > kMaxLibrarySize) {
    return Refuse(ERROR_BAD_EXE_FORMAT, "the library is too large", error);
  }
  bytes->resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n =
        pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Refuse(ErrorFromErrno(errno), std::strerror(errno), error);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
  return ERROR_SUCCESS;
}

}  // namespace

DWORD LoadLayoutLibrary(const std::string& path, Layout* layout, std::string* error) {
  std::vector<uint8_t> bytes;
  {
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer; ReadFile then refuses it as not a
    // regular file.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
      const int code = errno;
      return Refuse(code == ENOENT ? ERROR_MOD_NOT_FOUND : ErrorFromErrno(code),
                    path + ": " + std::strerror(code), error);
    }
    // The descriptor is closed at the end of this block, before any checking starts.
    if (DWORD code = ReadFile(fd.get(), &bytes, error)) return code;
  }
  // Everything below works on the bytes read once: what is checked is what runs.
  LoadPlan plan;
  // The callees write their reason unconditionally, so they get this local string; `error` may be
  // null and is set only through Refuse.
  std::string why;
  if (DWORD code = CheckLayoutElf(bytes.data(), bytes.size(), &plan, &why)) {
    return Refuse(code, why, error);
  }
  const std::unique_ptr<LibraryImage> image =
      LibraryImage::Map(bytes.data(), bytes.size(), plan, &why);
  if (image == nullptr) return Refuse(ERROR_NOT_ENOUGH_MEMORY, why, error);
  uint64_t tables = 0;
  if (DWORD code = CallDescriptorInSandbox(*image, &tables, &why)) return Refuse(code, why, error);
  // The mapping is shared with the child, so this reads the tables as the descriptor call left
  // them, at the address it returned.
  if (!ReadLayout(image->Readable(), tables, layout, &why)) {
    return Refuse(ERROR_BAD_EXE_FORMAT, why, error);
  }
  return ERROR_SUCCESS;
}

}  // namespace nt::kbd
