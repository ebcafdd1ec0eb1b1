#pragma once
// The STAPL player's host over the FPGA's JTAG port, clocked directly, for the tests of the configuration program.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/board/JtagPort.h"
#include "platform/stapl/Host.h"
#include "platform/stapl/Player.h"

namespace qv::board::tools {

/// The player's host over the FPGA's JTAG port, clocked directly: one byte per cycle, TDO read back from the
/// sampled byte.
class PortHost final : public stapl::Host {
 public:
  explicit PortHost(JtagPort& port) : m_port(port) {}

  bool JtagIo(bool tms, bool tdi, bool readTdo, bool* tdo) override {
    m_port.Clock(static_cast<uint8_t>((tms ? JtagPort::kTms : 0) | (tdi ? JtagPort::kTdi : 0)));
    ++clocks;
    if (readTdo) *tdo = (m_port.SampledByte() & JtagPort::kTdo) != 0;
    return true;
  }
  bool Delay(uint32_t) override { return true; }
  void Message(std::string_view) override {}
  void Export(std::string_view, int32_t value) override { exported = value; }

  size_t clocks = 0;
  std::optional<int32_t> exported;

 private:
  JtagPort& m_port;
};

/// Runs `program` on the port with DO_CONFIGURE=1.
inline stapl::RunResult RunOnPort(std::string_view program, JtagPort& port) {
  PortHost host(port);
  stapl::Player player(host);
  return player.Execute(program, {}, {"DO_CONFIGURE=1"});
}

// The FPGA's status register, read through the port by a program of its own.
inline uint8_t ReadStatus(JtagPort& port) {
  const std::string program =
      "BOOLEAN S[8];\n"
      "IRSCAN 10, #0011000010;\n"
      "DRSCAN 8, $00, CAPTURE S[];\n"
      "EXPORT \"STATUS\", INT(S[]);\n"
      "EXIT 0;\n";
  PortHost host(port);
  stapl::Player player(host);
  const stapl::RunResult run = player.Execute(program, {}, {});
  EXPECT_EQ(stapl::kPlayerOk, run.status) << "line " << run.address;
  return static_cast<uint8_t>(host.exported.value_or(-1));
}

}  // namespace qv::board::tools
