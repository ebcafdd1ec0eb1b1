#pragma once
// The read of the encode FIFO shared by the audio and the video FIFO streams: one medium, gathered across blocks
// without copying, with the retry point of a read that cannot complete yet.

#include <cstdint>

#include "stream/fifo/EncodeFifoPosition.h"

class CEncodeFIFO;
class CPluralArea;

namespace qv::stream {

/// The medium of one encode-FIFO reader with its trace texts and codes.
struct EncodeReadTexts {
  uint32_t medium;
  int32_t allocError;
  const char* notTurnOn;
  const char* turnEnd;
  const char* endNoNext;  // null: the end of the FIFO is not traced
  const char* endNotFilled;
  const char* endFlag;
  const char* dataRead;
  const char* sizeZero;
  const char* perfect;
  bool perfectWithSize;
  const char* retry;
  const char* next;
  const char* failOpen;
  const char* failGetArea;
  const char* failDismiss;
  const char* failAdd;
};

/// One read of the encode FIFO for one medium, with the results of CStream::Read (the caller has zeroed the
/// outputs). `pos` and `started` are the reader's; `skip` (video only, else null) counts the start bytes still to
/// be dropped; `restOfBlock` turns the size into what is left of the first block bytes are taken from. A
/// delivered area is also stored in *lastArea.
[[nodiscard]] int32_t ReadEncodeFifo(CEncodeFIFO* fifo, const EncodeReadTexts& t, EncodeFifoPosition& pos,
                                     uint32_t& started, uint32_t* skip, uint32_t size, bool restOfBlock,
                                     CPluralArea** area, uint32_t* read, uint32_t* end, CPluralArea** lastArea);

}  // namespace qv::stream
