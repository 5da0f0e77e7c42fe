#!/usr/bin/env python3
"""layinst.exe of each Windows kit, read as a file with pefile.

Each kit holds layinst.exe, the four layout DLLs and keyboard.ini, nothing
else. Each layinst.exe: a GUI program for its machine that needs no DLL
beside it (the C++ runtime is inside: it imports from Windows' own DLLs
only), with a version resource and a manifest, whose DIALOG 102 and ICON 128
resources hold, field by field and pixel by pixel, the dialog template and
icon that the Linux backends lay out (as resource_dump prints them).

The i686 one also as Windows NT 4.0 wants it: GUI subsystem 4.0, and every
function it imports on the list below of what NT 4.0's kernel32, user32,
gdi32, advapi32, msvcrt and comctl32 export.

usage: windows_exe_check.py RESOURCE_DUMP KIT_DIR...
"""
import json
import os
import struct
import subprocess
import sys

try:
    import pefile
except ImportError:
    sys.exit("windows_exe_check: this python has no pefile module "
             "(scripts/install-deps installs python3-pefile)")

# What Windows NT 4.0 exports, among the functions a program of ours could
# import. Anything later (GetTickCount64, InitializeCriticalSectionAndSpinCount,
# AddVectoredExceptionHandler, IsWow64Process, RegGetValueA, GetWindowLongPtrA
# as an export, msvcrt's __iob_func, _set_invalid_parameter_handler,
# ___lc_codepage_func ...) is not on it.
NT4_EXPORTS = {
    "kernel32.dll": """
        AddAtomA AllocConsole AreFileApisANSI Beep CloseHandle CompareStringA CompareStringW
        CopyFileA CopyFileW CreateDirectoryA CreateDirectoryW CreateEventA CreateEventW
        CreateFileA CreateFileMappingA CreateFileW CreateMutexA CreateMutexW CreateProcessA
        CreateSemaphoreA CreateSemaphoreW CreateThread DeleteCriticalSection DeleteFileA
        DeleteFileW DuplicateHandle EnterCriticalSection ExitProcess ExitThread FindClose
        FindFirstFileA FindFirstFileW FindNextFileA FindNextFileW FindResourceA FindResourceW
        FlushFileBuffers FormatMessageA FormatMessageW FreeEnvironmentStringsA
        FreeEnvironmentStringsW FreeLibrary GetACP GetCPInfo GetCommandLineA GetCommandLineW
        GetConsoleMode GetCurrentDirectoryA GetCurrentDirectoryW GetCurrentProcess
        GetCurrentProcessId GetCurrentThread GetCurrentThreadId GetEnvironmentStrings
        GetEnvironmentStringsW GetEnvironmentVariableA GetEnvironmentVariableW
        GetExitCodeProcess GetFileAttributesA GetFileAttributesW GetFileSize GetFileType
        GetFullPathNameA GetFullPathNameW GetLastError GetLocaleInfoA GetLocaleInfoW
        GetModuleFileNameA GetModuleFileNameW GetModuleHandleA GetModuleHandleW GetOEMCP
        GetPrivateProfileSectionA GetPrivateProfileStringA GetProcAddress GetProcessHeap
        GetStartupInfoA GetStartupInfoW GetStdHandle GetStringTypeA GetStringTypeW
        GetSystemDirectoryA GetSystemDirectoryW GetSystemInfo GetSystemTime
        GetSystemTimeAsFileTime GetTempPathA GetTickCount GetTimeZoneInformation GetVersion
        GetVersionExA GetWindowsDirectoryA GlobalAlloc GlobalFree GlobalLock GlobalUnlock
        HeapAlloc HeapCreate HeapDestroy HeapFree HeapReAlloc HeapSize
        InitializeCriticalSection InterlockedCompareExchange InterlockedDecrement
        InterlockedExchange InterlockedExchangeAdd InterlockedIncrement IsBadReadPtr
        IsBadWritePtr IsDBCSLeadByte IsDBCSLeadByteEx IsDebuggerPresent LCMapStringA
        LCMapStringW LeaveCriticalSection LoadLibraryA LoadLibraryExA LoadLibraryW LoadResource
        LocalAlloc LocalFree LockResource MoveFileA MultiByteToWideChar OpenProcess
        OutputDebugStringA QueryPerformanceCounter QueryPerformanceFrequency RaiseException
        ReadFile ReleaseMutex ReleaseSemaphore ResetEvent RtlUnwind SetConsoleCtrlHandler
        SetEndOfFile SetEnvironmentVariableA SetEvent SetFilePointer SetHandleCount
        SetLastError SetStdHandle SetUnhandledExceptionFilter SizeofResource Sleep
        TerminateProcess TlsAlloc TlsFree TlsGetValue TlsSetValue TryEnterCriticalSection
        UnhandledExceptionFilter VirtualAlloc VirtualFree VirtualProtect VirtualQuery
        WaitForMultipleObjects WaitForSingleObject WideCharToMultiByte WriteConsoleA WriteFile
        lstrcmpA lstrcmpiA lstrcpyA lstrcpynA lstrlenA lstrlenW
    """,
    "user32.dll": """
        ActivateKeyboardLayout BeginPaint CallNextHookEx CallWindowProcA
        CreateDialogIndirectParamA CreateDialogParamA CreateWindowExA DefDlgProcA
        DefWindowProcA DestroyWindow DialogBoxIndirectParamA DialogBoxParamA DispatchMessageA
        DrawIcon DrawTextA EnableWindow EndDialog EndPaint EnumChildWindows EnumWindows
        FindWindowA GetClassNameA GetClientRect GetCursorPos GetDC GetDlgCtrlID GetDlgItem
        GetDlgItemTextA GetFocus GetKeyboardLayout GetKeyboardLayoutNameA GetMessageA
        GetParent GetSystemMetrics GetWindow GetWindowLongA GetWindowRect GetWindowTextA
        GetWindowTextLengthA InvalidateRect IsDialogMessageA IsIconic IsWindow
        IsWindowEnabled IsWindowVisible LoadCursorA LoadIconA LoadImageA LoadKeyboardLayoutA
        LoadStringA MapWindowPoints MessageBeep MessageBoxA MoveWindow PeekMessageA
        PostMessageA PostQuitMessage RegisterClassA RegisterClassExA ReleaseDC
        SendDlgItemMessageA SendMessageA SetCursor SetDlgItemTextA SetFocus
        SetForegroundWindow SetWindowLongA SetWindowPos SetWindowTextA SetWindowsHookExA
        ShowWindow SystemParametersInfoA TranslateMessage UnhookWindowsHookEx
        UnloadKeyboardLayout UpdateWindow wsprintfA
    """,
    "gdi32.dll": """
        CreateFontIndirectA DeleteObject GetDeviceCaps GetStockObject SelectObject SetBkMode
        SetTextColor TextOutA
    """,
    "advapi32.dll": """
        AdjustTokenPrivileges GetTokenInformation GetUserNameA LookupPrivilegeValueA
        OpenProcessToken OpenThreadToken RegCloseKey RegCreateKeyExA RegDeleteKeyA
        RegDeleteValueA RegEnumKeyExA RegEnumValueA RegFlushKey RegOpenKeyExA
        RegQueryInfoKeyA RegQueryValueExA RegSetValueExA
    """,
    "msvcrt.dll": """
        _XcptFilter __dllonexit __getmainargs __initenv __mb_cur_max __p___argc __p___argv
        __p__acmdln __p__commode __p__environ __p__fmode __set_app_type __setusermatherr
        _acmdln _adjust_fdiv _amsg_exit _beginthreadex _cexit _close _commode _controlfp
        _errno _exit _fileno _fmode _get_osfhandle _initterm _iob _isatty _isctype _lock
        _onexit _open _pctype _read _setmode _snprintf _strdup _stricmp _strnicmp _unlock
        _vsnprintf _write abort atexit atoi atol calloc exit fclose fflush fgetc fopen fprintf
        fputc fputs fread free fwrite getc getenv isalnum isalpha isdigit isleadbyte islower
        isspace isupper iswctype isxdigit localeconv malloc mbstowcs mbtowc memchr memcmp memcpy
        memmove memset printf putchar puts qsort realloc setlocale signal sprintf strcat
        strchr strcmp strcoll strcpy strerror strftime strlen strncmp strncpy strrchr strstr
        strtol strtoul strxfrm tolower toupper towlower towupper ungetc vfprintf vsprintf
        wcscmp wcscoll wcscpy wcslen wcsncmp wcstombs wcsxfrm wctomb
    """,
    "comctl32.dll": """
        InitCommonControls
    """,
}
NT4_EXPORTS = {dll: set(names.split()) for dll, names in NT4_EXPORTS.items()}

