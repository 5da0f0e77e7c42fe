#include "tools/layout/xkb_registry_file.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

#include "tools/layout/xml_text.h"

namespace layout_tools {
namespace {

// Where an element stands in the text: from its "<" to after its last ">".
struct Span {
  size_t start = 0;
  size_t end_tag = 0;  // the "<" of its end tag; == start when it closes itself
  size_t end = 0;
};

struct Listed {
  std::string name;
  Span span;
};

// The parts of the file that edits need, found by libxml2 reading it.
struct Outline {
  std::optional<Span> root;
  std::optional<Span> layout_list;
  std::optional<Span> option_list;
  std::vector<Listed> layouts;
};

// libxml2's reader calls these as it goes; the parser's position at each
// tag gives its place in the text.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : text_(text) {}

  bool Scan(Outline* outline, std::string* error) {
    if (text_.find_first_not_of(" \t\r\n") == std::string::npos) {
      *error = "the file is empty";
      return false;
    }
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = [](void* self, const xmlChar* name, const xmlChar*, const xmlChar*,
                                int, const xmlChar**, int, int, const xmlChar**) {
      static_cast<Scanner*>(self)->Start(reinterpret_cast<const char*>(name));
    };
    handler.endElementNs = [](void* self, const xmlChar* name, const xmlChar*, const xmlChar*) {
      static_cast<Scanner*>(self)->End(reinterpret_cast<const char*>(name));
    };
    handler.characters = [](void* self, const xmlChar* chars, int length) {
      static_cast<Scanner*>(self)->Text(reinterpret_cast<const char*>(chars), length);
    };
    handler.serror = [](void* self, xmlErrorPtr problem) {
      auto* scanner = static_cast<Scanner*>(self);
      if (scanner->error_.empty() && problem != nullptr && problem->message != nullptr) {
        std::string message = problem->message;
        while (!message.empty() && message.back() == '\n') message.pop_back();
        scanner->error_ = "line " + std::to_string(problem->line) + ": " + message;
      }
    };
    // As xmlSAXUserParseMemory does, keeping the parser for its position.
    context_ = xmlCreateMemoryParserCtxt(text_.data(), static_cast<int>(text_.size()));
    if (context_ == nullptr) {
      *error = "cannot read XML";
      return false;
    }
    xmlCtxtUseOptions(context_, XML_PARSE_NONET);
    xmlSAXHandler* own = context_->sax;
    context_->sax = &handler;
    context_->userData = this;
    const int status = xmlParseDocument(context_);
    context_->sax = own;
    context_->userData = context_;
    const bool well_formed = status == 0 && context_->wellFormed != 0;
    const std::string encoding = encoding_.empty() ? "UTF-8" : encoding_;
    xmlFreeParserCtxt(context_);
    context_ = nullptr;
    if (!well_formed) {
      *error = error_.empty() ? "not well-formed XML" : error_;
      return false;
    }
    if (!error_.empty()) {
      *error = error_;
      return false;
    }
    std::string upper = encoding;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    if (upper != "UTF-8" && upper != "UTF8") {
      *error = "written in " + encoding + ", not UTF-8";
      return false;
    }
    if (!outline_.root) {
      *error = "no xkbConfigRegistry element";
      return false;
    }
    *outline = std::move(outline_);
    return true;
  }

 private:
  size_t Position() const {
    return std::min(static_cast<size_t>(xmlByteConsumed(context_)), text_.size());
  }

  void Start(const std::string& name) {
    // The declaration has been read by the first element.
    if (path_.empty()) {
      for (const xmlChar* declared : {context_->encoding, context_->input->encoding}) {
        if (declared != nullptr && encoding_.empty()) {
          encoding_ = reinterpret_cast<const char*>(declared);
        }
      }
    }
    path_.push_back(name);
    // The parser stands at or after the tag's ">", which follows its "<".
    const size_t at = Position();
    const size_t start = at == 0 ? std::string::npos : text_.rfind('<', at - 1);
    if (start == std::string::npos || text_.compare(start + 1, name.size(), name) != 0) {
      Fail("cannot find where <" + name + "> starts");
      starts_.push_back(0);
      return;
    }
    starts_.push_back(start);
    if (IsLayoutName()) name_.clear();
  }

