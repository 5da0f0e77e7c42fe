// A checked layout library laid out in memory for its one call: the segments
// copied from the file to their addresses and relocated, in a mapping shared
// with the child process that makes the call (nt/keyboard/sandbox.h). In this
// process the mapping is only read and written as data, never executed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nt/keyboard/elf_check.h"
#include "nt/keyboard/image.h"

namespace nt::kbd {

class LibraryImage {
 public:
  // A run of pages and the protection (PROT_*) the library's segments give it.
  struct Protection {
    uintptr_t start = 0;
    size_t length = 0;
    int prot = 0;
  };

  // Lays out the library whose file bytes passed the checks that made `plan`.
  // Null with *error set when the memory cannot be had.
  static std::unique_ptr<LibraryImage> Map(const uint8_t* file, size_t size, const LoadPlan& plan,
                                           std::string* error);
  ~LibraryImage();
  LibraryImage(const LibraryImage&) = delete;
  LibraryImage& operator=(const LibraryImage&) = delete;

  // The address of KbdLayerDescriptor.
  uintptr_t entry() const { return entry_; }
  const std::vector<Protection>& protections() const { return protections_; }
  // The readable segments as they stand now, at their addresses.
  Image Readable() const;

 private:
  LibraryImage() = default;

  void* mapping_ = nullptr;
  size_t length_ = 0;
  uintptr_t entry_ = 0;
  std::vector<Image::Segment> readable_;
  std::vector<Protection> protections_;
};

}  // namespace nt::kbd
