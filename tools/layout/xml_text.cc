/*
 * Escapes the four characters that XML cannot hold as they are in element text or a double-quoted
 * attribute. Every other byte, UTF-8 included, is copied unchanged.
 */
#include "tools/layout/xml_text.h"

namespace layout_tools {

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace layout_tools