MACHINES = {0x10B: pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
            0x20B: pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]}
CONTROL_CLASSES = {0x80: "BUTTON", 0x81: "EDIT", 0x82: "STATIC", 0x83: "LISTBOX",
                   0x84: "SCROLLBAR", 0x85: "COMBOBOX"}
RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 14, 16, 24
KIT_FILES = sorted(["layinst.exe", "keyboard.ini", "romakeys.dll", "svenkeys.dll", "ellkeys.dll",
                    "vlamkeys.dll"])


class Failures:
    def __init__(self):
        self.count = 0

    def expect(self, condition, what):
        if not condition:
            self.count += 1
            print("FAIL:", what)
        return condition

    def equal(self, got, expected, what):
        return self.expect(got == expected, f"{what}: {got!r}, expected {expected!r}")


def resource(pe, kind, ident):
    """The data of resource `kind`/`ident` (any language), or None."""
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for name in entry.directory.entries:
            if name.id != ident:
                continue
            for language in name.directory.entries:
                data = language.data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, form):
        values = struct.unpack_from("<" + form, self.data, self.at)
        self.at += struct.calcsize("<" + form)
        return values if len(values) > 1 else values[0]

    def text(self):
        end = self.at
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        value = self.data[self.at:end].decode("utf-16-le")
        self.at = end + 2
        return value

    def text_or_ordinal(self):
        first = self.take("H")
        if first == 0:
            return ""
        if first == 0xFFFF:
            return self.take("H")
        self.at -= 2
        return self.text()

    def align(self, size):
        self.at = (self.at + size - 1) // size * size


