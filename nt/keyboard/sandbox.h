// The one call into a layout library's code, made in a child process that
// can do nothing else: it shares only the library's memory with us, may use
// 1 s of processor time and 16 MiB more memory, and may make no system call
// but the one that ends it. We wait at most 10 s, then kill it. A library
// that crashes, loops, runs out of memory or makes a system call is refused;
// the calling process goes on. No lock of ours is taken in the child, so any
// thread may call this.
#pragma once

#include <cstdint>
#include <string>

#include "nt/keyboard/library_image.h"
#include "nt/win32.h"

namespace nt::kbd {

// Calls KbdLayerDescriptor of `image` in the child. Returns ERROR_SUCCESS
// with *tables the address it returned (its tables then stand in `image`),
// ERROR_BAD_EXE_FORMAT when the library misbehaved, or
// ERROR_NO_SYSTEM_RESOURCES when the child cannot be made; *error says which.
DWORD CallDescriptorInSandbox(const LibraryImage& image, uint64_t* tables, std::string* error);

}  // namespace nt::kbd
