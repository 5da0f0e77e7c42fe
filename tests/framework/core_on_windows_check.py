#!/usr/bin/env python3
"""The framework's classes reach windows only through the Win32 calls and
framework/platform.h, so that a Windows build compiles them unchanged against
windows.h and runs them on user32.

Compiles each source given with the mingw-w64 compiler (windows.h through
nt/win32.h) and fails when their objects need anything of ours that is neither
among them nor a function of framework::platform: a call into our window
system, say.

usage: core_on_windows_check.py CXX NM SOURCE_ROOT SOURCE...
"""
import os
import re
import subprocess
import sys
import tempfile


def symbols(nm, obj, flag):
    out = subprocess.run([nm, "-C", flag, obj], check=True, capture_output=True, text=True).stdout
    result = set()
    for line in out.splitlines():
        match = re.match(r"^\s*(?:[0-9a-fA-F]+\s+)?[A-Za-z?]\s+(.+)$", line)
        if match:
            result.add(match.group(1))
    return result


def is_ours(symbol):
    """A C++ function, vtable or type of ours (not of the runtime or the platform)."""
    if symbol.startswith(("_imp__", "__imp_")):  # an import from a Windows DLL
        return False
    name = re.sub(r"^(vtable|typeinfo|typeinfo name|VTT|guard variable) for ", "", symbol)
    if "(" not in name and name == symbol:
        return False  # a C function or variable: the C runtime's
    if name.startswith(("std::", "__cxxabiv1::", "__gnu_cxx::", "operator new", "operator delete")):
        return False
    return True


def main():
    cxx, nm, root, *sources = sys.argv[1:]
    defined, needed = set(), {}
    with tempfile.TemporaryDirectory() as out:
        for source in sources:
            obj = os.path.join(out, os.path.basename(source) + ".o")
            subprocess.run([cxx, "-std=c++20", "-c", "-I", root, source, "-o", obj],
                           check=True)
            defined |= symbols(nm, obj, "--defined-only")
            for symbol in symbols(nm, obj, "-u"):
                needed.setdefault(symbol, source)
    foreign = sorted(
        (symbol, source) for symbol, source in needed.items()
        if symbol not in defined and is_ours(symbol)
        and not symbol.startswith("framework::platform::"))
    for symbol, source in foreign:
        print(f"{os.path.relpath(source, root)} needs {symbol}, which is neither a Win32 call "
              "nor in framework/platform.h")
    imports = sorted({s for s in needed if s.startswith(("_imp__", "__imp_"))})
    print(f"{len(sources)} sources; Win32 calls: " +
          " ".join(re.sub(r"^_?_imp_+|@\d+$", "", s) for s in imports))
    return 1 if foreign else 0


if __name__ == "__main__":
    sys.exit(main())
