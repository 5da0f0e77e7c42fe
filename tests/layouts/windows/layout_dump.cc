// Loads layout DLLs with the Windows loader, calls their KbdLayerDescriptor
// and prints the tables it reaches as LayoutText does: first where the DLL
// is loaded, then, with that address taken, wherever the loader moves it.
//
//   layout_dump DLL...
//
// Each dump starts with a line "== DLL loaded|moved at ADDRESS". Exits 1
// with a message on standard error when a DLL does not load or its tables
// cannot be read.
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "layouts/common/layout_tables.h"
#include "nt/win32.h"
#include "tests/layouts/layout_reader.h"
#include "tests/layouts/layout_text.h"

namespace {

// The DLL's memory as the loader mapped it: committed, readable pages of the
// allocation that starts at the module's address, nothing else.
class LoadedModule : public layout_test::ImageMemory {
 public:
  explicit LoadedModule(HMODULE module) : base_(reinterpret_cast<uintptr_t>(module)) {}

  unsigned PointerSize() const override { return sizeof(void*); }

  bool Read(uint64_t address, void* out, size_t size) const override {
    if (address > UINTPTR_MAX || size > UINTPTR_MAX - address) return false;
    for (uintptr_t at = uintptr_t(address); at < address + size;) {
      MEMORY_BASIC_INFORMATION region;
      if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) return false;
      if (reinterpret_cast<uintptr_t>(region.AllocationBase) != base_ ||
          region.State != MEM_COMMIT || (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0) {
        return false;
      }
      at = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    std::memcpy(out, reinterpret_cast<const void*>(uintptr_t(address)), size);
    return true;
  }

 private:
  uintptr_t base_;
};

bool Fail(const char* path, const std::string& what) {
  std::fprintf(stderr, "layout_dump: %s: %s\n", path, what.c_str());
  return false;
}

bool Dump(const char* path, const char* how, HMODULE module) {
  using Descriptor = PKBDTABLES (*)();
  const auto descriptor = reinterpret_cast<Descriptor>(
      reinterpret_cast<void*>(GetProcAddress(module, "KbdLayerDescriptor")));
  if (descriptor == nullptr) return Fail(path, "no KbdLayerDescriptor");
  if (reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(1))) !=
      reinterpret_cast<void*>(descriptor)) {
    return Fail(path, "KbdLayerDescriptor is not ordinal 1");
  }
  std::string text;
  try {
    text = layout_test::LayoutText(
        layout_test::ReadLayout(LoadedModule(module), reinterpret_cast<uintptr_t>(descriptor())));
  } catch (const std::exception& e) {
    return Fail(path, e.what());
  }
  std::printf("== %s %s at 0x%llx\n%s", path, how,
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(module)), text.c_str());
  return true;
}

bool LoadTwice(const char* path) {
  const HMODULE first = LoadLibraryA(path);
  if (first == nullptr) return Fail(path, "LoadLibraryA: error " + std::to_string(GetLastError()));
  const bool dumped = Dump(path, "loaded", first);
  FreeLibrary(first);
  if (!dumped) return false;

  // With its address taken, the loader must move the DLL and apply its fixups.
  void* taken = VirtualAlloc(first, 0x10000, MEM_RESERVE, PAGE_NOACCESS);
  if (taken != first) return Fail(path, "cannot reserve the address it was loaded at");
  const HMODULE moved = LoadLibraryA(path);
  bool ok = false;
  if (moved == nullptr) {
    Fail(path, "LoadLibraryA elsewhere: error " + std::to_string(GetLastError()));
  } else {
    ok = Dump(path, "moved", moved);
    FreeLibrary(moved);
  }
  VirtualFree(taken, 0, MEM_RELEASE);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // the same lines as on Linux, without CR
  for (int i = 1; i < argc; ++i) {
    if (!LoadTwice(argv[i])) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
