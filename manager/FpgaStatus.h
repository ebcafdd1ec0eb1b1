#pragma once
// The download's own questions to the board's FPGA over its JTAG port. A configuration program can end with success
// without having configured anything (one that only exits), so the download does not take its word: it clears the
// FPGA before the program runs and asks it afterwards whether it holds a configured design.
//
// The FPGA's instruction register is 10 bits. Loading CONFIGURE (0x0C0) clears the FPGA; STATUS (0x0C2) selects an
// 8-bit status register whose bit 0 is set while a design is configured. Each sequence resets the TAP first (its
// state is unknown), shifts least significant bit first and ends in Run-Test/Idle, as a configuration program does.

#include <cstdint>
#include <optional>

#include "manager/JamPlayer.h"

namespace qv::manager {

inline constexpr unsigned kFpgaIrLength = 10;
inline constexpr uint16_t kFpgaInstructionConfigure = 0x0C0;
inline constexpr uint16_t kFpgaInstructionStatus = 0x0C2;
inline constexpr unsigned kFpgaStatusLength = 8;
inline constexpr uint8_t kFpgaStatusConfigured = 0x01;

/// Loads `instruction` through `host` (its clocks may stay buffered); false when the port could not be reached.
[[nodiscard]] bool LoadFpgaInstruction(JamHostFunctions& host, uint16_t instruction);

/// The FPGA's status register through `host`; nothing when the port could not be reached. The last clocks may stay
/// buffered.
[[nodiscard]] std::optional<uint8_t> ReadFpgaStatus(JamHostFunctions& host);

}  // namespace qv::manager
