// Draws dialogs, message boxes and the hint row with ncurses, measuring text in screen cells
// through VisibleGlyphs and VisibleWidth rather than in bytes. DrawDialog places the dialog with
// LayOutDialog, paints its frame and caption, then draws the controls in three passes so that
// later kinds cover earlier ones. The button, edit and list helpers each return a CursorSpot, and
// the one that is shown, the focused control's, becomes the terminal cursor. Edit and list drawing
// write scroll, top and page_rows back into the Window, so later key handling works with what
// actually fits. DrawMessageBox wraps the text and sizes and centres the box around its text,
// buttons and caption.
#define NCURSES_WIDECHAR 1
#include "framework/terminal/terminal_draw.h"

#include <curses.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "framework/terminal/terminal_layout.h"
#include "framework/terminal/terminal_text.h"
#include "framework/window/dialog_manager.h"
#include "framework/window/message_box.h"

namespace framework {
namespace {

int Width(std::string_view text) { return VisibleWidth(text); }

// Puts the glyphs at (row, column), at most `columns` cells and never past
// the screen's edge; returns the cells used.
int PutGlyphs(int row, int column, const std::vector<Glyph>& glyphs, size_t first, int columns,
              attr_t attr = A_NORMAL) {
  // Clips to the screen's right edge: with COLS 80, column 75 and 10 columns asked, only 5 are
  // used.
  columns = std::min(columns, COLS - column);
  if (row < 0 || row >= LINES || column < 0 || columns <= 0) return 0;
  std::wstring shown;
  int used = 0;
  // Stops at the first glyph that would overflow, so a two-cell glyph with one cell left is
  // dropped rather than split.
  for (size_t i = first; i < glyphs.size() && used + glyphs[i].width <= columns; ++i) {
    shown += glyphs[i].shown;
    used += glyphs[i].width;
  }
  attron(attr);
  mvaddnwstr(row, column, shown.c_str(), static_cast<int>(shown.size()));
  attroff(attr);
  return used;
}

int PutText(int row, int column, std::string_view text, int columns, attr_t attr = A_NORMAL) {
  return PutGlyphs(row, column, VisibleGlyphs(text), 0, columns, attr);
}

void Fill(const CellRect& r, attr_t attr = A_NORMAL) {
  attron(attr);
  // Clipped to the screen, so a rectangle partly off screen only fills its visible cells.
  for (int row = std::max(0, r.top); row < std::min(r.bottom, LINES); ++row) {
    for (int col = std::max(0, r.left); col < std::min(r.right, COLS); ++col) {
      mvaddch(row, col, ' ');
    }
  }
  attroff(attr);
}

void Frame(const CellRect& r, attr_t attr = A_NORMAL) {
  // The border needs at least 2 by 2 cells; each line is two cells shorter than the side so the
  // corners finish it.
  if (r.width() < 2 || r.height() < 2) return;
  attron(attr);
  mvhline(r.top, r.left + 1, ACS_HLINE, r.width() - 2);
  mvhline(r.bottom - 1, r.left + 1, ACS_HLINE, r.width() - 2);
  mvvline(r.top + 1, r.left, ACS_VLINE, r.height() - 2);
  mvvline(r.top + 1, r.right - 1, ACS_VLINE, r.height() - 2);
  mvaddch(r.top, r.left, ACS_ULCORNER);
  mvaddch(r.top, r.right - 1, ACS_URCORNER);
  mvaddch(r.bottom - 1, r.left, ACS_LLCORNER);
  mvaddch(r.bottom - 1, r.right - 1, ACS_LRCORNER);
  attroff(attr);
}

// The upper of two middle rows when the height is even: height 3 or 4 both give top+1.
int Middle(const CellRect& r) { return r.top + (r.height() - 1) / 2; }

CursorSpot DrawButton(const Window& button, const CellRect& r, bool focused, bool is_default) {
  // The default button shows as "[<OK>]", others as "[ OK ]"; in both, column+2 is the first
  // letter of the text, where the cursor goes.
  const std::string label = is_default ? "[<" + button.text + ">]" : "[ " + button.text + " ]";
  const int width = std::min(Width(label), r.width());
  // Centred in its rectangle: a 6-cell label in a 10-cell rectangle starts at left+2.
  const int column = r.left + (r.width() - width) / 2;
  attr_t attr = focused ? A_REVERSE : A_NORMAL;
  if (!button.enabled()) attr |= A_DIM;
  PutText(Middle(r), column, label, r.width(), attr);
  return CursorSpot{focused, Middle(r), column + 2};
}

CursorSpot DrawEdit(Window& edit, const CellRect& r, bool focused) {
  const int row = Middle(r);
  CellRect inner = r;
  // Brackets are drawn only if at least one cell remains between them.
  if (r.width() >= 3) {
    PutText(row, r.left, "[", 1);
    PutText(row, r.right - 1, "]", 1);
    inner = CellRect{r.left + 1, r.top, r.right - 1, r.bottom};
  }
  Fill(CellRect{inner.left, row, inner.right, row + 1}, A_UNDERLINE);
  const std::vector<Glyph> glyphs = VisibleGlyphs(edit.text);
  // Index of the glyph at a byte offset (the end for the end).
  const auto index_at = [&](size_t offset) {
    // For "aé" (bytes 0, 1, 2) the glyph offsets are 0 and 1, so byte offset 3, the end, maps to
    // index 2.
    return static_cast<size_t>(std::find_if(glyphs.begin(), glyphs.end(),
                                            [&](const Glyph& g) { return g.offset >= offset; }) -
                               glyphs.begin());
  };
  const size_t caret = index_at(std::min(edit.caret, edit.text.size()));
  // Starts from the stored scroll but never after the caret, which scrolls left to a caret moved
  // before it.
  size_t first = std::min(index_at(edit.scroll), caret);
  // Scroll right until the caret, and one cell after it, fit.
  const auto cells_between = [&](size_t from, size_t to) {
    int cells = 0;
    for (size_t i = from; i < to; ++i) cells += glyphs[i].width;
    return cells;
  };
  while (first < caret && cells_between(first, caret) + 1 > inner.width()) ++first;
  // Stored as a byte offset for the next draw, or the text's size when every glyph has scrolled
  // out.
  edit.scroll = first < glyphs.size() ? glyphs[first].offset : edit.text.size();
  PutGlyphs(row, inner.left, glyphs, first, inner.width(), A_UNDERLINE);
  return CursorSpot{focused, row, inner.left + cells_between(first, caret)};
}

CursorSpot DrawList(Window& list, const CellRect& r, bool focused) {
  CellRect inner = r;
  // The border is drawn only when the style asks for it and at least one cell is left inside.
  if ((list.style & WS_BORDER) && r.width() >= 3 && r.height() >= 3) {
    Frame(r);
    inner = CellRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  const int count = static_cast<int>(list.items.size());
  const int rows = std::max(1, inner.height());
  list.page_rows = rows;
  // Keeps the selection on screen: with 5 rows, selection 7 and top 0, top becomes 3.
  if (list.selection >= 0) {
    if (list.selection < list.top) list.top = list.selection;
    if (list.selection >= list.top + rows) list.top = list.selection - rows + 1;
  }
  // Never leaves empty rows at the end while items remain: with 10 items and 5 rows, top is at
  // most 5.
  list.top = std::clamp(list.top, 0, std::max(0, count - rows));
  int text_width = inner.width();
  if (count > rows && (list.style & WS_VSCROLL) && inner.width() >= 2) {
    // A scroll bar: arrows at the ends, the thumb where the shown items are.
    const int bar = inner.right - 1;
    text_width -= 1;
    mvvline(inner.top, bar, ACS_CKBOARD, rows);
    mvaddch(inner.top, bar, ACS_UARROW);
    mvaddch(inner.bottom - 1, bar, ACS_DARROW);
    if (rows > 2) {
      const int track = rows - 2;
      // The track is the rows between the arrows. With 6 rows, 20 items and top 14 (the last
      // page), the thumb lands at inner.top+4, the last track cell.
      const int thumb = inner.top + 1 + list.top * (track - 1) / std::max(1, count - rows);
      mvaddch(thumb, bar, ACS_BLOCK);
    }
  }
  for (int i = 0; i < rows && list.top + i < count; ++i) {
    const int index = list.top + i;
    const bool selected = index == list.selection;
    if (selected)
      Fill(CellRect{inner.left, inner.top + i, inner.left + text_width, inner.top + i + 1},
           A_REVERSE);
    PutText(inner.top + i, inner.left, list.items[index], text_width,
            selected ? A_REVERSE : A_NORMAL);
  }
  // Puts the cursor on the selected row, or on the first row when nothing is selected.
  const int caret_row = list.selection >= 0 ? list.selection - list.top : 0;
  return CursorSpot{focused, inner.top + std::clamp(caret_row, 0, rows - 1), inner.left};
}

}  // namespace

CursorSpot DrawDialog(Window& dialog, bool busy) {
  // The dialog's rect right and bottom give its width and height in dialog units.
  const DialogLayout layout = LayOutDialog(dialog.rect.right, dialog.rect.bottom, COLS, LINES);
  // Needs at least 8 by 3 client cells and the whole frame on screen; otherwise only a one-line
  // notice is drawn.
  if (layout.client.width() < 8 || layout.client.height() < 3 || layout.frame.right > COLS ||
      layout.frame.bottom > LINES) {
    PutText(0, 0, "The terminal is too small for the dialog \"" + dialog.text + "\".", COLS);
    return {};
  }
  Fill(layout.frame);
  Frame(layout.frame);
  const CellRect& frame = layout.frame;
  const std::string close_mark = " F10 [x] ";
  // Two cells at each end of the top line and the close mark are kept free of the caption.
  const int caption_room = frame.width() - 4 - Width(close_mark);
  int column = frame.left + 2;
  column += PutText(frame.top, column, " " + dialog.text + " ", caption_room, A_BOLD);
  if (busy)
    PutText(frame.top, column + 1, " Working... ", frame.left + 2 + caption_room - column - 1,
            A_REVERSE);
  PutText(frame.top, frame.right - 1 - Width(close_mark), close_mark, Width(close_mark));

  // Looked up once here so that each button in the pass can be compared with it.
  HWND default_button = CurrentDefaultButton(dialog.handle);
  CursorSpot cursor;
  // Group boxes first, then labels, then the rest over them.
  const auto pass = [&](auto wanted) {
    for (HWND handle : dialog.controls) {
      Window& control = *LookupWindow(handle);
      if (!wanted(control.kind)) continue;
      const CellRect r = layout.Control(control.rect);
      const bool focused = handle == dialog.focus;
      CursorSpot spot;
      switch (control.kind) {
        case ControlKind::kGroupBox:
          Frame(r);
          PutText(r.top, r.left + 2, control.text, r.width() - 4);
          break;
        case ControlKind::kStatic:
          // A label may run to the client's right edge, past its own rectangle.
          PutText(r.top, r.left, control.text, layout.client.right - r.left,
                  control.enabled() ? A_NORMAL : A_DIM);
          break;
        case ControlKind::kPushButton:
          spot = DrawButton(control, r, focused, handle == default_button);
          break;
        case ControlKind::kEdit:
          spot = DrawEdit(control, r, focused);
          break;
        case ControlKind::kListBox:
          spot = DrawList(control, r, focused);
          break;
        case ControlKind::kDialog:
          break;
      }
      // Only the focused control's spot is shown, so the cursor ends on the focused control.
      if (spot.shown) cursor = spot;
    }
  };
  pass([](ControlKind k) { return k == ControlKind::kGroupBox; });
  pass([](ControlKind k) { return k == ControlKind::kStatic; });
  pass([](ControlKind k) { return k != ControlKind::kGroupBox && k != ControlKind::kStatic; });
  // While busy, the cursor is hidden even on a focused control.
  if (busy) cursor.shown = false;
  return cursor;
}

namespace {

// Breaks `text` at line feeds and, where a line is wider than `width`, at
// its last blank before the edge (or at the edge).
std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (Width(line) > width) {
      const std::vector<Glyph> glyphs = VisibleGlyphs(line);
      int used = 0;
      size_t fit = 0;
      while (fit < glyphs.size() && used + glyphs[fit].width <= width) used += glyphs[fit++].width;
      if (fit == 0) fit = 1;  // a glyph wider than the line has a line of its own
      // Cuts at the first glyph that does not fit, then moves back to the last blank at or before
      // it. For "hello world" at width 8, the glyph cut is at 'r', the blank at 5, giving "hello"
      // and then "world".
      size_t cut = glyphs[fit].offset;
      const size_t blank = line.rfind(' ', cut);
      // A blank at position 0 is not used, since cutting there would give an empty line.
      if (blank != std::string::npos && blank > 0) cut = blank;
      lines.push_back(line.substr(0, cut));
      // A cut at a blank drops that blank from the next line; a cut at a glyph keeps the glyph.
      line = line.substr(cut == glyphs[fit].offset ? cut : cut + 1);
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

CursorSpot DrawMessageBox(const BoxView& box) {
  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(box.type);
  const std::string icon = MessageBoxIconMark(box.type);
  // Two cells separate the icon mark from the text.
  const int icon_width = icon.empty() ? 0 : Width(icon) + 2;
  // Text is wrapped to between 10 and 60 cells, less for a narrow screen.
  const int max_text = std::max(10, std::min(60, COLS - 8 - icon_width));
  const std::vector<std::string> lines = Wrap(box.text, max_text);
  int text_width = 0;
  for (const std::string& line : lines) text_width = std::max(text_width, Width(line));
  std::vector<std::string> labels;
  int buttons_width = 0;
  for (const MessageBoxButton& button : buttons) {
    labels.push_back(std::string("[ ") + button.label + " ]");
    // Labels after the first add a two-cell gap.
    buttons_width += Width(labels.back()) + (labels.size() > 1 ? 2 : 0);
  }
  // Four cells of margin inside the border, but never wider than the screen minus the border.
  const int inner = std::min(
      COLS - 2, std::max({icon_width + text_width, buttons_width, Width(box.caption) + 2}) + 4);
  // Border, blank row, text lines, blank row, button row and border: 5 rows more than the lines.
  const int height = static_cast<int>(lines.size()) + 5;
  const int left = std::max(0, (COLS - inner - 2) / 2);
  // Centred in the rows above the hint row.
  const int top = std::max(0, (LINES - 1 - height) / 2);
  const CellRect frame{left, top, left + inner + 2, top + height};
  Fill(frame);
  Frame(frame);
  PutText(top, left + 2, " " + box.caption + " ", inner - 2, A_BOLD);
  if (!icon.empty()) PutText(top + 2, left + 3, icon, icon_width, A_BOLD);
  // Text stops above the blank row that separates it from the buttons.
  for (size_t i = 0; i < lines.size() && top + 2 + static_cast<int>(i) < frame.bottom - 3; ++i) {
    PutText(top + 2 + static_cast<int>(i), left + 3 + icon_width, lines[i], inner - 4 - icon_width);
  }
  CursorSpot cursor;
  // Buttons are centred inside the border.
  int column = left + 1 + (inner - buttons_width) / 2;
  const int row = frame.bottom - 2;
  for (size_t i = 0; i < labels.size(); ++i) {
    const bool focused = static_cast<int>(i) == box.focus;
    // Cursor on the first letter of the focused label, after "[ ".
    if (focused) cursor = CursorSpot{true, row, column + 2};
    column +=
        PutText(row, column, labels[i], frame.right - 1 - column, focused ? A_REVERSE : A_NORMAL) +
        2;
  }
  return cursor;
}

void DrawHints(const std::string& hints) {
  // Clearing the row first keeps shorter hints from leaving the end of longer ones on screen.
  move(LINES - 1, 0);
  clrtoeol();
  PutText(LINES - 1, 0, hints, COLS, A_DIM);
}

}  // namespace framework
