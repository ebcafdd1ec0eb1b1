#pragma once
// The FPGA configuration as the host runs it: a STAPL program in the standard's text form that carries the
// configuration (FpgaConfiguration) as the initial data of a Boolean array and shifts it into the FPGA's JTAG port
// in the sequence the port expects (platform/board/JtagPort.h).
//
// Run with DO_CONFIGURE=1 the program resets the TAP, reads the device's IDCODE and ends with exit code 2
// ("Unrecognized device") unless it is the FPGA's; then it loads CONFIGURE, shifts the configuration in, loads
// START and reads the STATUS register: exit code 7 ("SRAM configuration failure") when the configured bit is clear,
// 0 when it is set. Without DO_CONFIGURE=1 it ends at once with exit code 1 ("Illegal initialization values"),
// touching nothing. NOTE fields name the creator, the device, its IDCODE, the design and its version; a CRC
// statement ends the text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::board::tools {

class ConfigurationProgram {
 public:
  /// The program's text for `configuration` (a configuration as FpgaConfiguration::Build makes it) of `design`,
  /// version `version`. Lines end in LF; the CRC statement is the last line.
  [[nodiscard]] static std::string Write(std::string_view design, std::string_view version,
                                         std::span<const uint8_t> configuration);
};

}  // namespace qv::board::tools
