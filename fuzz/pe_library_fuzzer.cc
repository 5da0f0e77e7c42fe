// Feeds arbitrary bytes to the check a copied layout DLL passes on Windows:
// whatever the file holds, the check reads only inside it and gives a reason
// for every refusal.
#include <cstdint>
#include <string>
#include <vector>

#include "installer/platform/pe_library_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so a read past it is caught.
  const std::vector<uint8_t> file(data, data + size);
  for (uint16_t machine : {kPeMachineI386, kPeMachineAmd64}) {
    std::string error;
    const bool passed = CheckLayoutLibraryFile(file, machine, &error);
    if (passed != error.empty()) __builtin_trap();
  }
  return 0;
}
