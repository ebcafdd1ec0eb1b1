#pragma once
// The FPGA's JTAG port: an IEEE 1149.1 test access port, clocked one byte at a time by the board's JTAG controls.
//
// Byte protocol: each byte the host sends is one TCK clock, TMS in bit 1 and TDI in bit 6. The port keeps the TDO
// that was present before the clock's rising edge; the host reads it back in bit 7 of the sampled byte. TDO is
// driven only in Shift-IR and Shift-DR; elsewhere it reads 0.
//
// Instruction register: 10 bits, captures 0b0000000001. Test-Logic-Reset selects IDCODE. Codes not listed
// select the bypass register.
//
//   instruction  code   data register         length  captures
//   BYPASS       0x3FF  bypass                1       0
//   IDCODE       0x006  device identity       32      0x12E510DD: version 1, part number 0x2E51, maker 0x06E, bit 0 = 1
//   CONFIGURE    0x0C0  configuration input   1       0; every bit shifted in is also taken as configuration data
//   START        0x0C1  bypass                1       0
//   STATUS       0x0C2  status                8       bit 0 configured, bit 1 checksum error, bit 2 length error,
//                                                     bit 3 header error; the other bits 0
//
// Loading CONFIGURE (at Update-IR) clears the FPGA: it is unconfigured and its status 0 from then on. The bits
// shifted in while CONFIGURE is the instruction form the configuration (FpgaConfiguration.h), byte 0 first,
// each byte least significant bit first, so bit k of the stream is element k of a DRSCAN's data array. They may
// come in one scan or several. Loading START then checks what arrived: a whole configuration with a good
// checksum configures the FPGA; anything else (cut short, too long, a stray bit beyond the last byte, more than
// the device holds, a bad header or checksum) leaves it unconfigured with the matching error bit. START without
// a CONFIGURE before it changes nothing. Test-Logic-Reset resets the test logic only, not the FPGA.
//
// The sequence a host (a configuration program run with DO_CONFIGURE=1) follows, every scan ending in
// Run-Test/Idle; scans shift least significant bit first:
//   1. Five clocks with TMS high (Test-Logic-Reset), then one with TMS low (Run-Test/Idle).
//   2. IRSCAN 10, IDCODE; DRSCAN 32 with CAPTURE: the device must answer 0x12E510DD.
//   3. IRSCAN 10, CONFIGURE.
//   4. DRSCAN 8 x size of the configuration, its bits as above.
//   5. IRSCAN 10, START.
//   6. IRSCAN 10, STATUS; DRSCAN 8 with CAPTURE: bit 0 set means the configuration took; an error bit says why not.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/board/TapController.h"

namespace qv::board {

/// The FPGA behind its JTAG port: the TAP controller, the instruction register, the data registers and the
/// configuration it holds. Not safe for concurrent use: the board hands it one JTAG control at a time.
class JtagPort {
 public:
  // Bits of a clock byte and of the sampled byte.
  static constexpr uint8_t kTms = 0x02;
  static constexpr uint8_t kTdi = 0x40;
  static constexpr uint8_t kTdo = 0x80;

  static constexpr unsigned kIrLength = 10;
  static constexpr uint16_t kIrCapture = 0x001;
  static constexpr uint16_t kInstructionBypass = 0x3FF;
  static constexpr uint16_t kInstructionIdcode = 0x006;
  static constexpr uint16_t kInstructionConfigure = 0x0C0;
  static constexpr uint16_t kInstructionStart = 0x0C1;
  static constexpr uint16_t kInstructionStatus = 0x0C2;

  static constexpr unsigned kIdcodeLength = 32;
  static constexpr uint32_t kIdcode = 0x12E510DD;

  static constexpr unsigned kStatusLength = 8;
  static constexpr uint8_t kStatusConfigured = 0x01;
  static constexpr uint8_t kStatusChecksumError = 0x02;
  static constexpr uint8_t kStatusLengthError = 0x04;
  static constexpr uint8_t kStatusHeaderError = 0x08;

  /// One TCK clock: TMS in bit 1, TDI in bit 6, other bits ignored. The TDO present before the rising edge
  /// becomes the sampled byte.
  void Clock(uint8_t clockByte);

  /// The TDO of the last clock in bit 7, the other bits 0.
  uint8_t SampledByte() const { return m_sampled; }

  /// The FPGA holds a configuration whose checksum was good.
  bool Configured() const { return (m_status & kStatusConfigured) != 0; }

  /// The identity of the configuration held ("design:CRC", see FpgaConfiguration::Check); empty when none.
  std::string ConfigurationIdentity() const { return m_identity; }

  /// What a powered board kept: configured with `identity`, or blank when it is empty. The TAP is left alone.
  void Restore(const std::string& identity);

  TapState State() const { return m_tap.State(); }

 private:
  bool Tdo() const;
  void CaptureDr();
  void ShiftDr(bool tdi);
  void UpdateIr();
  void Receive(bool bit);
  void FinishConfiguration();
  void DropReceived();

  TapController m_tap;
  uint16_t m_irShift = 0;
  uint16_t m_instruction = kInstructionIdcode;
  uint64_t m_drShift = 0;
  unsigned m_drLength = 1;
  uint8_t m_sampled = 0;

  // The configuration under way since the last CONFIGURE: bits packed as they came, and whether more came than
  // the device can hold (the surplus is not kept).
  bool m_configuring = false;
  std::vector<uint8_t> m_received;
  size_t m_receivedBits = 0;
  bool m_overflow = false;

  uint8_t m_status = 0;
  std::string m_identity;
};

}  // namespace qv::board
