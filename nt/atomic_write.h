// Writing a named file so that readers see the old file or the whole new one.
//
// WriteFileAtomically follows symbolic links to the name they finally reach:
// a link's target is written, the link stays. What it finds there decides:
// - a regular file, or nothing: the content goes into an unnamed file in that
//   directory (O_TMPFILE; a named one where the file system has none), is
//   flushed to disk and takes the name with one rename, and the directory is
//   flushed. A replaced file keeps its mode, and its owner where the process
//   may set it.
// - a FIFO, a device or a socket: written through, opened for writing as it
//   is, never created, truncated or replaced. A FIFO that no process reads
//   fails at once with ERROR_PIPE_NOT_CONNECTED rather than waiting for one.
// - a directory: ERROR_ACCESS_DENIED.
//
// A process killed while writing leaves no file behind, but for the moment
// between naming the new file and renaming it over the old one. Such a
// leftover (".NAME.layinst-XXXXXX", its writer's lock gone) is removed by the
// next write into that directory, whatever its name.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nt/win32.h"

namespace nt {

struct AtomicWriteOptions {
  // ERROR_FILE_EXISTS when the name exists, up to the moment the new file takes it.
  bool fail_if_exists = false;
  // ERROR_ACCESS_DENIED for anything but a regular file, instead of writing through it.
  bool regular_only = false;
  // The new file's mode. Unset, a replaced file keeps its mode and owner, and
  // a new one gets 0666 less the umask.
  std::optional<mode_t> mode = std::nullopt;
  // A named temporary file even where the file system has unnamed ones (for tests).
  bool named_temporary = false;
};

// Writes the new content to `fd`: ERROR_SUCCESS, or the code that stopped it
// and, when it has more to say than the code, `error`.
using FileFiller = std::function<DWORD(int fd, std::string* error)>;

// ERROR_SUCCESS, or the platform's code with `error` (when not null) saying
// "cannot write PATH: why".
DWORD WriteFileAtomically(const std::string& path, const FileFiller& fill,
                          const AtomicWriteOptions& options, std::string* error);
DWORD WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error);

// Writes all of `data` to `fd`, again after a short write or an interruption.
DWORD WriteAll(int fd, std::string_view data);

}  // namespace nt
