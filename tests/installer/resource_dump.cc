// Prints the resources the program is linked with, as the Linux backends
// take them, in JSON for windows_exe_check.py: every dialog template with
// its controls, and every icon with the XPM text of its images.
#include <cstdio>
#include <string>

#include "framework/resources.h"

namespace {

std::string Json(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (*c == '"' || *c == '\\') {
      out += '\\';
      out += *c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += *c;
    }
  }
  return out + "\"";
}

}  // namespace

// Each separator starts empty and becomes "," after the first element, so no element is followed
// by a trailing comma.
int main() {
  std::printf("{\"dialogs\": [");
  const char* separator = "";
  for (const DialogTemplate* dialog : framework::AllDialogTemplates()) {
    std::printf(
        "%s\n {\"id\": %u, \"caption\": %s, \"cx\": %d, \"cy\": %d, \"font\": %s, "
        "\"point_size\": %d, \"style\": %lu, \"items\": [",
        separator, dialog->id, Json(dialog->caption).c_str(), dialog->cx, dialog->cy,
        Json(dialog->font_name).c_str(), dialog->point_size,
        static_cast<unsigned long>(dialog->style));
    const char* item_separator = "";
    for (const DialogItemTemplate& item : dialog->items) {
      std::printf(
          "%s\n  {\"id\": %d, \"class\": %s, \"text\": %s, \"x\": %d, \"y\": %d, "
          "\"cx\": %d, \"cy\": %d, \"style\": %lu}",
          item_separator, item.id, Json(item.window_class).c_str(), Json(item.text).c_str(), item.x,
          item.y, item.cx, item.cy, static_cast<unsigned long>(item.style));
      item_separator = ",";
    }
    std::printf("]}");
    separator = ",";
  }
  std::printf("],\n\"icons\": [");
  separator = "";
  for (const framework::IconResource* icon : framework::AllIcons()) {
    std::printf("%s\n {\"id\": %u, \"images\": [", separator, icon->id);
    const char* image_separator = "";
    for (const framework::IconImage& image : icon->images) {
      int width = 0, height = 0, colours = 0;
      // The XPM header line gives width, height and colour count, and the image has 1 + colours +
      // height lines. For example "16 16 4" gives 21 lines; a header that does not parse leaves
      // colours and height at 0, so only the header is printed.
      std::sscanf(image.xpm[0], "%d %d %d", &width, &height, &colours);
      // The printed width and height come from the image's own fields, not from the parsed header.
      std::printf("%s{\"width\": %d, \"height\": %d, \"xpm\": [", image_separator, image.width,
                  image.height);
      for (int line = 0; line < 1 + colours + height; ++line) {
        std::printf("%s%s", line == 0 ? "" : ", ", Json(image.xpm[line]).c_str());
      }
      std::printf("]}");
      image_separator = ", ";
    }
    std::printf("]}");
    separator = ",";
  }
  std::printf("]}\n");
  return 0;
}
