// The checks a layout library passes before it is mapped. A layout library is
// data: it may not need another library, run code when it is loaded or
// unloaded, import anything, or export anything but KbdLayerDescriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nt/win32.h"

namespace nt::kbd {

// How to map a library that passed the checks. Addresses are relative to
// the library's base; the words a relocation writes lie inside the memory
// of the segments.
struct LoadPlan {
  struct Segment {
    uint64_t address = 0;
    uint64_t file_offset = 0;
    uint64_t file_size = 0;
    uint64_t memory_size = 0;
    uint32_t flags = 0;  // PF_R, PF_W, PF_X
  };
  struct Relocation {
    enum Kind : uint8_t {
      kSet,          // the word becomes `value`
      kSetFromBase,  // the word becomes base + `value`
      kAddBase,      // base is added to the word
    };
    uint64_t address = 0;
    uint64_t value = 0;
    Kind kind = kSet;
  };
  std::vector<Segment> segments;
  std::vector<Relocation> relocations;
  uint64_t entry = 0;  // KbdLayerDescriptor
  // Made read-only once relocated, as the loader does (PT_GNU_RELRO).
  uint64_t relro_address = 0;
  uint64_t relro_size = 0;
};

// The most memory a layout library's segments may span; far beyond any real one.
inline constexpr uint64_t kMaxLibraryMemory = 16 << 20;

// Checks the bytes of a library file built for this machine. Returns
// ERROR_SUCCESS and fills *plan (when given), ERROR_PROC_NOT_FOUND when
// KbdLayerDescriptor is not exported as a function, or ERROR_BAD_EXE_FORMAT;
// *error says why.
DWORD CheckLayoutElf(const uint8_t* data, size_t size, LoadPlan* plan, std::string* error);

}  // namespace nt::kbd
