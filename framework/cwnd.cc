/*
 * Binds framework objects to native windows through two process-wide maps. Attach makes a
 * permanent entry and swaps the window procedure for CWnd::WndProc; FromHandle makes handle-only
 * wrappers on demand as temporary entries. Messages to an attached window go from WndProc to
 * Dispatch, then WindowProc and OnWndMsg, which walks the message-map chain before falling back to
 * the saved former procedure or the system default. Dispatch records the current message so that
 * Default can replay it. WM_NCDESTROY skips the maps and ends in Detach and PostNcDestroy.
 * Wait-cursor requests go through the application when there is one.
 */
#include "framework/cwnd.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "framework/cwinapp.h"
#include "framework/platform.h"

namespace {

// Which object is attached to which window, and the wrappers FromHandle
// made for windows no object is attached to.
struct HandleMaps {
  // At most one object per handle: Attach throws rather than replace an entry.
  std::unordered_map<HWND, CWnd*> permanent;
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
};

HandleMaps& Maps() {
  // Never deleted, so a Detach that runs from a destructor during static destruction still finds a
  // live map.
  static HandleMaps* const kMaps = new HandleMaps;  // outlives every CWnd
  return *kMaps;
}

// Through the application, as the platform's framework does, so that an
// application may watch its wait cursor.
void WaitCursor(int code) {
  if (CWinApp* app = AfxGetApp()) {
    app->DoWaitCursor(code);
  } else {
    framework::platform::DoWaitCursor(code);
  }
}

}  // namespace

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam) {
  // Walks from the most derived map up through pfnGetBaseMap, and the first match wins. Each entry
  // table ends with an entry whose nMessage is 0. For WM_COMMAND both the control ID in wParam's
  // low word and the notification code in its high word must match: wParam 0x00010005 matches nID
  // 5 with nCode 1. Other messages match on the message alone.
  for (; map != nullptr; map = map->pfnGetBaseMap == nullptr ? nullptr : map->pfnGetBaseMap()) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage != 0; ++entry) {
      if (entry->nMessage != message) continue;
      if (message == WM_COMMAND &&
          (entry->nID != LOWORD(wParam) || entry->nCode != HIWORD(wParam))) {
        continue;
      }
      return entry;
    }
  }
  return nullptr;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // Only the terminating entry and no base map, so every chain walk ends here.
  static const AFX_MSGMAP_ENTRY kEntries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP kMap = {nullptr, &kEntries[0]};
  return &kMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The codes 1, -1 and 0 select begin, end and restore in the platform call.
void CCmdTarget::BeginWaitCursor() { WaitCursor(1); }
void CCmdTarget::EndWaitCursor() { WaitCursor(-1); }
void CCmdTarget::RestoreWaitCursor() { WaitCursor(0); }

CWnd::~CWnd() { Detach(); }

CWnd* CWnd::FromHandlePermanent(HWND handle) {
  const auto& permanent = Maps().permanent;
  auto it = permanent.find(handle);
  return it == permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND handle) {
  // An attached object comes before any wrapper, so a window subclassed after a wrapper was made
  // is reached through its object.
  if (CWnd* attached = FromHandlePermanent(handle)) return attached;
  if (handle == nullptr || !::IsWindow(handle)) return nullptr;
  auto& temporary = Maps().temporary;
  // A wrapper holds nothing but its handle: those of windows that have gone
  // are dropped here, and a handle the platform hands out again may reuse one.
  std::erase_if(temporary, [](const auto& entry) { return !::IsWindow(entry.first); });
  // operator[] makes an empty slot for a new handle; the wrapper is filled once and reused for the
  // same live handle.
  std::unique_ptr<CWnd>& wrapper = temporary[handle];
  if (!wrapper) {
    wrapper = std::make_unique<CWnd>();
    wrapper->m_hWnd = handle;
  }
  return wrapper.get();
}

