// The Win32-shaped registry calls, on the current Registry service. A failing
// call also leaves its result as the thread's last error.
#include "nt/registry.h"
#include "nt/system.h"

namespace {

LONG Result(LONG code) {
  if (code != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(code));
  return code;
}

}  // namespace

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD /*options*/, REGSAM desired,
                          PHKEY result) {
  return Result(nt::CurrentRegistry().OpenKey(key, sub_key, desired, result));
}

LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class,
                            DWORD options, REGSAM desired, LPSECURITY_ATTRIBUTES /*security*/,
                            PHKEY result, LPDWORD disposition) {
  if (reserved != 0 || (options & ~static_cast<DWORD>(REG_OPTION_VOLATILE)) != 0) {
    return Result(ERROR_INVALID_PARAMETER);
  }
  return Result(
      nt::CurrentRegistry().CreateKey(key, sub_key, key_class, desired, result, disposition));
}

LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD reserved,
                          LPSTR key_class, LPDWORD class_length, PFILETIME /*lastWriteTime*/) {
  if (reserved != nullptr) return Result(ERROR_INVALID_PARAMETER);
  return Result(
      nt::CurrentRegistry().EnumKey(key, index, name, name_length, key_class, class_length));
}

LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD reserved,
                          LPDWORD type, LPBYTE data, LPDWORD data_length) {
  if (reserved != nullptr) return Result(ERROR_INVALID_PARAMETER);
  return Result(
      nt::CurrentRegistry().EnumValue(key, index, name, name_length, type, data, data_length));
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD data_length) {
  if (reserved != nullptr) return Result(ERROR_INVALID_PARAMETER);
  return Result(nt::CurrentRegistry().QueryValue(key, name, type, data, data_length));
}

LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                           DWORD data_length) {
  if (reserved != 0) return Result(ERROR_INVALID_PARAMETER);
  return Result(nt::CurrentRegistry().SetValue(key, name, type, data, data_length));
}

LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
  return Result(nt::CurrentRegistry().DeleteValue(key, name));
}

LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  return Result(nt::CurrentRegistry().DeleteKey(key, sub_key));
}

LONG WINAPI RegCloseKey(HKEY key) { return Result(nt::CurrentRegistry().CloseKey(key)); }
