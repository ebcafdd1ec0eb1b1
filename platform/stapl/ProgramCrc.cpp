#include "platform/stapl/ProgramCrc.h"

#include "platform/stapl/Keyword.h"
#include "platform/stapl/StatementReader.h"

namespace qv::stapl {

uint16_t ProgramCrc(std::string_view text) {
  uint16_t crc = 0xFFFF;
  for (const char c : text) {
    if (c == '\r') continue;
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return static_cast<uint16_t>(~crc);
}

CrcCheck CheckCrc(std::string_view image) {
  CrcCheck check;
  StatementReader reader(image);
  Statement statement;
  while (reader.Next(&statement) == StatementReader::Result::kStatement) {
    if (KeywordOf(statement.keyword) != Keyword::kCrc) continue;
    // Up to four hex digits, blanks around them.
    std::string_view digits = statement.body;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t' || digits.back() == '\r' ||
                               digits.back() == '\n')) {
      digits.remove_suffix(1);
    }
    uint32_t expected = 0;
    bool valid = !digits.empty() && digits.size() <= 4;
    for (const char c : digits) {
      const int nibble = (c >= '0' && c <= '9')   ? c - '0'
                         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                  : -1;
      valid = valid && nibble >= 0;
      expected = expected << 4 | static_cast<uint32_t>(nibble & 0xF);
    }
    if (!valid) {
      check.outcome = CrcOutcome::kError;
      check.error = kPlayerIllegalInstruction;
      return check;
    }
    check.expected = static_cast<uint16_t>(expected);
    check.actual = ProgramCrc(image.substr(0, statement.keywordOffset));
    check.outcome = check.expected == check.actual ? CrcOutcome::kMatched : CrcOutcome::kMismatch;
    return check;
  }
  check.actual = ProgramCrc(image);
  return check;
}

}  // namespace qv::stapl
