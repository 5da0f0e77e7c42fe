// Reads the windows of another program as the platform shows them, for the
// tests that drive layinst.exe under Wine:
//
//   window_probe TITLE
//
// For the visible top-level window captioned exactly TITLE it prints
//
//   window "TITLE" owner "OWNER TITLE"|none
//   frame LEFT TOP RIGHT BOTTOM screen WIDTH HEIGHT
//   control ID CLASS STYLE "TEXT"          one a child window, in Z order
//   item "TEXT"                            one a list box item, after its control
//   selected INDEX                         after the items (-1: none)
//
// texts written as C strings (\n, \", \\, \xNN). Exits 1 when no such window is there.
#include <cstdio>
#include <string>
#include <vector>

#include "nt/win32.h"

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// WM_GETTEXT, which the platform carries between processes, also for the
// text of an edit control.
std::string Text(HWND window) {
  const LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
  std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 2);
  const LRESULT got = SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                   reinterpret_cast<LPARAM>(text.data()));
  return std::string(text.data(), static_cast<size_t>(got > 0 ? got : 0));
}

struct Search {
  std::string title;
  HWND found = nullptr;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM data) {
  Search& search = *reinterpret_cast<Search*>(data);
  if (IsWindowVisible(window) && Text(window) == search.title) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow(text.size() * 2 + 1, '\0');
  const int length =
      WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(),
                          static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.resize(static_cast<size_t>(length > 0 ? length : 0));
  return narrow;
}

// The list box's items, asked for in UTF-16: Wine hands a list box's text to
// another process in UTF-16 whichever was asked for.
void PrintListItems(HWND list) {
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const LRESULT got = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    std::printf("item %s\n", Quoted(Narrow(text)).c_str());
  }
  std::printf("selected %d\n", static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)));
}

BOOL CALLBACK PrintControl(HWND control, LPARAM parent) {
  if (GetParent(control) != reinterpret_cast<HWND>(parent)) return TRUE;
  char name[64] = {};
  GetClassNameA(control, name, sizeof name);
  std::printf("control %d %s 0x%08lX %s\n", GetDlgCtrlID(control), name,
              static_cast<unsigned long>(GetWindowLongA(control, GWL_STYLE)),
              Quoted(Text(control)).c_str());
  if (lstrcmpiA(name, "ListBox") == 0) PrintListItems(control);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_probe TITLE\n");
    return 2;
  }
  Search search{argv[1]};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    std::fprintf(stderr, "window_probe: no visible window %s\n", Quoted(search.title).c_str());
    return 1;
  }
  HWND owner = GetWindow(search.found, GW_OWNER);
  std::printf("window %s owner %s\n", Quoted(search.title).c_str(),
              owner == nullptr ? "none" : Quoted(Text(owner)).c_str());
  RECT frame;
  GetWindowRect(search.found, &frame);
  std::printf("frame %ld %ld %ld %ld screen %d %d\n", frame.left, frame.top, frame.right,
              frame.bottom, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  EnumChildWindows(search.found, PrintControl, reinterpret_cast<LPARAM>(search.found));
  return 0;
}
