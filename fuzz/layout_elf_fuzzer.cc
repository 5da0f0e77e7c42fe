// Feeds arbitrary bytes to the checks a layout library file passes before it
// is mapped: whatever the file holds, the checks read only inside it, and a
// file they pass yields a plan that writes only inside the library's memory,
// which is then laid out as the loader does.
#include <elf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nt/keyboard/elf_check.h"
#include "nt/keyboard/library_image.h"

namespace {

bool InSegment(const nt::kbd::LoadPlan& plan, uint64_t address, uint64_t size, uint32_t flag) {
  for (const auto& segment : plan.segments) {
    if ((segment.flags & flag) == flag && address >= segment.address &&
        address - segment.address <= segment.memory_size &&
        size <= segment.memory_size - (address - segment.address)) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so a read past it is caught.
  const std::vector<uint8_t> file(data, data + size);
  std::string error;
  nt::kbd::LoadPlan plan;
  const DWORD result = nt::kbd::CheckLayoutElf(file.data(), file.size(), &plan, &error);
  if (result != ERROR_SUCCESS) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (const auto& segment : plan.segments) {
    if (segment.file_offset > size || segment.file_size > size - segment.file_offset) {
      __builtin_trap();
    }
  }
  for (const auto& relocation : plan.relocations) {
    if (!InSegment(plan, relocation.address, sizeof(uint64_t), 0)) __builtin_trap();
  }
  if (!InSegment(plan, plan.entry, 1, PF_X)) __builtin_trap();
  auto image = nt::kbd::LibraryImage::Map(file.data(), file.size(), plan, &error);
  if (image != nullptr) (void)image->Readable();
  return 0;
}
