#include "platform/board/tools/ConfigurationProgram.h"

#include <cstdio>

#include "platform/board/JtagPort.h"
#include "platform/stapl/ProgramCrc.h"

namespace qv::board::tools {

namespace {

// Hex digits a line of array data holds.
constexpr size_t kDigitsPerLine = 96;

// `bits` low bits of `value` as a row in binary, most significant first, so that the row has exactly the scan's
// length.
std::string BinaryRow(uint32_t value, unsigned bits) {
  std::string row = "#";
  for (unsigned i = bits; i-- > 0;) row += ((value >> i) & 1) != 0 ? '1' : '0';
  return row;
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string ConfigurationProgram::Write(std::string_view design, std::string_view version,
                                        std::span<const uint8_t> configuration) {
  const std::string ir = std::to_string(JtagPort::kIrLength);
  const std::string bits = std::to_string(8 * configuration.size());
  const std::string idcode = Hex(JtagPort::kIdcode, 8);
  std::string text;
  text += "' The encoder board's FPGA configuration \"" + std::string(design) + "\", version " + std::string(version) +
          ".\n";
  text += "' Run with DO_CONFIGURE=1: checks the device's IDCODE, shifts the configuration in, starts it and reads\n";
  text += "' the device's status.\n";
  text += "NOTE \"CREATOR\" \"qvfirmware\";\n";
  text += "NOTE \"DEVICE\" \"QV encoder FPGA\";\n";
  text += "NOTE \"IDCODE\" \"" + idcode + "\";\n";
  text += "NOTE \"DESIGN\" \"" + std::string(design) + "\";\n";
  text += "NOTE \"VERSION\" \"" + std::string(version) + "\";\n";
  text += "INTEGER DO_CONFIGURE = 0;\n";
  text += "BOOLEAN IDCODE_DATA[" + std::to_string(JtagPort::kIdcodeLength) + "];\n";
  text += "BOOLEAN STATUS_DATA[" + std::to_string(JtagPort::kStatusLength) + "];\n";
  // Element k of the array is bit k of the stream: byte k / 8, bit k % 8. The data is written most significant
  // first, so the last byte comes first and each byte's high digit before its low one.
  text += "BOOLEAN CONFIGURATION[" + bits + "] = HEX";
  size_t digits = 0;
  for (size_t i = configuration.size(); i-- > 0;) {
    if (digits % kDigitsPerLine == 0) text += "\n";
    text += Hex(configuration[i], 2);
    digits += 2;
  }
  text += ";\n";
  text += "IF DO_CONFIGURE == 0 THEN EXIT 1;\n";
  text += "STATE RESET;\n";
  text += "STATE IDLE;\n";
  text += "IRSCAN " + ir + ", " + BinaryRow(JtagPort::kInstructionIdcode, JtagPort::kIrLength) + ";\n";
  text += "DRSCAN " + std::to_string(JtagPort::kIdcodeLength) + ", $00000000, CAPTURE IDCODE_DATA[];\n";
  text += "IF IDCODE_DATA[] != $" + idcode + " THEN EXIT 2;\n";
  text += "IRSCAN " + ir + ", " + BinaryRow(JtagPort::kInstructionConfigure, JtagPort::kIrLength) + ";\n";
  text += "DRSCAN " + bits + ", CONFIGURATION[];\n";
  text += "IRSCAN " + ir + ", " + BinaryRow(JtagPort::kInstructionStart, JtagPort::kIrLength) + ";\n";
  text += "IRSCAN " + ir + ", " + BinaryRow(JtagPort::kInstructionStatus, JtagPort::kIrLength) + ";\n";
  text += "DRSCAN " + std::to_string(JtagPort::kStatusLength) + ", $00, CAPTURE STATUS_DATA[];\n";
  text += "IF STATUS_DATA[0] == 0 THEN EXIT 7;\n";
  text += "EXIT 0;\n";
  return text + "CRC " + Hex(stapl::ProgramCrc(text), 4) + ";\n";
}

}  // namespace qv::board::tools
