#include "stream/files/CRingBuffer.h"

#include <utility>

#include "stream/log/LogError.h"

int32_t CRingBuffer::AllocArea(uint8_t* data, uint32_t size, uint8_t attribute) {
  if (!(attribute & 1)) return 0;
  if (size % 2) return qv::stream::LogError(kErrRingBufferAlignment, "Alignment Error! (CRingBuffer::AllocArea)\n");
  for (uint32_t i = 0; i < size; i += 2) std::swap(data[i], data[i + 1]);
  return 0;
}
