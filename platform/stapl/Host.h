#pragma once
// What the STAPL player needs of the world around it: the JTAG port of the board, a delay, and somewhere to put the
// lines a program prints and the values it exports. The player walks the TAP state machine itself; the host only
// clocks.

#include <cstdint>
#include <string_view>

namespace qv::stapl {

/// Implemented by whoever runs the player (the encoder manager over the driver's JTAG controls; tests over a model
/// of a scan chain). Called from the thread that runs the player, one call at a time.
class Host {
 public:
  virtual ~Host() = default;

  /// One TCK cycle with TMS and TDI as given. When `readTdo`, `*tdo` receives TDO as this cycle samples it: in
  /// Shift-DR or Shift-IR, the bit the cycle shifts out of the chain. Returns false when the port failed; the player
  /// then stops with kPlayerCancelled.
  [[nodiscard]] virtual bool JtagIo(bool tms, bool tdi, bool readTdo, bool* tdo) = 0;

  /// Waits at least `microseconds`, after the cycles clocked so far have reached the port. Returns false when it
  /// failed; the player then stops with kPlayerCancelled.
  [[nodiscard]] virtual bool Delay(uint32_t microseconds) = 0;

  /// A line the program prints (PRINT), without a line end.
  virtual void Message(std::string_view text) = 0;

  /// A value the program exports (EXPORT "key", value).
  virtual void Export(std::string_view key, int32_t value) = 0;
};

}  // namespace qv::stapl
