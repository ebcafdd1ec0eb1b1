#include "stream/files/AudioFileReading.h"

#include <cstring>
#include <memory>
#include <utility>

#include "stream/files/CNFileStream.h"
#include "stream/log/LogError.h"

namespace qv::stream {

void SwapWords(uint8_t* data, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) std::swap(data[i], data[i + 1]);
}

uint64_t Position(CNFileStream& stream, int32_t* status) {
  uint32_t w[2] = {};
  *status = stream.Tell(w);
  return JoinWords(w);
}

}  // namespace qv::stream
