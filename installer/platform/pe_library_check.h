// The check of a layout library copied on Windows, before it is registered.
// The file is read as bytes, never loaded: it must be a DLL built the way our
// layout libraries are, for the machine the installer runs on, that imports
// nothing and runs no code when it is loaded, exports KbdLayerDescriptor by
// name at ordinal 1 and nothing else, and keeps its sections and base
// relocations inside the file and the image. Every size, offset and count is
// taken as hostile.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Machine types of a PE file header.
inline constexpr uint16_t kPeMachineI386 = 0x014C;
inline constexpr uint16_t kPeMachineAmd64 = 0x8664;

// True when `file` passes for `machine`; otherwise false, and *error says why.
bool CheckLayoutLibraryFile(std::span<const uint8_t> file, uint16_t machine, std::string* error);
