/*
 * Mirrors a window-system dialog as a wxDialog. The constructor builds one wx widget for each
 * control from the dialog's window records, converting dialog units with the template's font, and
 * binds the wx events. Each user event becomes a window-system call inside Dispatch, which stores
 * any exception in failure_ and otherwise calls Sync. Sync copies the title, enabled state, texts,
 * list items, selection, default button and focus back onto the widgets. syncing_ marks those
 * copies so that the wx events they raise are not fed back. Run shows the dialog modally until the
 * window system marks it ended, then rethrows any stored failure.
 */
#include "framework/desktop/desktop_dialog.h"

#include <wx/button.h>
#include <wx/iconbndl.h>
#include <wx/listbox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <optional>

#include "framework/window/dialog_manager.h"

namespace framework {
namespace {

// The size is passed explicitly, so text is not cut at an embedded zero byte.
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

long DialogStyle(DWORD style) {
  long wx = 0;
  // WS_CAPTION is two bits, border and dialog frame, and counts only when both are set; styles not
  // tested here are dropped.
  if ((style & WS_CAPTION) == WS_CAPTION) wx |= wxCAPTION;
  if (style & WS_SYSMENU) wx |= wxSYSTEM_MENU | wxCLOSE_BOX;
  if (style & WS_MINIMIZEBOX) wx |= wxMINIMIZE_BOX;
  if (style & WS_MAXIMIZEBOX) wx |= wxMAXIMIZE_BOX;
  if (style & WS_THICKFRAME) wx |= wxRESIZE_BORDER;
  return wx;
}

// The template's font; faces of the platform such as "MS Sans Serif" are
// not there, so its family stands in.
wxFont TemplateFont(const DialogTemplate* dialog_template) {
  // No template, or a point size of zero or less, falls back to wx's normal font.
  if (dialog_template == nullptr || dialog_template->point_size <= 0) {
    return *wxNORMAL_FONT;
  }
  return wxFont(wxFontInfo(dialog_template->point_size).Family(wxFONTFAMILY_SWISS));
}

// The caret of a native field, a count of characters, as a byte offset of
// its UTF-8 text.
size_t CaretBytes(const wxString& text, long caret) {
  if (caret <= 0) return 0;
  // The text "héllo" with caret 2 takes "hé", which is 3 UTF-8 bytes.
  return text.Left(static_cast<size_t>(caret)).utf8_string().size();
}

long CaretChars(const std::string& text, size_t caret) {
  // The reverse of CaretBytes; a caret past the end is clamped to the text's size. Byte offset 3
  // in "héllo" gives 2 characters.
  return static_cast<long>(FromUtf8(text.substr(0, std::min(caret, text.size()))).length());
}

// Only the four arrows map to keys; anything else stays with wx.
std::optional<Key> ArrowKey(int code) {
  switch (code) {
    case WXK_UP:
      return Key::kUp;
    case WXK_DOWN:
      return Key::kDown;
    case WXK_LEFT:
      return Key::kLeft;
    case WXK_RIGHT:
      return Key::kRight;
    default:
      return std::nullopt;
  }
}

}  // namespace

DesktopDialog::DesktopDialog(wxWindow* owner, HWND dialog, const wxIconBundle& icons)
    : dialog_(dialog) {
  // The handle must name a window LookupWindow knows, since the result is dereferenced unchecked.
  const Window& window = *LookupWindow(dialog);
  Create(owner, wxID_ANY, FromUtf8(window.text), wxDefaultPosition, wxDefaultSize,
         DialogStyle(window.style));
  // Set before any control is placed, because ConvertDialogToPixels measures dialog units with
  // this font.
  SetFont(TemplateFont(window.dialog_template));
  if (!icons.IsEmpty()) SetIcons(icons);

  // Group boxes first, so that they lie beneath the controls they frame.
  for (HWND handle : window.controls) {
    const Window& control = *LookupWindow(handle);
    if (control.kind == ControlKind::kGroupBox) CreateControl(control);
  }
  for (HWND handle : window.controls) {
    const Window& control = *LookupWindow(handle);
    if (control.kind != ControlKind::kGroupBox) CreateControl(control);
  }
  // The template rectangle in dialog units, such as 200 by 100, converted with the same font as
  // the controls.
  SetClientSize(ConvertDialogToPixels(
      wxSize(window.rect.right - window.rect.left, window.rect.bottom - window.rect.top)));
  CentreOnScreen();

  // Char hooks see keys before the focused control does, so Enter, Escape and Tab reach the dialog
  // manager first.
  Bind(wxEVT_CHAR_HOOK, &DesktopDialog::OnCharHook, this);
  Bind(wxEVT_BUTTON, &DesktopDialog::OnButton, this);
  Bind(wxEVT_LISTBOX, &DesktopDialog::OnListBox, this);
  Bind(wxEVT_LISTBOX_DCLICK, &DesktopDialog::OnListBoxDoubleClick, this);
  Bind(wxEVT_TEXT, &DesktopDialog::OnText, this);
  Bind(wxEVT_CHILD_FOCUS, &DesktopDialog::OnChildFocus, this);
  Bind(wxEVT_CLOSE_WINDOW, &DesktopDialog::OnClose, this);
  Bind(wxEVT_ICONIZE, &DesktopDialog::OnIconize, this);
}

DesktopDialog::~DesktopDialog() = default;

void DesktopDialog::CreateControl(const Window& control) {
  const wxPoint position = ConvertDialogToPixels(wxPoint(control.rect.left, control.rect.top));
  const wxSize size = ConvertDialogToPixels(
      wxSize(control.rect.right - control.rect.left, control.rect.bottom - control.rect.top));
  const wxString text = FromUtf8(control.text);
  const DWORD style = control.style;
  wxWindow* widget = nullptr;
  switch (control.kind) {
    case ControlKind::kPushButton:
      widget = new wxButton(this, wxID_ANY, text, position, size);
      break;
    case ControlKind::kGroupBox:
      widget = new wxStaticBox(this, wxID_ANY, text, position, size);
      break;
    case ControlKind::kEdit:
      widget = new wxTextCtrl(
          this, wxID_ANY, text, position, size,
          ((style & WS_BORDER) ? 0 : wxBORDER_NONE) | ((style & ES_READONLY) ? wxTE_READONLY : 0));
      break;
    case ControlKind::kListBox:
      // The window system sorts a list itself (LBS_SORT); wx must not.
      widget = new wxListBox(this, wxID_ANY, position, size, 0, nullptr,
                             wxLB_SINGLE | ((style & WS_VSCROLL) ? wxLB_NEEDED_SB : 0));
      break;
    case ControlKind::kStatic:
    case ControlKind::kDialog:
      // wxST_NO_AUTORESIZE keeps the template's size instead of fitting the text.
      widget = new wxStaticText(this, wxID_ANY, text, position, size, wxST_NO_AUTORESIZE);
      break;
  }
  // Hidden controls still get a widget so that Sync can find them; WS_VISIBLE decides only the
  // visibility at creation.
  widget->Show((style & WS_VISIBLE) != 0);
  // The items start empty, so the first Sync fills every list that has items.
  controls_.push_back(Control{.handle = control.handle, .widget = widget, .items = {}});
}

const Window* DesktopDialog::FocusedControl() const {
  const Window* dialog = LookupWindow(dialog_);
  // Null when the dialog is gone or its focus names no window.
  return dialog == nullptr ? nullptr : LookupWindow(dialog->focus);
}

DesktopDialog::Control* DesktopDialog::ControlOf(const wxObject* widget) {
  for (Control& control : controls_) {
    if (control.widget == widget) return &control;
  }
  return nullptr;
}

void DesktopDialog::Run() {
  // The dialog may already have ended while it was set up; Sync then finds no modal loop to end,
  // and ShowModal is skipped.
  Sync();
  const Window* window = LookupWindow(dialog_);
  if (window != nullptr && !window->ended && !failure_) {
    // Once the window is up, wx's choice of the first focus gives way to the dialog's.
    CallAfter([this] { Sync(); });
    ShowModal();
  }
  // A handler's exception, stored by Dispatch, comes out here after the modal loop has ended.
  if (failure_) std::rethrow_exception(failure_);
}

void DesktopDialog::Dispatch(const std::function<void()>& change) {
  // After a failure, or once the dialog window is gone, further events are ignored.
  if (failure_ || LookupWindow(dialog_) == nullptr) return;
  try {
    change();
  } catch (...) {
    failure_ = std::current_exception();
    // wxID_ABORT only ends ShowModal; Run rethrows the stored exception.
    if (IsModal()) EndModal(wxID_ABORT);
    return;
  }
  Sync();
}

void DesktopDialog::Sync() {
  const Window* dialog = LookupWindow(dialog_);
  // syncing_ also stops re-entry when a widget change inside Sync makes wx deliver an event that
  // would lead back here.
  if (dialog == nullptr || syncing_) return;
  if (dialog->ended) {
    // The window system's result becomes ShowModal's return value.
    if (IsModal()) EndModal(static_cast<int>(dialog->result));
    return;
  }
  syncing_ = true;
  if (GetTitle() != FromUtf8(dialog->text)) SetTitle(FromUtf8(dialog->text));
  const HWND default_button = CurrentDefaultButton(dialog_);
  for (Control& control : controls_) {
    const Window* window = LookupWindow(control.handle);
    if (window == nullptr) continue;
    control.widget->Enable(window->enabled());
    switch (window->kind) {
      case ControlKind::kEdit: {
        auto* edit = static_cast<wxTextCtrl*>(control.widget);
        // Only a changed text is pushed, so typing does not move the caret; the caret comes back
        // from UTF-8 bytes to characters.
        if (edit->GetValue().utf8_string() != window->text) {
          edit->ChangeValue(FromUtf8(window->text));
          edit->SetInsertionPoint(CaretChars(window->text, window->caret));
        }
        break;
      }
      case ControlKind::kListBox: {
        auto* list = static_cast<wxListBox*>(control.widget);
        // control.items remembers what the widget shows, so a list is rebuilt only when its items
        // differ.
        if (control.items != window->items) {
          wxArrayString items;
          for (const std::string& item : window->items) items.Add(FromUtf8(item));
          list->Set(items);
          control.items = window->items;
        }
        if (list->GetSelection() != window->selection) {
          // A negative selection clears the native selection.
          list->SetSelection(window->selection < 0 ? wxNOT_FOUND : window->selection);
          if (window->selection >= 0) list->EnsureVisible(window->selection);
        }
        break;
      }
      case ControlKind::kPushButton: {
        auto* button = static_cast<wxButton*>(control.widget);
        if (button->GetLabel() != FromUtf8(window->text)) button->SetLabel(FromUtf8(window->text));
        if (window->handle == default_button) button->SetDefault();
        break;
      }
      default:
        if (control.widget->GetLabel() != FromUtf8(window->text)) {
          control.widget->SetLabel(FromUtf8(window->text));
        }
        break;
    }
  }
  // The focus follows the dialog's, unless a box of its own holds the user.
  if (IsEnabled()) {
    for (Control& control : controls_) {
      if (control.handle != dialog->focus) continue;
      const wxWindow* focus = wxWindow::FindFocus();
      // A focus already inside the control's widget, such as one of its children, is left where it
      // is.
      if (focus != control.widget && !control.widget->IsDescendant(const_cast<wxWindow*>(focus))) {
        control.widget->SetFocus();
      }
    }
  }
  syncing_ = false;
}

void DesktopDialog::OnCharHook(wxKeyEvent& event) {
  const int modifiers = event.GetModifiers();
  const int code = event.GetKeyCode();
  std::optional<Key> key;
  // Only keys without modifiers and Shift+Tab are taken; any other combination goes on to wx
  // through Skip.
  if (modifiers == wxMOD_NONE) {
    switch (code) {
      case WXK_RETURN:
      case WXK_NUMPAD_ENTER:
        key = Key::kEnter;
        break;
      case WXK_ESCAPE:
        key = Key::kEscape;
        break;
      case WXK_TAB:
        key = Key::kTab;
        break;
      default:
        // On a push button the arrows move the focus, as the dialog manager moves it.
        if (const Window* focus = FocusedControl();
            focus != nullptr && focus->kind == ControlKind::kPushButton) {
          // In edit fields and lists the arrows stay with the native control.
          key = ArrowKey(code);
        }
        break;
    }
  } else if (modifiers == wxMOD_SHIFT && code == WXK_TAB) {
    key = Key::kBackTab;
  }
  if (!key) {
    event.Skip();
    return;
  }
  // The lambda captures by reference, which holds because Dispatch calls it before returning.
  Dispatch([&] { PressKey(dialog_, *key); });
}

void DesktopDialog::OnButton(wxCommandEvent& event) {
  // Events from widgets this dialog did not create go on to wx.
  Control* control = ControlOf(event.GetEventObject());
  if (control == nullptr) {
    event.Skip();
    return;
  }
  Dispatch([&] { ClickButton(control->handle); });
}

void DesktopDialog::OnListBox(wxCommandEvent& event) {
  Control* control = ControlOf(event.GetEventObject());
  if (control == nullptr || syncing_) return;
  // wxNOT_FOUND, -1, when nothing is selected.
  const int index = static_cast<wxListBox*>(control->widget)->GetSelection();
  Dispatch([&] { ClickListItem(control->handle, index); });
}

void DesktopDialog::OnListBoxDoubleClick(wxCommandEvent& event) {
  Control* control = ControlOf(event.GetEventObject());
  if (control == nullptr || syncing_) return;
  Dispatch([&] {
    const Window* list = LookupWindow(control->handle);
    // The double-click reaches the parent only when the list has LBS_NOTIFY, as with native lists.
    if (list != nullptr && (list->style & LBS_NOTIFY) != 0) NotifyParent(*list, LBN_DBLCLK);
  });
}

void DesktopDialog::OnText(wxCommandEvent& event) {
  Control* control = ControlOf(event.GetEventObject());
  if (control == nullptr || syncing_) return;
  auto* edit = static_cast<wxTextCtrl*>(control->widget);
  const wxString text = edit->GetValue();
  // The caret goes to the window system as a UTF-8 byte offset, the form Sync reads back from
  // window->caret.
  const size_t caret = CaretBytes(text, edit->GetInsertionPoint());
  Dispatch([&] { EditFieldChanged(control->handle, text.utf8_string(), caret); });
}

void DesktopDialog::OnChildFocus(wxChildFocusEvent& event) {
  event.Skip();
  Control* control = ControlOf(event.GetWindow());
  const Window* dialog = LookupWindow(dialog_);
  // Nothing happens when the dialog's focus is already this control, which also stops the echo of
  // Sync's own SetFocus.
  if (control == nullptr || dialog == nullptr || syncing_ || dialog->focus == control->handle) {
    return;
  }
  Dispatch([&] { ::SetFocus(control->handle); });
}

void DesktopDialog::OnClose(wxCloseEvent& event) {
  // A close that can be vetoed is refused, and the dialog's close handling decides; if the dialog
  // ends, Sync ends the modal loop.
  if (event.CanVeto()) event.Veto();
  Dispatch([&] { CloseDialog(dialog_); });
  // A close that cannot be vetoed ends the modal loop with wxID_CANCEL even when the dialog did
  // not end.
  if (!event.CanVeto() && IsModal()) EndModal(wxID_CANCEL);
}

void DesktopDialog::OnIconize(wxIconizeEvent& event) {
  event.Skip();
  // Minimize and restore are reported as system commands, so the dialog's OnSysCommand sees them.
  const WPARAM command = event.IsIconized() ? SC_MINIMIZE : SC_RESTORE;
  Dispatch([&] { SendMessageA(dialog_, WM_SYSCOMMAND, command, 0); });
}

}  // namespace framework
