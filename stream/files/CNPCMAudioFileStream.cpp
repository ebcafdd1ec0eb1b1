#include "stream/files/CNPCMAudioFileStream.h"

#include <cstring>

#include "stream/files/AudioFileReading.h"
#include "stream/log/LogError.h"

using qv::stream::JoinWords;
using qv::stream::LogError;
using qv::stream::Position;
using qv::stream::SplitWords;
using qv::stream::SwapWords;

int32_t CNPCMAudioFileStream::FindDataChunk(uint32_t* dataSize) {
  uint8_t head[8];
  uint32_t got = 0;
  uint32_t end = 0;
  // The stream swaps every word it reads; swapping again gives the header in file order.
  auto readHeader = [&](uint32_t n) -> int32_t {
    int32_t s = ReadExact(head, n, &got, &end);
    if (s == 0) SwapWords(head, got);
    return s;
  };

  if (int32_t s = readHeader(8); s != 0) return s;
  if (got < 8) return LogError(kErrAudioReaderNoRiffKey, "Cannot find key \"RIFF\"\n");
  if (std::memcmp(head, "RIFF", 4) != 0) return LogError(kErrAudioReaderNotRiff, "Not RIFF file\n");
  if (int32_t s = readHeader(4); s != 0) return s;
  if (got < 4) return LogError(kErrAudioReaderNoWaveKey, "Cannot find key \"WAVE\"\n");
  if (std::memcmp(head, "WAVE", 4) != 0) return LogError(kErrAudioReaderNotWave, "Not WAVE file\n");

  for (;;) {
    if (readHeader(8) != 0) break;
    if (got < 8) {
      (void)LogError(kErrAudioReaderNoDataKey, "Cannot find key \"data\"\n");
      break;
    }
    uint32_t size = uint32_t{head[4]} | uint32_t{head[5]} << 8 | uint32_t{head[6]} << 16 | uint32_t{head[7]} << 24;
    if (std::memcmp(head, "data", 4) == 0) {
      *dataSize = size;
      return 0;
    }
    // Chunks are word-aligned: an odd-sized one is followed by a pad byte.
    uint32_t skip[2];
    SplitWords(uint64_t{size} + (size & 1), skip);
    if (Seek(kStreamSeekCurrent, skip) != 0) break;
  }
  return LogError(kErrAudioReaderNoDataChunk, "Cannot found data chunk\n");
}

int32_t CNPCMAudioFileStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  *area = nullptr;
  *read = 0;
  *end = 0;
  int32_t status = 0;
  if (m_DataEnd == 0) {
    g_LogObject.PrintTrace("CNPCMAudioFileStream::Read -- Prepare --------\n");
    uint32_t dataSize = 0;
    status = FindDataChunk(&dataSize);
    if (status == 0) {
      uint64_t start = Position(*this, &status);
      if (status == 0) {
        m_DataEnd = start + dataSize;
        // A file cut inside its data chunk ends the data at its last whole word: the words are swapped, and a
        // lone last byte would fail the read that reaches it.
        uint32_t sizeWords[2];
        if (GetStreamSize(sizeWords) == 0 && JoinWords(sizeWords) < m_DataEnd && JoinWords(sizeWords) >= start)
          m_DataEnd = start + ((JoinWords(sizeWords) - start) & ~uint64_t{1});
        const uint32_t inHigh = static_cast<uint32_t>(start >> 32), inLow = static_cast<uint32_t>(start);
        const uint32_t outHigh = static_cast<uint32_t>(m_DataEnd >> 32), outLow = static_cast<uint32_t>(m_DataEnd);
        g_LogObject.PrintTrace("In Position = 0x{%08X : %08X}\n", inHigh, inLow);
        g_LogObject.PrintTrace("Out Position = 0x{%08X : %08X}\n", outHigh, outLow);
      }
    }
    g_LogObject.PrintTrace("stat = %d\n", status);
    if (status != 0) return status;
  }
  uint64_t pos = Position(*this, &status);
  if (status != 0) return status;
  uint64_t left = m_DataEnd > pos ? m_DataEnd - pos : 0;
  bool last = false;
  if (left <= size) {
    size = static_cast<uint32_t>(left);
    last = true;
  }
  if (int32_t s = CNFileStream::Read(area, size, read, end); s != 0) return s;
  if (last) *end = 1;
  return 0;
}