  void End(const std::string& name) {
    // The parser has read the end tag's name at least: its "<" is the last
    // one before; a tag that closes itself has no other.
    const size_t at = Position();
    const size_t start = starts_.back();
    const size_t end_tag = at == 0 ? std::string::npos : text_.rfind('<', at - 1);
    const size_t close = end_tag == std::string::npos ? end_tag : text_.find('>', end_tag);
    const bool self_closing = end_tag == start;
    if (close == std::string::npos || end_tag < start ||
        (!self_closing && text_.compare(end_tag, name.size() + 2, "</" + name) != 0)) {
      Fail("cannot find where <" + name + "> ends");
    } else {
      const Span span{start, end_tag, close + 1};
      const size_t depth = path_.size();
      const bool registry = path_[0] == "xkbConfigRegistry";
      if (depth == 1 && registry) outline_.root = span;
      if (depth == 2 && registry && name == "layoutList" && !outline_.layout_list) {
        outline_.layout_list = span;
      }
      if (depth == 2 && registry && name == "optionList" && !outline_.option_list) {
        outline_.option_list = span;
      }
      if (depth == 3 && registry && name == "layout" && path_[1] == "layoutList") {
        outline_.layouts.push_back({Trimmed(layout_name_), span});
      }
      if (IsLayoutName()) layout_name_ = name_;
      if (depth == 3 && name == "layout") layout_name_.clear();
    }
    path_.pop_back();
    starts_.pop_back();
  }

  void Text(const char* chars, int length) {
    if (IsLayoutName()) name_.append(chars, static_cast<size_t>(length));
  }

  // Inside xkbConfigRegistry/layoutList/layout/configItem/name.
  bool IsLayoutName() const {
    static const std::vector<std::string> kPath{"xkbConfigRegistry", "layoutList", "layout",
                                                "configItem", "name"};
    return path_ == kPath;
  }

  static std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  }

  void Fail(const std::string& problem) {
    if (error_.empty()) error_ = problem;
  }

  const std::string& text_;
  xmlParserCtxtPtr context_ = nullptr;
  std::vector<std::string> path_;
  std::vector<size_t> starts_;
  std::string name_;         // the text of the name being read
  std::string layout_name_;  // the name of the layout being read
  Outline outline_;
  std::string error_;
  std::string encoding_;  // as the declaration names it
};

// The layout's element, each line after the first indented by `indent`.
std::string Element(const XkbRegistryEntry& entry, const std::string& indent) {
  std::vector<std::string> lines{"<layout>", "  <configItem>",
                                 "    <name>" + XmlEscape(entry.name) + "</name>"};
  if (!entry.brief.empty()) {
    lines.push_back("    <shortDescription>" + XmlEscape(entry.brief) + "</shortDescription>");
  }
  lines.push_back("    <description>" + XmlEscape(entry.description) + "</description>");
  for (const auto& [list, item, codes] :
       {std::tuple{"countryList", "iso3166Id", &entry.countries},
        std::tuple{"languageList", "iso639Id", &entry.languages}}) {
    if (codes->empty()) continue;
    lines.push_back(std::string("    <") + list + ">");
    for (const std::string& code : *codes) {
      lines.push_back(std::string("      <") + item + ">" + XmlEscape(code) + "</" + item + ">");
    }
    lines.push_back(std::string("    </") + list + ">");
  }
  lines.push_back("  </configItem>");
  lines.push_back("</layout>");
  std::string text = lines[0];
  for (size_t i = 1; i < lines.size(); ++i) text += "\n" + indent + lines[i];
  return text;
}

// The blanks before `at` on its line, when nothing else stands there.
std::optional<std::string> IndentBefore(const std::string& text, size_t at) {
  const size_t line = text.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t begin = line == std::string::npos || at == 0 ? 0 : line + 1;
  const std::string before = text.substr(begin, at - begin);
  if (before.find_first_not_of(" \t") != std::string::npos) return std::nullopt;
  return before;
}

// Puts `element` in before the end tag at `end_tag`: when that tag stands on
// its own line, on lines of its own, indented as `sibling_indent` or one
// step further in than the tag.
void InsertBefore(std::string* text, size_t end_tag,
                  const std::function<std::string(const std::string&)>& element,
                  const std::optional<std::string>& sibling_indent = std::nullopt) {
  if (const auto indent = IndentBefore(*text, end_tag)) {
    const std::string inner = sibling_indent.value_or(*indent + "  ");
    text->insert(end_tag - indent->size(), inner + element(inner) + "\n");
  } else {
    text->insert(end_tag, element(""));
  }
}