def check_dialog(failures, data, dialog):
    what = f"DIALOG {dialog['id']}"
    if not failures.expect(data is not None, f"{what} is missing"):
        return
    r = Reader(data)
    style, extended, count, x, y, cx, cy = r.take("IIHhhhh")
    failures.equal(style, dialog["style"], f"{what} style")
    failures.equal(extended, 0, f"{what} extended style")
    failures.equal(count, len(dialog["items"]), f"{what} control count")
    failures.equal((x, y, cx, cy), (0, 0, dialog["cx"], dialog["cy"]), f"{what} rectangle")
    failures.equal(r.text_or_ordinal(), "", f"{what} menu")
    failures.equal(r.text_or_ordinal(), "", f"{what} class")
    failures.equal(r.text(), dialog["caption"], f"{what} caption")
    failures.equal(r.take("H"), dialog["point_size"], f"{what} font size")
    failures.equal(r.text(), dialog["font"], f"{what} font")
    for index, item in enumerate(dialog["items"][:count]):
        where = f"{what} control {index} ({item['text']!r})"
        r.align(4)
        style, extended, x, y, cx, cy, ident = r.take("IIhhhhH")
        failures.equal(style, item["style"], f"{where} style")
        failures.equal(extended, 0, f"{where} extended style")
        failures.equal((x, y, cx, cy), (item["x"], item["y"], item["cx"], item["cy"]),
                       f"{where} rectangle")
        failures.equal(ident, item["id"] & 0xFFFF, f"{where} id")
        window_class = r.text_or_ordinal()
        if isinstance(window_class, int):
            window_class = CONTROL_CLASSES.get(window_class, window_class)
        failures.equal(str(window_class).upper(), item["class"].upper(), f"{where} class")
        failures.equal(r.text_or_ordinal(), item["text"], f"{where} text")
        failures.equal(r.take("H"), 0, f"{where} creation data")
    failures.equal(r.at, len(data), f"{what} length")


def xpm_pixels(xpm):
    """Rows of 0xRRGGBB, None where the image is transparent."""
    width, height, colours, _ = map(int, xpm[0].split())
    colour = {}
    for line in xpm[1:1 + colours]:
        value = line[1:].split()[1]
        colour[line[0]] = None if value == "None" else int(value[1:], 16)
    return [[colour[c] for c in row] for row in xpm[1 + colours:1 + colours + height]]


