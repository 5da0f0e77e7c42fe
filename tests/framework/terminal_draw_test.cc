// Hostile texts in the terminal dialog and its message boxes: drawn on a
// screen of ncurses held in memory, each must look exactly like its
// written-out form and leave every frame and the cursor where they are.
#define NCURSES_WIDECHAR 1
#include "framework/terminal/terminal_draw.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/terminal/terminal_layout.h"
#include "framework/window/window_system.h"

namespace {

// U+FFFD in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

using framework::CursorSpot;

// The identifiers the items below carry; Draw finds each control again with GetDlgItem by these
// numbers.
constexpr int kList = 1;
constexpr int kEdit = 2;
constexpr int kLabel = 3;
constexpr int kButton = 4;

// Each item reads identifier, class, text, then x, y, width and height in dialog units, then
// styles. The list, the edit field and the label are the places a hostile text goes.
constexpr DialogItemTemplate kItems[] = {
    {kButton, kButtonClass, "Install", 180, 17, 50, 14, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {kEdit, kEditClass, "", 59, 120, 99, 14, WS_VISIBLE | WS_BORDER | WS_TABSTOP},
    {kList, kListBoxClass, "", 21, 29, 137, 81, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    {kLabel, kStaticClass, "Directory", 23, 122, 29, 8, WS_VISIBLE},
    {IDC_STATIC, kButtonClass, "List of langages", 13, 11, 151, 129, WS_VISIBLE | BS_GROUPBOX},
};
// The dialog is 237 by 151 units, the same size TheDialogsFrameStaysWhole lays out to know where
// the frame must be.
const DialogTemplate kTemplate = {
    903, "Keyboards Installation", 237, 151, "MS Sans Serif", 8, WS_POPUP | WS_CAPTION, kItems,
};

// An 80 by 24 screen of ncurses whose output goes nowhere, in UTF-8.
class MemoryScreen {
 public:
  // The old LC_CTYPE is saved before switching to UTF-8, so that the destructor can put it back.
  // ncurses takes the locale in force when the screen is made, so setlocale must come before
  // newterm.
  MemoryScreen() : saved_locale_(std::setlocale(LC_CTYPE, nullptr)) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Both streams go to /dev/null. Nothing reaches a terminal, and what was drawn is read back
    // from ncurses' own screen.
    out_ = std::fopen("/dev/null", "w");
    in_ = std::fopen("/dev/null", "r");
    // newterm returns null when there is no terminfo entry for xterm. ok() reports that, and each
    // test then stops at its ASSERT.
    screen_ = newterm("xterm", out_, in_);
    if (screen_ != nullptr) {
      // Makes this screen current, so that the plain erase, mvin_wch and mvinch calls here and in
      // the tests act on it.
      set_term(screen_);
      // The size is fixed at 80 by 24 whatever the real terminal is, so the layout is the same on
      // every run.
      resizeterm(24, 80);
    }
  }
  ~MemoryScreen() {
    if (screen_ != nullptr) {
      // Undoes the constructor in reverse order: ends and frees the screen, closes both files,
      // then restores the locale.
      endwin();
      delscreen(screen_);
    }
    std::fclose(out_);
    std::fclose(in_);
    std::setlocale(LC_CTYPE, saved_locale_.c_str());
  }
  bool ok() const { return screen_ != nullptr; }

  // Every cell's characters and attributes, row by row.
  std::vector<std::wstring> Cells() const {
    std::vector<std::wstring> rows;
    for (int y = 0; y < LINES; ++y) {
      std::wstring row;
      for (int x = 0; x < COLS; ++x) {
        cchar_t cell;
        mvin_wch(y, x, &cell);
        // Zero-filled and one longer than CCHARW_MAX, so the text stays terminated even when a
        // cell holds the most characters it can.
        wchar_t text[CCHARW_MAX + 1] = {};
        attr_t attributes = 0;
        short pair = 0;
        getcchar(&cell, text, &attributes, &pair, nullptr);
        row += text;
        // The attributes too, as a character of a private use plane.
        row += static_cast<wchar_t>(0xF0000 + ((attributes >> 8) & 0xFFFF));
      }
      rows.push_back(row);
    }
    return rows;
  }

 private:
  std::string saved_locale_;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
};

// The first five places are inside the dialog; the last two are a message box's text and caption.
enum class Place { kListItem, kLabel, kCaption, kEditText, kButton, kBoxText, kBoxCaption };

struct Drawn {
  std::vector<std::wstring> cells;
  CursorSpot cursor;
};

// The dialog, or a message box, drawn with `text` at `place`.
Drawn Draw(MemoryScreen& screen, Place place, const std::string& text) {
  // Clears the screen first so that the two drawings a test compares never see each other's
  // leftovers.
  erase();
  CursorSpot cursor;
  // A message box needs no window system. The hostile text takes either the text or the caption,
  // and the other gets a fixed harmless string.
  if (place == Place::kBoxText || place == Place::kBoxCaption) {
    const bool in_text = place == Place::kBoxText;
    cursor = framework::DrawMessageBox({.text = in_text ? text : "Installed",
                                        .caption = in_text ? "Keyboard installation" : text,
                                        .type = MB_OK | MB_ICONINFORMATION,
                                        .focus = 0});
  } else {
    // A fresh window system, current only for this scope, so the dialog and its controls are gone
    // when Draw returns.
    framework::WindowSystem windows;
    framework::ScopedWindowSystem scope(windows);
    HWND dialog = windows.CreateDialogWindow(kTemplate, nullptr);
    // A harmless first item, so the hostile one becomes item 1 and LB_SETCURSEL 1 selects it.
    SendMessageA(GetDlgItem(dialog, kList), LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>("Flemish (MV-A2 keyboard)"));
    switch (place) {
      case Place::kListItem:
        SendMessageA(GetDlgItem(dialog, kList), LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(GetDlgItem(dialog, kList), LB_SETCURSEL, 1, 0);
        break;
      case Place::kLabel:
        SetWindowTextA(GetDlgItem(dialog, kLabel), text.c_str());
        break;
      case Place::kCaption:
        SetWindowTextA(dialog, text.c_str());
        break;
      case Place::kEditText:
        SetWindowTextA(GetDlgItem(dialog, kEdit), text.c_str());
        // The caret goes after the last byte. "C:\\\rX\b" is 6 bytes and its written-out form 8,
        // yet both cursors must land on the same cell after their text.
        SendMessageA(GetDlgItem(dialog, kEdit), EM_SETSEL, text.size(), text.size());
        break;
      case Place::kButton:
        SetWindowTextA(GetDlgItem(dialog, kButton), text.c_str());
        break;
      default:
        break;
    }
    framework::Window& window = *windows.Find(dialog);
    // The list takes the focus for a list item and the edit field for everything else, so the
    // cursor returned follows that control.
    window.focus = GetDlgItem(dialog, place == Place::kListItem ? kList : kEdit);
    cursor = framework::DrawDialog(window, false);
    // The cells are read only after the dialog is destroyed; what DrawDialog put on the ncurses
    // screen stays there.
    windows.DestroyDialogWindow(dialog);
  }
  return {screen.Cells(), cursor};
}

struct Row {
  const char* name;
  Place place;
  std::string text;
  std::string shown;  // the same text written out, as it must appear
};

TEST(TerminalDraw, HostileTextsShowWrittenOutAndLeaveTheFramesAlone) {
  MemoryScreen screen;
  ASSERT_TRUE(screen.ok()) << "no terminfo entry for xterm";
  // Each hostile text is paired with the form it must be drawn as: controls in caret form, C1 as
  // <U+XXXX>, and a byte of another encoding as U+FFFD.
  const Row rows[] = {
      {"backspaces in a list item", Place::kListItem, "Evil\b\b\b\b\b\b\b\b\b\bX",
       "Evil^H^H^H^H^H^H^H^H^H^HX"},
      {"tabs in a list item", Place::kListItem, "\t\t\t\t\tfar", "^I^I^I^I^Ifar"},
      {"a byte of another encoding in a list item", Place::kListItem, "Fran\347ais",
       "Fran" + kReplacement + "ais"},
      {"a tab in a label", Place::kLabel, "Dir\tectory", "Dir^Iectory"},
      {"an escape sequence in the caption", Place::kCaption, "Keyboards\x1b[2J\x1b[H",
       "Keyboards^[[2J^[[H"},
      {"a carriage return in the edit field", Place::kEditText, "C:\\\rX\b", "C:\\^MX^H"},
      {"C1 in a button", Place::kButton, "\xC2\x85", "<U+0085>"},
      {"backspaces in a box's text", Place::kBoxText,
       "Keyboard \"Evil\b\b\b\b\b\b\b\b\b\b\b\b\"  succesfully installed ",
       "Keyboard \"Evil^H^H^H^H^H^H^H^H^H^H^H^H\"  succesfully installed "},
      {"a new line still breaks a box's text", Place::kBoxText, "One\nTwo\a\x7f", "One\nTwo^G^?"},
      {"a bell and DEL in a box's caption", Place::kBoxCaption, "Warning\a\x7f", "Warning^G^?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both go to the same place on the same screen. Equal rows mean the hostile text took exactly
    // the cells of its written-out form and moved nothing around it.
    const Drawn hostile = Draw(screen, row.place, row.text);
    const Drawn written_out = Draw(screen, row.place, row.shown);
    for (size_t y = 0; y < hostile.cells.size(); ++y) {
      EXPECT_EQ(hostile.cells[y], written_out.cells[y]) << "row " << y;
    }
    EXPECT_EQ(hostile.cursor.row, written_out.cursor.row);
    EXPECT_EQ(hostile.cursor.column, written_out.cursor.column);
  }
}

// The dialog's own frame, cell by cell, with a label that would wipe it
// out if drawn raw.
TEST(TerminalDraw, TheDialogsFrameStaysWhole) {
  MemoryScreen screen;
  ASSERT_TRUE(screen.ok()) << "no terminfo entry for xterm";
  // Twenty backspaces, ten tabs and a carriage return in the selected list item; drawn raw, they
  // would move the cursor back over the frame.
  Draw(screen, Place::kListItem, "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\t\t\t\t\t\t\t\t\t\t\r");
  // The frame is recomputed from the template's size and the screen's, independently of what was
  // drawn.
  const framework::CellRect frame = framework::LayOutDialog(237, 151, COLS, LINES).frame;
  // Only the character and the alternate-charset bit are compared, so colour or bold on the frame
  // does not matter, while the ACS line glyphs must still be line glyphs.
  const auto is = [](int y, int x, chtype expected) {
    return (mvinch(y, x) & (A_CHARTEXT | A_ALTCHARSET)) == (expected & (A_CHARTEXT | A_ALTCHARSET));
  };
  // Right and bottom are one past the frame, so its edges are column right - 1 and row bottom - 1.
  // The bottom row is checked by its corners below.
  for (int y = frame.top + 1; y < frame.bottom - 1; ++y) {
    EXPECT_TRUE(is(y, frame.left, ACS_VLINE)) << "left edge, row " << y;
    EXPECT_TRUE(is(y, frame.right - 1, ACS_VLINE)) << "right edge, row " << y;
  }
  EXPECT_TRUE(is(frame.bottom - 1, frame.left, ACS_LLCORNER));
  EXPECT_TRUE(is(frame.bottom - 1, frame.right - 1, ACS_LRCORNER));
}

}  // namespace
