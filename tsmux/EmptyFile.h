#pragma once
// Whether a stream holds no bytes at all: an audio file of nothing ends without a header to read.

#include "stream/CStream.h"

namespace qv::tsmux {

inline bool IsEmptyFile(CStream& stream) {
  uint32_t size[2] = {};
  return stream.GetStreamSize(size) == 0 && size[0] == 0 && size[1] == 0;
}

}  // namespace qv::tsmux
