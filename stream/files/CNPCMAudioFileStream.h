#pragma once
// The reader of a file-multiplex job's WAVE audio file: the sample bytes of its data chunk, big-endian, as the LPCM
// elementary stream expects them from the board.

#include <cstdint>

#include "stream/files/AudioFileReaderStatus.h"
#include "stream/files/CNFileStream.h"

/// The sample bytes of a WAVE file. Open it with attribute 1 so that the little-endian samples come out
/// big-endian. The chunks are walked on the first Read, from the position where the stream stands.
class CNPCMAudioFileStream : public CNFileStream {
 public:
  CNPCMAudioFileStream() = default;
  ~CNPCMAudioFileStream() override = default;

  /// Stops at the end of the data chunk with the end flag, whatever follows it.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;

  uint64_t DataEnd() const { return m_DataEnd; }

 private:
  [[nodiscard]] int32_t FindDataChunk(uint32_t* dataSize);

  uint64_t m_DataEnd = 0;
};
