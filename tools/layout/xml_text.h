// Text for an XML element or attribute value.
#ifndef TOOLS_LAYOUT_XML_TEXT_H_
#define TOOLS_LAYOUT_XML_TEXT_H_

#include <string>

namespace layout_tools {

// `text` with &, <, > and " written as entities.
std::string XmlEscape(const std::string& text);

}  // namespace layout_tools

#endif  // TOOLS_LAYOUT_XML_TEXT_H_