// The span of `span` with the blanks and line break around it when it
// stands on lines of its own.
std::pair<size_t, size_t> WholeLines(const std::string& text, const Span& span) {
  const auto indent = IndentBefore(text, span.start);
  size_t after = span.end;
  while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
  if (!indent || (after < text.size() && text[after] != '\n')) return {span.start, span.end};
  return {span.start - indent->size(), after < text.size() ? after + 1 : after};
}

bool Outlined(const std::string& text, Outline* outline, std::string* error) {
  std::string why;
  if (Scanner(text).Scan(outline, &why)) return true;
  *error = "not a list of XKB layouts (" + why + ")";
  return false;
}

}  // namespace

std::string NewRegistryFile() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE xkbConfigRegistry SYSTEM \"xkb.dtd\">\n"
         "<!-- Layouts that \"station layout install-xkb\" added. -->\n"
         "<xkbConfigRegistry version=\"1.1\">\n"
         "  <layoutList>\n"
         "  </layoutList>\n"
         "</xkbConfigRegistry>\n";
}

bool AddToRegistryFile(const std::string& text, const XkbRegistryEntry& entry, std::string* result,
                       std::string* error) {
  Outline outline;
  if (!Outlined(text, &outline, error)) return false;
  *result = text;
  const auto element = [&](const std::string& indent) { return Element(entry, indent); };
  std::vector<Span> same;
  for (const Listed& listed : outline.layouts) {
    if (listed.name == entry.name) same.push_back(listed.span);
  }
  if (!same.empty()) {
    // The first in place, indented as it was; the others go.
    for (size_t i = same.size(); i-- > 1;) {
      const auto [from, to] = WholeLines(*result, same[i]);
      result->erase(from, to - from);
    }
    const std::string indent = IndentBefore(*result, same[0].start).value_or("");
    result->replace(same[0].start, same[0].end - same[0].start, element(indent));
  } else if (outline.layout_list && outline.layout_list->end_tag == outline.layout_list->start) {
    // <layoutList/>
    const Span& list = *outline.layout_list;
    const std::string indent = IndentBefore(*result, list.start).value_or("");
    result->replace(list.start, list.end - list.start,
                    "<layoutList>\n" + indent + "  " + element(indent + "  ") + "\n" + indent +
                        "</layoutList>");
  } else if (outline.layout_list) {
    // Indented as the last layout, where it stands on a line of its own.
    std::optional<std::string> sibling_indent;
    if (!outline.layouts.empty()) {
      sibling_indent = IndentBefore(*result, outline.layouts.back().span.start);
    }
    InsertBefore(result, outline.layout_list->end_tag, element, sibling_indent);
  } else {
    // A new list goes before the options, as the list's grammar orders them.
    const size_t at = outline.option_list ? outline.option_list->start : outline.root->end_tag;
    const auto list = [&](const std::string& indent) {
      return "<layoutList>\n" + indent + "  " + element(indent + "  ") + "\n" + indent +
             "</layoutList>";
    };
    if (const auto indent = IndentBefore(*result, at); indent && outline.option_list) {
      result->insert(at - indent->size(), *indent + list(*indent) + "\n");
    } else {
      InsertBefore(result, at, list);
    }
  }
  // What was written must read back as a list with the layout in it.
  std::vector<std::string> names;
  if (!ListRegistryLayouts(*result, &names, error) ||
      std::count(names.begin(), names.end(), entry.name) != 1) {
    *error = "cannot add " + entry.name + " to the list of layouts";
    return false;
  }
  return true;
}

bool RemoveFromRegistryFile(const std::string& text, const std::string& name, std::string* result,
                            bool* found, std::string* error) {
  Outline outline;
  if (!Outlined(text, &outline, error)) return false;
  *result = text;
  *found = false;
  for (size_t i = outline.layouts.size(); i-- > 0;) {
    if (outline.layouts[i].name != name) continue;
    const auto [from, to] = WholeLines(*result, outline.layouts[i].span);
    result->erase(from, to - from);
    *found = true;
  }
  return true;
}

bool ListRegistryLayouts(const std::string& text, std::vector<std::string>* names,
                         std::string* error) {
  Outline outline;
  if (!Outlined(text, &outline, error)) return false;
  names->clear();
  for (const Listed& listed : outline.layouts) names->push_back(listed.name);
  return true;
}

}  // namespace layout_tools
