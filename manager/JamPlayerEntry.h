#pragma once
// The entry that configures a board's FPGA: reads the STAPL file, calibrates the delay loop, has the player check
// the CRC and list the NOTE fields, runs the program with "DO_CONFIGURE=1" on the JTAG host layer (JamHost.h) and
// reports how it ended.

#include <cstdint>

#include "manager/JamPlayer.h"
#include "platform/sys/Device.h"

namespace qv::manager {

/// Names the player that FPGA configurations run on (borrowed; it must outlive its use). Null: the STAPL player of
/// platform/stapl (StaplJamPlayer), which is also the player before any call.
void SetJamPlayer(JamPlayer* player);
/// The player named by SetJamPlayer, or the STAPL player.
JamPlayer* CurrentJamPlayer();

/// Configures the FPGA behind `device` with the STAPL file at `path` on `player`: 0 when the program ran to its end
/// with exit code 0 and its last clocks reached the board, 1 otherwise (the reason logged). One configuration at a
/// time per process: the calibration it makes is process-wide.
[[nodiscard]] int RunJamPlayer(JamPlayer* player, sys::DeviceHandle device, const char* path);

}  // namespace qv::manager
