#include "manager/JamHost.h"

#include <cstring>

#include "driver/QvMpgIoctl.h"
#include "manager/DelayLoop.h"
#include "manager/RealBoardDevice.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace qv::manager {

namespace {

constexpr uint8_t kTmsBit = 1 << 1;
constexpr uint8_t kTdiBit = 1 << 6;
constexpr int kTdoShift = 7;
// The code the player's host layer logs its failures with.
constexpr int32_t kHostFailure = 1;

}  // namespace

int JamHost::JtagIo(int tms, int tdi, bool readTdo) {
  m_block[4 + m_count++] = static_cast<uint8_t>((tms ? kTmsBit : 0) | (tdi ? kTdiBit : 0));
  if (m_count == kBufferSize && !Flush()) return -1;
  if (!readTdo) return 0;
  if (!Flush()) return -1;
  uint32_t sampled = 0;
  uint32_t bytes = 0;
  if (!qv23EncIoControl(m_device, KAICTRL_JAM_BYTE_READ, nullptr, 0, &sampled, sizeof sampled, &bytes) ||
      bytes != sizeof sampled) {
    stream::LogError(kHostFailure, "I/O error on KAICTRL_JAM_BYTE_READ\n");
    return -1;
  }
  return (sampled >> kTdoShift) & 1;
}

bool JamHost::Delay(uint32_t microseconds) {
  if (!Flush()) return false;
  DelayMicroseconds(microseconds);
  return true;
}

void JamHost::Message(const char* text) { g_LogObject.PrintTrace("%s\n", text ? text : ""); }

void JamHost::Export(const char* key, int32_t value) {
  g_LogObject.PrintTrace("Export: key = \"%s\", value = %ld\n", key ? key : "", value);
}

bool JamHost::Flush() {
  if (m_count == 0) return true;
  const driver::JamBlockHeader head{m_count};
  std::memcpy(m_block.data(), &head, sizeof head);
  const uint32_t size = driver::JamBlockSize(m_count);
  std::memset(m_block.data() + 4 + m_count, 0, size - 4 - m_count);  // the padding
  m_count = 0;
  uint32_t bytes = 0;
  if (!qv23EncIoControl(m_device, JAM_BLOCK_WRITE, m_block.data(), size, nullptr, 0, &bytes) || bytes != 0) {
    stream::LogError(kHostFailure, "I/O error on JAM_BLOCK_WRITE\n");
    return false;
  }
  return true;
}

}  // namespace qv::manager
