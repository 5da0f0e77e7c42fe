// The rules file of an XKB folder that libxkbcommon reads before the
// system's data (rules/evdev in ~/.config/xkb or /etc/xkb). It includes the
// system's rules; for each layout installed in the folder it adds that
// layout's key types wherever the layout stands in the list of layouts.
// The system's rules already take a layout's symbols from symbols/NAME.
// Everything else in the file is someone else's and stays as it is.
#pragma once

#include <string>

namespace layout_tools {

// A rules file with no layout of ours: a comment and the system's rules.
std::string NewRulesFile();

// `text` with the lines of layout `name` in it: where they were, else before
// the first include, else at the end. False when the file holds the start
// of the layout's lines but not their end.
bool AddToRulesFile(const std::string& text, const std::string& name, std::string* result,
                    std::string* error);

// `text` without the lines of layout `name`; *found says whether it had them.
bool RemoveFromRulesFile(const std::string& text, const std::string& name, std::string* result,
                         bool* found, std::string* error);

}  // namespace layout_tools