BOOL CWnd::Attach(HWND handle) {
  if (handle == nullptr || m_hWnd != nullptr || !::IsWindow(handle)) return FALSE;
  // A handle already held by another object is a programming error, thrown rather than returned as
  // FALSE.
  if (!Maps().permanent.emplace(handle, this).second) {
    throw std::logic_error("window " + std::to_string(::GetDlgCtrlID(handle)) +
                           " is already attached to another object");
  }
  m_hWnd = handle;
  // SetWindowLongPtrA returns the previous procedure; it is kept so DefWindowProc can forward to
  // it and Detach can put it back.
  super_proc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WndProc)));
  return TRUE;
}

HWND CWnd::Detach() {
  HWND handle = m_hWnd;
  auto& permanent = Maps().permanent;
  // Only the object that the map names undoes the subclassing; a wrapper or an unattached object
  // just clears its own fields.
  if (auto it = permanent.find(handle);
      handle != nullptr && it != permanent.end() && it->second == this) {
    permanent.erase(it);
    // The former procedure comes back unless another one replaced ours since.
    if (::GetWindowLongPtrA(handle, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::WndProc)) {
      ::SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super_proc_));
    }
  }
  m_hWnd = nullptr;
  super_proc_ = nullptr;
  return handle;
}

LRESULT CALLBACK CWnd::WndProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(handle);
  // A message that arrives after Detach, or for a window never attached, gets default handling.
  if (wnd == nullptr) return ::DefWindowProcA(handle, message, wParam, lParam);
#ifdef _WIN32
  // user32 called us: what a handler throws goes round its frames.
  try {
    return wnd->Dispatch(message, wParam, lParam);
  } catch (...) {
    // An exception must not unwind through the system's frames, so it is handed to the platform
    // layer and the message answers 0.
    framework::platform::KeepHandlerException(std::current_exception());
    return 0;
  }
#else
  return wnd->Dispatch(message, wParam, lParam);
#endif
}

LRESULT CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Keep the message of an outer dispatch for its Default() after we return.
  const Message outer = current_;
  current_ = Message{message, wParam, lParam};
  struct Restore {
    CWnd& wnd;
    Message outer;
    ~Restore() { wnd.current_ = outer; }
  } restore{*this, outer};
  // WM_NCDESTROY never reaches the message map; OnNcDestroy handles it and still forwards it
  // through Default.
  if (message == WM_NCDESTROY) {
    OnNcDestroy();
    return 0;
  }
  return WindowProc(message, wParam, lParam);
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  // FALSE when there is no parent, no child with that ID, or Attach refuses.
  HWND control = parent == nullptr ? nullptr : ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return control != nullptr && Attach(control);
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

void CWnd::GetWindowText(CString& text) const {
  // GetWindowTextA is given room for length characters plus the terminator; ReleaseBuffer then
  // sets the string's length from what was written.
  const int length = GetWindowTextLength();
  ::GetWindowTextA(m_hWnd, text.GetBuffer(length), length + 1);
  text.ReleaseBuffer();
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  if (caption == nullptr) caption = AfxGetAppName();
  return ::MessageBoxA(GetSafeHwnd(), text, caption, type);
}

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // A map entry answers with its handler's result; otherwise the former or default procedure
  // answers.
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), message, wParam);
  if (entry == nullptr) return FALSE;
  *result = entry->pfn(this, wParam, lParam);
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (super_proc_ != nullptr) {
    // An attached window forwards to the procedure it had before Attach; a wrapper or a detached
    // object uses the system default.
    return ::CallWindowProcA(super_proc_, m_hWnd, message, wParam, lParam);
  }
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  return DefWindowProc(current_.message, current_.wParam, current_.lParam);
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnPaint() { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnClose() { Default(); }

void CWnd::OnNcDestroy() {
  // The main window's end is the application's end.
  if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this) {
    AfxPostQuitMessage(0);
    app->m_pMainWnd = nullptr;
  }
  // The window's own procedure sees its end too.
  Default();
  // Detach comes after Default, because Default forwards through super_proc_ and Detach clears it;
  // PostNcDestroy runs last, when this method touches the object no more.
  Detach();
  PostNcDestroy();
}
