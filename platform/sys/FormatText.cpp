#include "platform/sys/FormatText.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>

namespace qv::sys {
namespace {

std::string FormatInC(const char* format, va_list args) {
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  const locale_t previous = ::uselocale(cLocale);
  va_list sizing;
  va_copy(sizing, args);
  const int size = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  std::string out;
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
    std::vsnprintf(out.data(), out.size() + 1, format, args);
  }
  ::uselocale(previous);
  return out;
}

}  // namespace

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatInC(format, args);
  va_end(args);
  return out;
}

}  // namespace qv::sys
