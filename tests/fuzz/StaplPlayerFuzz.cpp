// The STAPL player: the bytes as a program's text, checked for its CRC and NOTE fields and run with
// "DO_CONFIGURE=1" against the board model's JTAG port (the FPGA behind it), with limits far below the defaults so
// that a program that never ends stops quickly at them. Every run must end with a status; the FPGA must stay
// consistent (configured exactly when it holds an identity).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/board/JtagPort.h"
#include "platform/stapl/Host.h"
#include "platform/stapl/Player.h"
#include "platform/stapl/ProgramCrc.h"
#include "platform/stapl/ProgramNotes.h"

namespace {

class PortHost final : public qv::stapl::Host {
 public:
  bool JtagIo(bool tms, bool tdi, bool readTdo, bool* tdo) override {
    using qv::board::JtagPort;
    m_port.Clock(static_cast<uint8_t>((tms ? JtagPort::kTms : 0) | (tdi ? JtagPort::kTdi : 0)));
    if (readTdo) *tdo = (m_port.SampledByte() & JtagPort::kTdo) != 0;
    return true;
  }
  bool Delay(uint32_t) override { return true; }
  void Message(std::string_view) override {}
  void Export(std::string_view, int32_t) override {}

  qv::board::JtagPort m_port;
};

constexpr qv::stapl::PlayerLimits kLimits{100'000, 1u << 20, 100'000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)qv::stapl::CheckCrc(text);
  (void)qv::stapl::ReadNotes(text);
  PortHost host;
  qv::stapl::Player player(host, kLimits);
  const qv::stapl::RunResult run = player.Execute(text, {}, {"DO_CONFIGURE=1"});
  if (run.used.statements > kLimits.statements || run.used.clocks > kLimits.clocks ||
      run.used.waitMicroseconds > kLimits.waitMicroseconds) {
    __builtin_trap();  // a run past its limits
  }
  if (host.m_port.Configured() == host.m_port.ConfigurationIdentity().empty()) __builtin_trap();
  return 0;
}
