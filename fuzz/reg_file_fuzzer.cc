// Feeds arbitrary bytes to the .reg reader. A file it refuses names a line;
// a file it accepts applies whole to an empty registry (every name was
// checked before the first change), and its export reads back and exports
// again to the same text.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nt/reg_file.h"
#include "nt/registry.h"

namespace {

std::vector<std::string> ExportBoth(nt::Registry& registry) {
  std::vector<std::string> both;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    std::string text, error;
    if (nt::ExportRegFile(registry, root, "", &text, &error) != ERROR_SUCCESS) __builtin_trap();
    both.push_back(std::move(text));
  }
  return both;
}

void Import(std::string_view text, nt::Registry& registry) {
  std::vector<nt::RegEdit> edits;
  std::string error;
  if (!nt::ParseRegFile(text, &edits, &error)) __builtin_trap();
  if (nt::ApplyRegEdits(registry, edits, &error) != ERROR_SUCCESS) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<nt::RegEdit> edits;
  std::string error;
  int line = 0;
  if (!nt::ParseRegFile(bytes, &edits, &error, &line)) {
    if (line < 1 || !edits.empty() || !error.starts_with("line " + std::to_string(line) + ": ")) {
      __builtin_trap();
    }
    return 0;
  }
  auto registry = nt::MakeMemoryRegistry();
  if (nt::ApplyRegEdits(*registry, edits, &error) != ERROR_SUCCESS) __builtin_trap();
  const std::vector<std::string> exported = ExportBoth(*registry);

  // Each hive's export into a fresh registry, and out again.
  auto again = nt::MakeMemoryRegistry();
  for (const std::string& text : exported) Import(text, *again);
  if (ExportBoth(*again) != exported) __builtin_trap();
  return 0;
}
