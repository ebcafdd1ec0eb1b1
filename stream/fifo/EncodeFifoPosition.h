#pragma once
// A reader's place in the encode FIFO, kept by the audio and the video FIFO streams.

#include <cstdint>

class CEncodeBlock;

namespace qv::stream {

/// The offset of a reader whose block is used up: its next read moves on to the following block first.
constexpr uint32_t kFifoOffsetUsedUp = 0xFFFFFFFF;

/// A reader's place in the encode FIFO: a block and an offset into one medium's data of it. At kFifoOffsetUsedUp
/// the block may have been recycled by the time of the next read, which its sequence number tells.
struct EncodeFifoPosition {
  CEncodeBlock* block = nullptr;
  uint32_t offset = kFifoOffsetUsedUp;
  uint64_t sequence = 0;
};

}  // namespace qv::stream
