/*
 * Owns the windows of one window system in a map from handle to Window. It builds a dialog and its
 * controls from a template and tears them down with destroy messages. A stack of running modal
 * dialogs, a pending quit code and a wait-cursor counter live beside the windows. A file-static
 * pointer selects the current system. ScopedWindowSystem swaps that pointer for a scope and
 * restores the one it saved, so scopes nest. LookupWindow and NotifyParent always go through the
 * current system.
 */
#include "framework/window/window_system.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "framework/window/class_procedures.h"

namespace framework {
namespace {

WindowSystem* g_current = nullptr;

// Handles are unique in the process, so that a handle of one window system
// names no window of another.
HWND NewHandle() {
  // A single atomic counter serves every window system, and handles are never reused, even after
  // their windows are destroyed.
  static std::atomic<uintptr_t> next{0x10000};
  return reinterpret_cast<HWND>(next++);
}

ControlKind KindOf(const DialogItemTemplate& item) {
  const std::string cls = item.window_class;
  if (cls == kEditClass) return ControlKind::kEdit;
  if (cls == kListBoxClass) return ControlKind::kListBox;
  if (cls == kButtonClass) {
    // Among buttons, only the BS_GROUPBOX type is a group box, and every other button style is a
    // push button. Unknown classes become statics.
    return (item.style & BS_TYPEMASK) == BS_GROUPBOX ? ControlKind::kGroupBox
                                                     : ControlKind::kPushButton;
  }
  return ControlKind::kStatic;
}

}  // namespace

WindowSystem::WindowSystem() = default;
WindowSystem::~WindowSystem() = default;

Window* WindowSystem::Find(HWND handle) {
  auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : it->second.get();
}

HWND WindowSystem::CreateDialogWindow(const DialogTemplate& dialog_template, HWND owner) {
  // The returned reference stays valid after more insertions, because the map owns each Window
  // through a unique_ptr.
  auto add = [this](ControlKind kind) -> Window& {
    auto window = std::make_unique<Window>();
    window->handle = NewHandle();
    window->kind = kind;
    window->proc = ClassProcedure(kind);
    Window& added = *window;
    windows_[added.handle] = std::move(window);
    return added;
  };
  Window& dialog = add(ControlKind::kDialog);
  dialog.parent = owner;
  dialog.id = static_cast<int>(dialog_template.id);
  dialog.text = dialog_template.caption == nullptr ? "" : dialog_template.caption;
  dialog.style = dialog_template.style;
  dialog.rect = RECT{0, 0, dialog_template.cx, dialog_template.cy};
  dialog.dialog_template = &dialog_template;
  for (const DialogItemTemplate& item : dialog_template.items) {
    Window& control = add(KindOf(item));
    control.parent = dialog.handle;
    control.id = item.id;
    control.text = item.text == nullptr ? "" : item.text;
    control.style = item.style;
    control.rect = RECT{item.x, item.y, item.x + item.cx, item.y + item.cy};
    // Items of the template's font are 8 dialog units high, less the border.
    control.page_rows = std::max(1, (item.cy - 2) / 8);
    dialog.controls.push_back(control.handle);
  }
  return dialog.handle;
}

void WindowSystem::DestroyDialogWindow(HWND handle) {
  Window* dialog = Find(handle);
  if (dialog == nullptr) return;
  // The control list is copied before any message goes out. The order is WM_DESTROY to the dialog,
  // then to its controls, then WM_NCDESTROY to the controls, then to the dialog. Every window
  // stays findable until all four rounds have run.
  const std::vector<HWND> controls = dialog->controls;
  SendMessageA(handle, WM_DESTROY, 0, 0);
  for (HWND control : controls) SendMessageA(control, WM_DESTROY, 0, 0);
  for (HWND control : controls) SendMessageA(control, WM_NCDESTROY, 0, 0);
  SendMessageA(handle, WM_NCDESTROY, 0, 0);
  for (HWND control : controls) windows_.erase(control);
  windows_.erase(handle);
}

void WindowSystem::PushModalDialog(HWND dialog) { modal_.push_back(dialog); }

void WindowSystem::PopModalDialog(HWND dialog) {
  // Removes by value wherever the handle sits, and an unknown handle changes nothing.
  modal_.erase(std::remove(modal_.begin(), modal_.end(), dialog), modal_.end());
}

HWND WindowSystem::ActiveDialog() const { return modal_.empty() ? nullptr : modal_.back(); }

void WindowSystem::PostQuit(int exit_code) { quit_ = exit_code; }

std::optional<int> WindowSystem::TakeQuit() { return std::exchange(quit_, std::nullopt); }

bool WindowSystem::CountWaitCursor(int code) {
  const bool was_shown = wait_cursor_shown();
  // The count never goes below 0. At 0, code 1 makes it 1 and returns true. At 0, code -1 leaves
  // it 0 and returns false.
  wait_cursor_count_ = std::max(0, wait_cursor_count_ + code);
  return wait_cursor_shown() != was_shown;
}

WindowSystem& CurrentWindowSystem() {
  if (g_current != nullptr) return *g_current;
  // The default window system is never destroyed, so it outlives static destructors that might
  // still reach it.
  static WindowSystem* const kProgramDefault = new WindowSystem;  // never destroyed
  return *kProgramDefault;
}

ScopedWindowSystem::ScopedWindowSystem(WindowSystem& windows) : saved_(g_current) {
  g_current = &windows;
}

ScopedWindowSystem::~ScopedWindowSystem() { g_current = saved_; }

Window* LookupWindow(HWND handle) { return CurrentWindowSystem().Find(handle); }

void NotifyParent(const Window& control, WORD code) {
  // The control's id goes in the low word of wParam, the notification code in the high word, and
  // the control's handle in lParam.
  SendMessageA(control.parent, WM_COMMAND, MAKEWPARAM(control.id, code),
               reinterpret_cast<LPARAM>(control.handle));
}

// MS Sans Serif 8 has the base units 6 by 13 pixels; a dialog unit is a
// quarter of the width and an eighth of the height.
int DialogUnitsToPixelsX(int units) { return units * 6 / 4; }
// The results truncate: 100 units are 100 * 6 / 4 = 150 pixels wide and 100 * 13 / 8 = 162 pixels
// high.
int DialogUnitsToPixelsY(int units) { return units * 13 / 8; }

}  // namespace framework
