#pragma once
// printf-style texts in one form whatever the user's locale: a decimal point, never a comma, as the C locale
// writes them. A Qt program takes the user's locale for the whole process when it starts (LC_ALL from the
// environment), so a plain snprintf would write "4,800000" under a German one.

#include <string>

namespace qv::sys {

/// `format` filled with the arguments as the C locale writes them. Only this thread's locale is switched, and
/// only for the call.
[[nodiscard]] std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qv::sys
