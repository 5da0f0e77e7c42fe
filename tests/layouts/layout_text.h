// A layout's tables as plain text, one table entry a line, so that a program
// on Windows and a test on Linux can print what they read and compare it.
#pragma once

#include <string>

#include "tests/layouts/layout_reader.h"

namespace layout_test {

// Every field LayoutSnapshot's equality compares; addresses left out.
std::string LayoutText(const LayoutSnapshot& layout);

}  // namespace layout_test
