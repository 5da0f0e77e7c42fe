#include "installer/registration/layout_numbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// How many hexadecimal digits `text` begins with.
size_t LeadingHexDigits(const std::string& text) {
  return static_cast<size_t>(
      std::find_if_not(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; }) -
      text.begin());
}

}  // namespace

bool ParseLayoutNumber(const std::string& text, uint32_t* value) {
  // Fails without digits, and on a number past 32 bits.
  return std::from_chars(text.data(), text.data() + text.size(), *value, 16).ec == std::errc();
}

bool ParseCatalogueKey(const std::string& text, uint32_t* value) {
  const size_t digits = LeadingHexDigits(text);
  if (digits == 0) return false;
  // Only the low 32 bits count: the last eight digits.
  const size_t first = digits > 8 ? digits - 8 : 0;
  std::from_chars(text.data() + first, text.data() + digits, *value, 16);
  return true;
}

bool ParsePreloadPosition(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = number;
  return true;
}
