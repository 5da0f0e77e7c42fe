// The list of layouts of an XKB folder (rules/evdev.xml), which
// libxkbregistry adds to the system's list and settings programs show.
// Layouts of ours are added, replaced and removed by name; every other byte
// of the file stays as it is.
#pragma once

#include <string>
#include <vector>

namespace layout_tools {

struct XkbRegistryEntry {
  std::string name = {};
  std::string brief = {};  // a short label, as "ro"; may be empty
  std::string description = {};
  std::vector<std::string> countries = {};  // ISO 3166 codes
  std::vector<std::string> languages = {};  // ISO 639-3 codes
};

// A list of layouts with none in it.
std::string NewRegistryFile();

// `text` listing `entry`: in place of the layouts of that name, else at the
// end of the list. False when `text` is no XML list of layouts.
bool AddToRegistryFile(const std::string& text, const XkbRegistryEntry& entry, std::string* result,
                       std::string* error);

// `text` without the layouts called `name`; *found says whether it had one.
bool RemoveFromRegistryFile(const std::string& text, const std::string& name, std::string* result,
                            bool* found, std::string* error);

// The names of the layouts `text` lists, in order.
bool ListRegistryLayouts(const std::string& text, std::vector<std::string>* names,
                         std::string* error);

}  // namespace layout_tools
