/*
 * Finds a layout library's entry in the keyboard.ini beside it. Each key of the Options section is
 * tried in turn until one whose value names the library's file, compared without regard to case.
 * That key's OptionsTextENG value and its hex language are returned, and the first match wins.
 */
#include "tools/layout/layout_catalogue.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "nt/profile.h"

namespace layout_tools {
namespace {

// A value, or the zero-separated list of keys when `key` is null.
std::string Read(const std::string& text, const char* section, const char* key) {
  std::vector<char> buffer(32 * 1024);
  const DWORD size = nt::ReadProfileString(text, section, key, "", buffer.data(),
                                           static_cast<DWORD>(buffer.size()));
  // Keeps only as many characters as the read reported, so the zeros that separate a key list are
  // kept.
  return std::string(buffer.data(), size);
}

}  // namespace

bool FindCatalogueEntry(const std::string& library_path, CatalogueEntry* entry) {
  const std::filesystem::path library(library_path);
  std::ifstream in(library.parent_path() / "keyboard.ini", std::ios::binary);
  if (!in) return false;
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const std::string keys = Read(text, "Options", nullptr);
  for (size_t at = 0; at < keys.size();) {
    // The last key may lack a trailing zero; npos is then clamped to the end.
    const size_t end = std::min(keys.find('\0', at), keys.size());
    const std::string key = keys.substr(at, end - at);
    at = end + 1;
    if (strcasecmp(Read(text, "Options", key.c_str()).c_str(), library.filename().c_str()) != 0) {
      continue;
    }
    char* rest = nullptr;
    const unsigned long language = std::strtoul(key.c_str(), &rest, 16);
    entry->text = Read(text, "OptionsTextENG", key.c_str());
    // The language is kept only when the whole key is hex and fits in 16 bits: "0418" gives
    // 0x0418, but "00010418" gives 0.
    entry->language = *rest == '\0' && language <= 0xFFFF ? static_cast<uint16_t>(language) : 0;
    return true;
  }
  return false;
}

}  // namespace layout_tools
