#include "stream/files/AudioFileReading.h"

#include <cstring>
#include <memory>
#include <utility>

#include "stream/files/CNFileStream.h"
#include "stream/log/LogError.h"

namespace qv::stream {

// CNFileStream::ReadToBuffer would call the virtual Read, which in these readers is the framed one.
int32_t ReadPlain(CNFileStream& stream, uint8_t* dst, uint32_t n, uint32_t* got, uint32_t* end) {
  *got = 0;
  *end = 0;
  CPluralArea* area = nullptr;
  if (int32_t s = stream.CNFileStream::Read(&area, n, got, end); s != 0) return s;
  std::unique_ptr<CPluralArea> owned(area);
  if (*got < n && !*end) return LogError(kErrFileStreamLackOfData, "Lack of data\n");
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (int32_t s = owned->Index(0, &data, &size); s != 0) return s;
  if (size > 0) std::memcpy(dst, data, size);
  return 0;
}

void SwapWords(uint8_t* data, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) std::swap(data[i], data[i + 1]);
}

uint64_t Position(CNFileStream& stream, int32_t* status) {
  uint32_t w[2] = {};
  *status = stream.Tell(w);
  return JoinWords(w);
}

}  // namespace qv::stream
