/*
 * Implements ScriptedUi, a UiBackend that takes user actions queued as closures by Select, Type,
 * Click and the rest, and runs them one at a time in RunModalLoop until the dialog's window is
 * marked ended. Message boxes are recorded in boxes_ and answered from a second queue. A box with
 * no answer left gets its default button. Each action looks up its control when it runs, not when
 * it is queued, and throws std::logic_error for a missing, wrong-kind or disabled control. Nested
 * dialogs share both queues, and running_ holds the stack of dialogs whose loops are active.
 */
#include "framework/scripted_ui.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "framework/window/message_box.h"
#include "framework/window/window_system.h"

namespace framework {
namespace {

std::string Describe(HWND dialog) {
  const Window* window = LookupWindow(dialog);
  return "dialog " + std::to_string(window->id) + " (\"" + window->text + "\")";
}

// Checks in order that the control exists, has the wanted kind and is enabled. For example,
// clicking disabled button 5 throws "control 5 of dialog ... is disabled" instead of sending a
// click no real user could give.
Window& Control(HWND dialog, int id, ControlKind kind, const char* what) {
  Window* control = LookupWindow(GetDlgItem(dialog, id));
  if (control == nullptr) {
    throw std::logic_error(Describe(dialog) + " has no control " + std::to_string(id));
  }
  if (control->kind != kind) {
    throw std::logic_error("control " + std::to_string(id) + " of " + Describe(dialog) +
                           " is not " + what);
  }
  if (!control->enabled()) {
    throw std::logic_error("control " + std::to_string(id) + " of " + Describe(dialog) +
                           " is disabled");
  }
  return *control;
}

Window& Edit(HWND dialog, int id) {
  Window& edit = Control(dialog, id, ControlKind::kEdit, "an edit field");
  // Gives the field the focus, as a user's click would, before any keys reach the dialog.
  SetFocus(edit.handle);
  return edit;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const BoxRecord& box) {
  return out << "{owner=" << box.owner << ", text=\"" << box.text << "\", caption=\"" << box.caption
             << "\", type=0x" << std::hex << box.type << std::dec << "}";
}

ScriptedUi& ScriptedUi::Select(int list_id, int index) {
  return Do([=](HWND dialog) {
    Window& list = Control(dialog, list_id, ControlKind::kListBox, "a list box");
    // Valid indices run from 0 to size-1: with 3 items, both -1 and 3 throw before any click.
    if (index < 0 || index >= static_cast<int>(list.items.size())) {
      throw std::logic_error("list " + std::to_string(list_id) + " has no item " +
                             std::to_string(index));
    }
    ClickListItem(list.handle, index);
  });
}

ScriptedUi& ScriptedUi::Select(int list_id, const std::string& item) {
  return Do([=](HWND dialog) {
    Window& list = Control(dialog, list_id, ControlKind::kListBox, "a list box");
    // When several items are equal, the first one is clicked.
    auto it = std::find(list.items.begin(), list.items.end(), item);
    if (it == list.items.end()) {
      throw std::logic_error("list " + std::to_string(list_id) + " has no item \"" + item + "\"");
    }
    ClickListItem(list.handle, static_cast<int>(it - list.items.begin()));
  });
}

ScriptedUi& ScriptedUi::Type(int edit_id, const std::string& text) {
  return Do([=](HWND dialog) {
    Window& edit = Edit(dialog, edit_id);
    // Moving the caret to the end makes the typed text append to what the field already holds.
    edit.caret = edit.text.size();
    TypeText(dialog, text);
  });
}

ScriptedUi& ScriptedUi::SetText(int edit_id, const std::string& text) {
  return Do([=](HWND dialog) {
    Window& edit = Edit(dialog, edit_id);
    edit.text.clear();
    edit.caret = 0;
    // Clearing the string alone sends no notice, so an empty replacement tells the parent with
    // EN_CHANGE itself; a non-empty one goes through TypeText like keystrokes.
    if (text.empty()) {
      NotifyParent(edit, EN_CHANGE);
    } else {
      TypeText(dialog, text);
    }
  });
}

ScriptedUi& ScriptedUi::Click(int button_id) {
  return Do([=](HWND dialog) {
    ClickButton(Control(dialog, button_id, ControlKind::kPushButton, "a push button").handle);
  });
}

ScriptedUi& ScriptedUi::Focus(int id) {
  return Do([=](HWND dialog) {
    // Unlike the other actions, Focus accepts a control of any kind, even a disabled one.
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) {
      throw std::logic_error(Describe(dialog) + " has no control " + std::to_string(id));
    }
    SetFocus(control);
  });
}

ScriptedUi& ScriptedUi::Press(Key key) {
  return Do([=](HWND dialog) { PressKey(dialog, key); });
}

ScriptedUi& ScriptedUi::Close() {
  return Do([](HWND dialog) { CloseDialog(dialog); });
}

ScriptedUi& ScriptedUi::Minimize() {
  return Do([](HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, SC_MINIMIZE, 0); });
}

ScriptedUi& ScriptedUi::Restore() {
  return Do([](HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, SC_RESTORE, 0); });
}

ScriptedUi& ScriptedUi::Do(Action action) {
  // Only queued here; nothing runs until a modal loop takes it.
  actions_.push_back(std::move(action));
  return *this;
}

ScriptedUi& ScriptedUi::Answer(int id) {
  return AnswerWith([id](const BoxRecord&) { return id; });
}

ScriptedUi& ScriptedUi::AnswerWith(std::function<int(const BoxRecord&)> answer) {
  answers_.push_back(std::move(answer));
  return *this;
}

int ScriptedUi::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                           UINT type) {
  // Each box is recorded before it is answered, so boxes() also lists boxes that got the default
  // button.
  boxes_.push_back(BoxRecord{owner, text, caption, type});
  const std::vector<MessageBoxButton> buttons = MessageBoxButtons(type);
  if (answers_.empty()) return buttons[MessageBoxDefaultButton(type)].id;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  // The answer sees the record just pushed, so AnswerWith can choose by text, caption or type.
  const int id = answer(boxes_.back());
  // The answer must be the id of one of this box's buttons; otherwise the error prints the whole
  // record.
  if (std::none_of(buttons.begin(), buttons.end(),
                   [id](const MessageBoxButton& b) { return b.id == id; })) {
    std::ostringstream box;
    box << boxes_.back();
    throw std::logic_error("the scripted answer " + std::to_string(id) +
                           " is not a button of the box " + box.str());
  }
  return id;
}

void ScriptedUi::RunModalLoop(HWND dialog) {
  running_.push_back(dialog);
  // Pop removes the dialog from running_ even when an action throws, so dialog() stays right after
  // a failed nested loop.
  struct Pop {
    std::vector<HWND>& running;
    ~Pop() { running.pop_back(); }
  } pop{running_};
  const Window& window = *LookupWindow(dialog);
  // The loop ends as soon as an action leaves the window ended; actions still left stay queued for
  // the next dialog's loop.
  while (!window.ended) {
    if (actions_.empty()) {
      throw std::logic_error("the script ended while " + Describe(dialog) + " was still open");
    }
    // The action is taken off the queue before it runs, so a nested dialog it opens takes the
    // following actions in its own loop.
    Action action = std::move(actions_.front());
    actions_.pop_front();
    action(dialog);
  }
}

void ScriptedUi::ShowWaitCursor(bool shown) {
  wait_cursor_shown_ = shown;
  // Every call is recorded, including one that repeats the current state.
  wait_cursor_changes_.push_back(shown);
}

}  // namespace framework
