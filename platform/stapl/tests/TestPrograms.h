#pragma once
// Helpers for the STAPL programs the tests write.

#include <cstdio>
#include <string>

#include "platform/stapl/ProgramCrc.h"

namespace qv::stapl::test {

/// `text` with its CRC statement appended, as a program's creator writes it.
inline std::string WithCrc(const std::string& text) {
  char statement[16];
  std::snprintf(statement, sizeof statement, "CRC %04X;\n", ProgramCrc(text));
  return text + statement;
}

}  // namespace qv::stapl::test
