#include "manager/FpgaStatus.h"

#include <initializer_list>

namespace qv::manager {

namespace {

// Clocks with TMS as given and TDI low; false when the port failed.
bool Walk(JamHostFunctions& host, std::initializer_list<int> tms) {
  for (const int bit : tms) {
    if (host.JtagIo(bit, 0, false) < 0) return false;
  }
  return true;
}

}  // namespace

bool LoadFpgaInstruction(JamHostFunctions& host, uint16_t instruction) {
  // Test-Logic-Reset from any state, Run-Test/Idle, then Select-DR, Select-IR, Capture-IR, Shift-IR.
  if (!Walk(host, {1, 1, 1, 1, 1, 0, 1, 1, 0, 0})) return false;
  for (unsigned i = 0; i < kFpgaIrLength; ++i) {
    const bool last = i + 1 == kFpgaIrLength;  // leaves Shift-IR with the last bit
    if (host.JtagIo(last ? 1 : 0, (instruction >> i) & 1, false) < 0) return false;
  }
  // Update-IR (the instruction takes effect), Run-Test/Idle.
  return Walk(host, {1, 0});
}

std::optional<uint8_t> ReadFpgaStatus(JamHostFunctions& host) {
  // Select-DR, Capture-DR (the status is captured), Shift-DR.
  if (!LoadFpgaInstruction(host, kFpgaInstructionStatus) || !Walk(host, {1, 0, 0})) return std::nullopt;
  uint8_t status = 0;
  for (unsigned i = 0; i < kFpgaStatusLength; ++i) {
    const bool last = i + 1 == kFpgaStatusLength;
    const int tdo = host.JtagIo(last ? 1 : 0, 0, true);
    if (tdo < 0) return std::nullopt;
    status = static_cast<uint8_t>(status | (tdo << i));
  }
  // Update-DR, Run-Test/Idle.
  if (!Walk(host, {1, 0})) return std::nullopt;
  return status;
}

}  // namespace qv::manager
