// Implements the terminal backend. MessageBox and RunModalLoop each hold a Use guard, push their
// box or dialog, and then repeat Redraw, Read and dispatch until the box is answered or the
// dialog's ended flag is set. depth_ counts nested holds, so the session starts with the first one
// and ends when the outermost returns. Redraw draws the innermost dialog and then any box on top
// of it. ShowWaitCursor only sets busy_, which Redraw reads.
#define NCURSES_WIDECHAR 1
#include "framework/terminal/terminal_ui.h"

#include <curses.h>

#include "framework/window/dialog_manager.h"
#include "framework/window/message_box.h"
#include "framework/window/window_system.h"

namespace framework {

// Holds the terminal for one dialog or box; the outermost gives it back,
// also when a handler throws.
class TerminalUi::Use {
 public:
  explicit Use(TerminalUi& ui) : ui_(ui) {
    // If Start throws, depth_ is not raised and no destructor runs, so the count stays balanced.
    if (ui_.depth_ == 0) ui_.session_.Start();
    ++ui_.depth_;
  }
  ~Use() {
    if (--ui_.depth_ == 0) ui_.session_.End();
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  TerminalUi& ui_;
};

namespace {

std::string ButtonText(HWND button) {
  const Window* window = LookupWindow(button);
  // An unknown handle gives an empty label.
  return window == nullptr ? "" : window->text;
}

std::string DialogHints(HWND dialog) {
  std::string hints = "Tab/Shift+Tab: move";
  if (HWND button = CurrentDefaultButton(dialog)) hints += "   Enter: " + ButtonText(button);
  return hints + "   Esc: cancel   F10 or Ctrl+Q: close";
}

std::string BoxHints(const BoxView& box) {
  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(box.type);
  // box.focus is an index into the same button list that MessageBox answers from.
  std::string hints = std::string("Enter: ") + buttons[box.focus].label;
  if (buttons.size() > 1) {
    hints += "   Tab: next button   ";
    for (size_t i = 0; i < buttons.size(); ++i) {
      // Lists each button's first letter, so labels Yes and No give "Y/N: answer".
      hints += (i == 0 ? "" : "/") + std::string(1, buttons[i].label[0]);
    }
    hints += ": answer";
  }
  for (const MessageBoxButton& button : buttons) {
    // The Esc hint appears only for the button whose id is the escape answer, and not at all when
    // there is none.
    if (button.id == MessageBoxEscapeResult(box.type))
      hints += std::string("   Esc: ") + button.label;
  }
  return hints;
}

}  // namespace

void TerminalUi::Redraw() {
  // The whole screen is cleared and drawn again on each pass. A box is drawn after the dialog, so
  // its cursor and hints win. While busy, the hints become "Working..." unless a box is up, and
  // the cursor is hidden.
  erase();
  CursorSpot cursor;
  std::string hints;
  if (!dialogs_.empty()) {
    if (Window* dialog = LookupWindow(dialogs_.back())) {
      cursor = DrawDialog(*dialog, busy_);
      hints = DialogHints(dialog->handle);
    }
  }
  if (box_ != nullptr) {
    cursor = DrawMessageBox(*box_);
    hints = BoxHints(*box_);
  }
  DrawHints(busy_ && box_ == nullptr ? "Working..." : hints);
  if (cursor.shown && !busy_) {
    move(cursor.row, cursor.column);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

int TerminalUi::MessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
  Use use(*this);
  BoxView box{text, caption, type, MessageBoxDefaultButton(type)};
  // The outer box is saved so a nested box hands the screen back to it. Restore puts it back on
  // every exit, including an exception from Read.
  const BoxView* outer = box_;
  box_ = &box;
  struct Restore {
    const BoxView*& box;
    const BoxView* outer;
    ~Restore() { box = outer; }
  } restore{box_, outer};

  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(type);
  const int count = static_cast<int>(buttons.size());
  while (true) {
    Redraw();
    const TerminalInput input = session_.Read();
    switch (input.kind) {
      case TerminalInput::kKey:
        switch (input.key) {
          case Key::kEnter:
            return buttons[box.focus].id;
          case Key::kTab:
          case Key::kRight:
          case Key::kDown:
            // The focus wraps: with 3 buttons, 2 steps forward to 0. Backward, (0 + 3 - 1) % 3
            // gives 2.
            box.focus = (box.focus + 1) % count;
            break;
          case Key::kBackTab:
          case Key::kLeft:
          case Key::kUp:
            box.focus = (box.focus + count - 1) % count;
            break;
          case Key::kEscape:
            // A result of 0 means the box has no escape answer, so the key is ignored.
            if (int id = MessageBoxEscapeResult(type)) return id;
            break;
          default:
            break;
        }
        break;
      case TerminalInput::kText:
        // Space presses the focused button, as Enter does.
        if (input.text == " ") return buttons[box.focus].id;
        if (input.text.size() == 1) {
          if (int id = MessageBoxButtonForLetter(type, input.text[0])) return id;
        }
        break;
      case TerminalInput::kClose:
        if (int id = MessageBoxEscapeResult(type)) return id;
        break;
      case TerminalInput::kRedraw:
        // clearok makes the next refresh repaint the whole screen instead of only the changes.
        clearok(curscr, TRUE);
        break;
      case TerminalInput::kNone:
        break;
    }
  }
}

void TerminalUi::RunModalLoop(HWND dialog) {
  Use use(*this);
  // Redraw draws dialogs_.back(). Pop removes this dialog on any exit, so an outer loop draws its
  // own dialog again.
  dialogs_.push_back(dialog);
  struct Pop {
    std::vector<HWND>& dialogs;
    ~Pop() { dialogs.pop_back(); }
  } pop{dialogs_};
  SendMessageA(dialog, WM_PAINT, 0, 0);
  const Window& window = *LookupWindow(dialog);
  // The handlers run by the input set the window's ended flag, and that ends the loop.
  while (!window.ended) {
    Redraw();
    const TerminalInput input = session_.Read();
    switch (input.kind) {
      case TerminalInput::kKey:
        PressKey(dialog, input.key);
        break;
      case TerminalInput::kText:
        TypeText(dialog, input.text);
        break;
      case TerminalInput::kClose:
        CloseDialog(dialog);
        break;
      case TerminalInput::kRedraw:
        clearok(curscr, TRUE);
        break;
      case TerminalInput::kNone:
        break;
    }
  }
}

void TerminalUi::ShowWaitCursor(bool shown) {
  busy_ = shown;
  // The screen is drawn only while a dialog or box holds the session.
  if (session_.started()) Redraw();
}

}  // namespace framework
