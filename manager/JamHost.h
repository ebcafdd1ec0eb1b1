#pragma once
// The JTAG host layer over the board driver: the host functions of the STAPL player.
//
// Each JTAG clock is one byte (bit 1 TMS, bit 6 TDI). The bytes collect in a buffer of 1024 and go to the driver
// in one JAM_BLOCK_WRITE (u32 count, then the bytes, padded to a multiple of 4), so that a configuration of
// millions of clocks costs thousands of device calls, not millions. The buffer is flushed when full, before a TDO
// is read (KAICTRL_JAM_BYTE_READ samples after the clocks sent so far), before a delay (the delay must fall between
// the clocks around it) and at the end of the program. Delays are busy-waited on the calibrated loop (DelayLoop.h).

#include <array>
#include <cstdint>

#include "manager/JamPlayer.h"
#include "platform/sys/Device.h"

namespace qv::manager {

/// The host functions on one board's device for one player run, on one thread. Failures log "# Error: %d : " with
/// 1 and "I/O error on JAM_BLOCK_WRITE" or "I/O error on KAICTRL_JAM_BYTE_READ".
class JamHost final : public JamHostFunctions {
 public:
  /// Clocks in one JAM_BLOCK_WRITE.
  static constexpr uint32_t kBufferSize = 1024;

  explicit JamHost(sys::DeviceHandle device) : m_device(device) {}
  JamHost(const JamHost&) = delete;
  JamHost& operator=(const JamHost&) = delete;

  /// Buffers the clock; flushes a full buffer; with `readTdo`, flushes and reads the TDO back (bit 7 of the byte
  /// sampled). -1 when a flush or the read failed.
  [[nodiscard]] int JtagIo(int tms, int tdi, bool readTdo) override;
  /// Flushes, then busy-waits. False when the flush failed.
  [[nodiscard]] bool Delay(uint32_t microseconds) override;
  /// Traces the text as a line.
  void Message(const char* text) override;
  /// Traces "Export: key = "KEY", value = VALUE".
  void Export(const char* key, int32_t value) override;

  /// Sends the buffered clocks, if any, and waits for the driver; the call must complete with no bytes returned.
  /// The buffer is empty afterwards whether or not the call succeeded.
  [[nodiscard]] bool Flush();
  /// Clocks buffered and not yet sent.
  uint32_t Pending() const { return m_count; }

 private:
  sys::DeviceHandle m_device;
  uint32_t m_count = 0;
  // The JAM_BLOCK_WRITE input as it is sent: the count word, then the clocks.
  alignas(4) std::array<uint8_t, 4 + kBufferSize> m_block{};
};

}  // namespace qv::manager
