#include "platform/stapl/PlayerStatus.h"

#include <array>

namespace qv::stapl {

std::string_view PlayerStatusText(long status) {
  // Indexed by the status; the texts are read out after "Error at address %ld: ", so they start in lower case.
  static constexpr std::array<std::string_view, 13> kTexts = {
      "",
      "out of memory",
      "stack overflow",
      "file access error",
      "unexpected end of file",
      "illegal instruction code",
      "integer overflow",
      "divide by zero",
      "CRC mismatch",
      "internal error",
      "bounds error",
      "vector signal name not found",
      "execution cancelled",
  };
  if (status < 1 || status >= static_cast<long>(kTexts.size())) return {};
  return kTexts[static_cast<size_t>(status)];
}

std::string_view ExitCodeText(int32_t exitCode) {
  static constexpr std::array<std::string_view, 8> kTexts = {
      "Success",
      "Illegal initialization values",
      "Unrecognized device",
      "Device revision is not supported",
      "Device programming failure",
      "Device is not blank",
      "Device verify failure",
      "SRAM configuration failure",
  };
  if (exitCode < 0 || exitCode >= static_cast<int32_t>(kTexts.size())) return "Unknown exit code";
  return kTexts[static_cast<size_t>(exitCode)];
}

}  // namespace qv::stapl
