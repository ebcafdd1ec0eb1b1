#pragma once
// The CRC of a STAPL program in the text form: a CRC-16 over every character before the CRC statement's keyword,
// carriage returns left out (so that the line ends of either system give the same value). The statement "CRC hhhh;"
// gives the expected value in hexadecimal and ends the program.

#include <cstdint>
#include <string_view>

#include "platform/stapl/PlayerStatus.h"

namespace qv::stapl {

enum class CrcOutcome : uint8_t {
  kMatched,   // expected == actual
  kNotFound,  // no CRC statement (a program cut short has none): actual is over the whole text
  kMismatch,  // expected != actual
  kError,     // the CRC statement is malformed: error says why
};

struct CrcCheck {
  CrcOutcome outcome = CrcOutcome::kNotFound;
  uint16_t expected = 0;           // kMatched, kMismatch: the CRC statement's value
  uint16_t actual = 0;             // all but kError: the CRC of the text
  PlayerStatus error = kPlayerOk;  // kError: kPlayerIllegalInstruction
};

/// CRC-16 of `text` without its carriage returns: the CCITT polynomial x^16 + x^12 + x^5 + 1 worked least
/// significant bit first (0x8408), register preset to 0xFFFF, result complemented. "123456789" gives 0x906E.
uint16_t ProgramCrc(std::string_view text);

/// Finds the program's CRC statement and checks the text before it. Does not run anything.
CrcCheck CheckCrc(std::string_view image);

}  // namespace qv::stapl
