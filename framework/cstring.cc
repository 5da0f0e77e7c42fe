/*
 * Implements CString's writable buffer. GetBuffer grows the text with zero bytes and never shrinks
 * it; ReleaseBuffer trims it afterwards.
 */
#include "framework/cstring.h"

#include <cstring>

LPSTR CString::GetBuffer(int min_length) {
  if (min_length > GetLength()) text_.resize(static_cast<size_t>(min_length));
  return text_.data();
}

void CString::ReleaseBuffer(int new_length) {
  if (new_length < 0) {
    new_length = static_cast<int>(strnlen(text_.c_str(), text_.size()));
  }
  text_.resize(static_cast<size_t>(new_length));
}