def icon_pixels(data):
    """An RT_ICON image's rows, top first, as xpm_pixels gives them."""
    size, width, double_height, planes, bits = struct.unpack_from("<IiiHH", data)
    height = double_height // 2
    colours = struct.unpack_from("<I", data, 32)[0] or (1 << bits)
    palette = [struct.unpack_from("<BBBx", data, size + 4 * i) for i in range(colours)]
    palette = [(r << 16) | (g << 8) | b for b, g, r in palette]
    colour_row = (width * bits + 31) // 32 * 4
    mask_row = (width + 31) // 32 * 4
    colour_at = size + 4 * colours
    mask_at = colour_at + colour_row * height
    rows = []
    for y in range(height - 1, -1, -1):
        row = []
        for x in range(width):
            byte = data[colour_at + y * colour_row + x * bits // 8]
            index = (byte >> (4 - (x % 2) * 4)) & 0xF if bits == 4 else byte
            masked = data[mask_at + y * mask_row + x // 8] & (0x80 >> (x % 8))
            row.append(None if masked else palette[index])
        rows.append(row)
    return (width, height, bits, planes), rows


def check_icon(failures, pe, icon):
    what = f"ICON {icon['id']}"
    group = resource(pe, RT_GROUP_ICON, icon["id"])
    if not failures.expect(group is not None, f"{what} is missing"):
        return
    _, kind, count = struct.unpack_from("<HHH", group)
    failures.equal((kind, count), (1, len(icon["images"])), f"{what} kind and image count")
    for index, image in enumerate(icon["images"][:count]):
        width, height, colours, _, planes, bits, _, ident = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * index)
        where = f"{what} image {index} ({image['width']}x{image['height']})"
        failures.equal((width, height, colours, bits), (image["width"], image["height"], 16, 4),
                       f"{where} entry")
        data = resource(pe, RT_ICON, ident)
        if not failures.expect(data is not None, f"{where}: RT_ICON {ident} is missing"):
            continue
        header, rows = icon_pixels(data)
        failures.equal(header, (image["width"], image["height"], 4, 1), f"{where} bitmap")
        expected = xpm_pixels(image["xpm"])
        wrong = [(x, y) for y, row in enumerate(expected) for x, pixel in enumerate(row)
                 if y >= len(rows) or x >= len(rows[y]) or rows[y][x] != pixel]
        if wrong:
            x, y = wrong[0]
            failures.expect(False, f"{where}: {len(wrong)} pixels differ from the XPM's, "
                            f"the first at x {x}, y {y}")


def check_imports(failures, pe, name, nt4):
    failures.expect(not hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"), f"{name} has delayed imports")
    dlls = set()
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode().lower()
        dlls.add(dll)
        if not failures.expect(dll in NT4_EXPORTS, f"{name} imports from {dll}, "
                               "which is no DLL of Windows NT 4.0 (the runtime must be inside)"):
            continue
        for function in entry.imports:
            label = function.name.decode() if function.name else f"ordinal {function.ordinal}"
            if nt4:
                failures.expect(label in NT4_EXPORTS[dll],
                                f"{name} imports {label} from {dll}, which Windows NT 4.0 lacks")
    failures.expect({"kernel32.dll", "user32.dll"} <= dlls, f"{name} imports from {sorted(dlls)}")
    return dlls


def check_version(failures, pe, name):
    failures.expect(resource(pe, RT_VERSION, 1) is not None, f"{name} has no version resource")
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    failures.equal(strings.get("OriginalFilename"), "layinst.exe", f"{name} OriginalFilename")
    failures.expect(strings.get("FileVersion"), f"{name} has no FileVersion")
    manifest = resource(pe, RT_MANIFEST, 1)
    failures.expect(manifest is not None and b'level="asInvoker"' in manifest,
                    f"{name} has no manifest that runs it as its user")


def check_exe(failures, path, resources):
    name = os.path.relpath(path)
    if not failures.expect(os.path.isfile(path), f"{name} is missing"):
        return
    pe = pefile.PE(path)
    header, optional = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    failures.equal(header.Machine, MACHINES.get(optional.Magic), f"{name} machine")
    failures.expect(header.Characteristics & 0x0002 and not header.Characteristics & 0x2000,
                    f"{name} is no program")
    failures.equal(optional.Subsystem, 2, f"{name} subsystem (2: GUI)")
    nt4 = optional.Magic == 0x10B
    if nt4:
        failures.equal((optional.MajorSubsystemVersion, optional.MinorSubsystemVersion), (4, 0),
                       f"{name} subsystem version")
        failures.equal((optional.MajorOperatingSystemVersion,
                        optional.MinorOperatingSystemVersion), (4, 0), f"{name} OS version")
    dlls = check_imports(failures, pe, name, nt4)
    check_version(failures, pe, name)
    for dialog in resources["dialogs"]:
        check_dialog(failures, resource(pe, RT_DIALOG, dialog["id"]), dialog)
    for icon in resources["icons"]:
        check_icon(failures, pe, icon)
    print(f"{name}: {'PE32' if nt4 else 'PE32+'}, {os.path.getsize(path)} bytes, "
          f"imports from {' '.join(sorted(dlls))}")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    resources = json.loads(subprocess.run([sys.argv[1]], check=True, capture_output=True,
                                          text=True).stdout)
    failures = Failures()
    failures.expect(resources["dialogs"] and resources["icons"], "resource_dump printed nothing")
    for kit in sys.argv[2:]:
        # What an administrator copies, and nothing else: no DLL of a runtime.
        failures.equal(sorted(os.listdir(kit)), KIT_FILES, f"the files of {os.path.relpath(kit)}")
        check_exe(failures, os.path.join(kit, "layinst.exe"), resources)
    return 1 if failures.count else 0


if __name__ == "__main__":
    sys.exit(main())
