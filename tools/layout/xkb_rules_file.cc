/*
 * Edits an XKB rules file as plain text. Each layout of ours is one block that opens with
 * FirstLine(name) and closes with LastLine(name). Lines builds that block, FindLine and FindLines
 * locate it by whole-line matches, and FirstInclude finds where a new block goes. Adding replaces
 * the block in place, else inserts it before the first include line, else appends it. Removing
 * cuts the block out, and every byte outside it is copied unchanged.
 */
#include "tools/layout/xkb_rules_file.h"

#include <optional>
#include <utility>

namespace layout_tools {
namespace {

// A keymap holds at most four groups.
constexpr int kMaxLayouts = 4;

std::string FirstLine(const std::string& name) {
  return "// " + name + ": its key types, from \"station layout install-xkb\"\n";
}
std::string LastLine(const std::string& name) { return "// " + name + ": end\n"; }

// The rule sets that add types/NAME after the system's types, for the
// layout alone and at each place in a list of layouts.
std::string Lines(const std::string& name) {
  // Five rule sets: a bare "! layout" for a single layout, then "! layout[1]" to "! layout[4]".
  // For name "ro" the first is "! layout = types\n  ro = +ro\n".
  std::string lines = FirstLine(name);
  for (int index = 0; index <= kMaxLayouts; ++index) {
    lines += "! layout";
    if (index > 0) lines += "[" + std::to_string(index) + "]";
    lines += " = types\n  " + name + " = +" + name + "\n";
  }
  return lines + LastLine(name);
}

// Where `line` stands in `text` as a whole line.
std::optional<size_t> FindLine(const std::string& text, const std::string& line, size_t from = 0) {
  // `line` ends in '\n', so a match ending there covers the whole line. Searching again from at +
  // 1 skips matches that start in the middle of a line.
  for (size_t at = text.find(line, from); at != std::string::npos; at = text.find(line, at + 1)) {
    // A match counts only at the start of the text or right after a newline.
    if (at == 0 || text[at - 1] == '\n') return at;
  }
  // Reached on empty text too.
  return std::nullopt;
}

// The span of the layout's lines: [first, end).
bool FindLines(const std::string& text, const std::string& name,
               std::optional<std::pair<size_t, size_t>>* span, std::string* error) {
  // No start line means the file has no block for this layout. That is not an error, so the span
  // is cleared and the call succeeds.
  const auto first = FindLine(text, FirstLine(name));
  if (!first) {
    span->reset();
    return true;
  }
  // The search starts at the start line, so an end line standing above it is never taken as this
  // block's end.
  const auto last = FindLine(text, LastLine(name), *first);
  if (!last) {
    *error = "the rules of " + name + " have a beginning but no end (\"" +
             LastLine(name).substr(0, LastLine(name).size() - 1) + "\")";
    return false;
  }
  *span = std::pair{*first, *last + LastLine(name).size()};
  return true;
}

// The start of the first "! include" line, or npos.
size_t FirstInclude(const std::string& text) {
  // Looks at each line in turn. Leading spaces or tabs, then '!', then more spaces or tabs, then
  // "include" make it match.
  for (size_t at = 0; at < text.size();) {
    size_t i = at;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '!') {
      ++i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      // compare() with i equal to the text's size compares an empty string, so this is a safe
      // mismatch at the end of the text.
      if (text.compare(i, 7, "include") == 0) return at;
    }
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::string::npos;
}

}  // namespace

std::string NewRulesFile() {
  return "// Layouts that \"station layout install-xkb\" added, then the system's rules.\n"
         "! include %S/evdev\n";
}

bool AddToRulesFile(const std::string& text, const std::string& name, std::string* result,
                    std::string* error) {
  std::optional<std::pair<size_t, size_t>> span;
  if (!FindLines(text, name, &span, error)) return false;
  *result = text;
  if (span) {
    // Replacing in place keeps the block where it was, even if someone moved it.
    result->replace(span->first, span->second - span->first, Lines(name));
    return true;
  }
  const size_t include = FirstInclude(text);
  if (include != std::string::npos) {
    result->insert(include, Lines(name));
    return true;
  }
  // Without this newline the block's first line would join the file's last, unterminated line.
  if (!result->empty() && result->back() != '\n') *result += '\n';
  *result += Lines(name);
  return true;
}

bool RemoveFromRulesFile(const std::string& text, const std::string& name, std::string* result,
                         bool* found, std::string* error) {
  std::optional<std::pair<size_t, size_t>> span;
  if (!FindLines(text, name, &span, error)) return false;
  *found = span.has_value();
  *result = text;
  // With no block, *result is `text` unchanged and *found is false.
  if (span) result->erase(span->first, span->second - span->first);
  return true;
}

}  // namespace layout_tools
