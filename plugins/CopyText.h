#pragma once
// Texts into the fixed character fields of records.

#include <cstddef>
#include <cstring>

namespace qv::plugins {

/// Copies `text` into `out` of `size` bytes (size > 0), cut to fit and always terminated.
inline void CopyCut(char* out, size_t size, const char* text) {
  const size_t length = strnlen(text, size - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace qv::plugins
