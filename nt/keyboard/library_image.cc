/*
 * Lays out a checked library in one anonymous shared mapping. It spans the pages of all segments,
 * copies each segment's file bytes to its address, applies the plan's relocations, and records the
 * entry point. It then works out a protection for every page and lists the readable segments. The
 * mapping itself stays read-write here. The recorded protection runs are what the sandbox child
 * applies with mprotect, and the destructor unmaps the pages.
 */
#include "nt/keyboard/library_image.h"

#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nt::kbd {
namespace {

// `page` must be a power of two; with 0x1000, PageDown(0x1234) is 0x1000, PageUp(0x1234) is 0x2000
// and PageUp(0x2000) stays 0x2000.
uint64_t PageDown(uint64_t address, uint64_t page) { return address & ~(page - 1); }
uint64_t PageUp(uint64_t address, uint64_t page) { return PageDown(address + page - 1, page); }

int ProtectionOf(uint32_t flags) {
  return ((flags & PF_R) != 0 ? PROT_READ : 0) | ((flags & PF_W) != 0 ? PROT_WRITE : 0) |
         ((flags & PF_X) != 0 ? PROT_EXEC : 0);
}

}  // namespace

std::unique_ptr<LibraryImage> LibraryImage::Map(const uint8_t* file, size_t size,
                                                const LoadPlan& plan, std::string* error) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // Starting `low` at the maximum lets the first segment set it; with no segments the pair stays
  // inverted and the check below refuses the plan.
  uint64_t low = UINT64_MAX, high = 0;
  for (const LoadPlan::Segment& segment : plan.segments) {
    low = std::min(low, PageDown(segment.address, page));
    high = std::max(high, PageUp(segment.address + segment.memory_size, page));
  }
  if (plan.segments.empty() || high <= low) {
    *error = "the library has no memory to map";
    return nullptr;
  }
  std::unique_ptr<LibraryImage> image(new LibraryImage);
  image->length_ = high - low;
  void* mapping =
      mmap(nullptr, image->length_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    *error = std::string("the library's memory cannot be had: ") + std::strerror(errno);
    return nullptr;
  }
  image->mapping_ = mapping;
  // The library's addresses are relative to `base`, which need not lie in
  // the mapping itself when the first segment does not start at 0.
  const uintptr_t base = reinterpret_cast<uintptr_t>(mapping) - low;
  auto at = [base](uint64_t address) { return reinterpret_cast<uint8_t*>(base + address); };

  // The checks keep every segment inside the file and every relocated word
  // inside a segment's memory.
  for (const LoadPlan::Segment& segment : plan.segments) {
    // Written so that `size - file_offset` cannot wrap; memory past file_size stays zero from the
    // anonymous mapping.
    if (segment.file_offset <= size && segment.file_size <= size - segment.file_offset) {
      std::memcpy(at(segment.address), file + segment.file_offset, segment.file_size);
    }
  }
  // Relocations run after the copies because kAddBase adds the base to the word the file put
  // there; memcpy allows unaligned words.
  for (const LoadPlan::Relocation& relocation : plan.relocations) {
    uint64_t word = 0;
    switch (relocation.kind) {
      case LoadPlan::Relocation::kSet:
        word = relocation.value;
        break;
      case LoadPlan::Relocation::kSetFromBase:
        word = base + relocation.value;
        break;
      case LoadPlan::Relocation::kAddBase:
        std::memcpy(&word, at(relocation.address), sizeof word);
        word += base;
        break;
    }
    std::memcpy(at(relocation.address), &word, sizeof word);
  }
  image->entry_ = base + plan.entry;

  // The protection of each page is that of the segments on it, as the
  // loader maps them; what lies in the relocation-read-only range loses its
  // write access.
  std::vector<int> pages((high - low) / page, PROT_NONE);
  for (const LoadPlan::Segment& segment : plan.segments) {
    // For example, with page 0x1000 and low 0x1000, a segment at 0x1800 of size 0x1000 gives first
    // 0 and end (0x3000 - 0x1000) / 0x1000 = 2, so pages 0 and 1.
    const uint64_t first = (PageDown(segment.address, page) - low) / page;
    const uint64_t end = (PageUp(segment.address + segment.memory_size, page) - low) / page;
    for (uint64_t i = first; i < end; ++i) pages[i] |= ProtectionOf(segment.flags);
    if ((segment.flags & PF_R) != 0 && segment.memory_size != 0) {
      // Each entry holds the library-relative address as rebased, the pointer to its bytes here
      // and its size; empty segments are left out.
      image->readable_.push_back(
          {base + segment.address, at(segment.address), segment.memory_size});
    }
  }
  // The end is rounded down, so a page the range covers only in part keeps write access: relro
  // 0x3000 of size 0x1800 ends at 0x4000, so only page 0x3000 loses it.
  if (plan.relro_size != 0 && plan.relro_address <= UINT64_MAX - plan.relro_size) {
    const uint64_t first = std::max(PageDown(plan.relro_address, page), low);
    const uint64_t end = std::min(PageDown(plan.relro_address + plan.relro_size, page), high);
    for (uint64_t address = first; address < end; address += page) {
      pages[(address - low) / page] &= ~PROT_WRITE;
    }
  }
  // Adjoining pages with equal protection merge into one run, so read, read, read-write gives two
  // runs.
  for (size_t i = 0; i < pages.size(); ++i) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapping) + i * page;
    Protection* last = image->protections_.empty() ? nullptr : &image->protections_.back();
    if (last != nullptr && last->prot == pages[i] && last->start + last->length == start) {
      last->length += page;
    } else {
      image->protections_.push_back({start, static_cast<size_t>(page), pages[i]});
    }
  }
  return image;
}

LibraryImage::~LibraryImage() {
  if (mapping_ != nullptr) munmap(mapping_, length_);
}

Image LibraryImage::Readable() const { return Image(readable_); }

}  // namespace nt::kbd
