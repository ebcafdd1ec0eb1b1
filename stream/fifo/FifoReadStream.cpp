/*
 * Answers the six stream operations that a read-only FIFO stream cannot perform. Each override
 * passes its Op to Refuse, which finds the stream's row through m_kind and returns the open or the
 * closed code, so the overrides hold no codes themselves. The streams differ here only in their
 * table row and in their own IsOpen. A refusal changes nothing in the stream.
 */
#include "stream/fifo/FifoReadStream.h"

#include <cstddef>
#include <iterator>

#include "stream/fifo/FIFOStreamStatus.h"
#include "stream/log/LogError.h"

namespace qv::stream {

namespace {

/// One refused operation of one stream: its code while open, and its code and error text while not.
struct Refusal {
  int32_t openCode;
  int32_t closedCode;
  const char* closedText;
};

// Fixes the row length: a surplus entry fails to compile, but a missing one would be zero-filled
// and answer 0 while open, so every row needs all six.
constexpr int kOps = 6;

/// Rows in the order of FifoReadStream::Kind, columns in the order of FifoReadStream::Op.
constexpr Refusal kRefusals[][kOps] = {
    {
        {kErrAudioFIFOWrite, kErrAudioFIFOWriteNotInit, "Not Initialized m_pFIFO! (CAudioFIFOStream::Write)\n"},
        {kErrAudioFIFOSeek, kErrAudioFIFOSeekNotInit, "Not Initialized m_pFIFO! (CAudioFIFOStream::Seek)\n"},
        {kErrAudioFIFOTell, kErrAudioFIFOTellNotInit, "Not Initialized m_pFIFO! (CAudioFIFOStream::Tell)\n"},
        {kErrAudioFIFOSetEndOfFile, kErrAudioFIFOSetEndOfFileNotInit,
         "Not Initialized m_pFIFO! (CAudioFIFOStream::SetEndOfFile)\n"},
        {kErrAudioFIFOFlush, kErrAudioFIFOFlushNotInit, "Not Initialized m_pFIFO! (CAudioFIFOStream::Flush)\n"},
        {kErrAudioFIFOGetStreamSize, kErrAudioFIFOGetStreamSizeNotInit,
         "Not Initialized m_pFIFO! (CAudioFIFOStream::GetStreamSize)\n"},
    },
    {
        {kErrVideoFIFOWrite, kErrVideoFIFOWriteNotInit, "Not Initialized m_pFIFO! (CVideoFIFOStream::Write)\n"},
        {kErrVideoFIFOSeek, kErrVideoFIFOSeekNotInit, "Not Initialized m_pFIFO! (CVideoFIFOStream::Seek)\n"},
        {kErrVideoFIFOTell, kErrVideoFIFOTellNotInit, "Not Initialized m_pFIFO! (CVideoFIFOStream::Tell)\n"},
        {kErrVideoFIFOSetEndOfFile, kErrVideoFIFOSetEndOfFileNotInit,
         "Not Initialized m_pFIFO! (CVideoFIFOStream::SetEndOfFile)\n"},
        {kErrVideoFIFOFlush, kErrVideoFIFOFlushNotInit, "Not Initialized m_pFIFO! (CVideoFIFOStream::Flush)\n"},
        {kErrVideoFIFOGetStreamSize, kErrVideoFIFOGetStreamSizeNotInit,
         "Not Initialized m_pFIFO! (CVideoFIFOStream::GetStreamSize)\n"},
    },
    {
        // The raw audio stream answers with the audio codes.
        {kErrAudioFIFOWrite, kErrAudioFIFOWriteNotInit, "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Write)\n"},
        {kErrAudioFIFOSeek, kErrAudioFIFOSeekNotInit, "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Seek)\n"},
        {kErrAudioFIFOTell, kErrAudioFIFOTellNotInit, "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Tell)\n"},
        {kErrAudioFIFOSetEndOfFile, kErrAudioFIFOSetEndOfFileNotInit,
         "Not Initialized m_pFIFO! (CAudioRawFIFOStream::SetEndOfFile)\n"},
        {kErrAudioFIFOFlush, kErrAudioFIFOFlushNotInit, "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Flush)\n"},
        {kErrAudioFIFOGetStreamSize, kErrAudioFIFOGetStreamSizeNotInit,
         "Not Initialized m_pFIFO! (CAudioRawFIFOStream::GetStreamSize)\n"},
    },
};

}  // namespace

// For example, Tell on a video stream picks row 1, column 2: -31423 while open, -32437 with its
// text logged while not.
int32_t FifoReadStream::Refuse(Op op) const {
  // The checks sit in a member because Op is private. They compare counts only, so reordering Kind
  // or Op means moving the rows or columns with it.
  static_assert(std::size(kRefusals) == static_cast<size_t>(Kind::kAudioRaw) + 1);
  static_assert(kOps == static_cast<int>(Op::kGetStreamSize) + 1);
  const Refusal& r = kRefusals[static_cast<int>(m_kind)][static_cast<int>(op)];
  return IsOpen() ? r.openCode : LogError(r.closedCode, r.closedText);
}

// The area is neither used nor deleted, so it remains with the caller.
int32_t FifoReadStream::Write(CPluralArea*, uint16_t) { return Refuse(Op::kWrite); }

// The position output is not written, unlike Tell's.
int32_t FifoReadStream::Seek(uint32_t, uint32_t*) { return Refuse(Op::kSeek); }

// Both words are cleared before the refusal, so they read 0 whether the stream is open or not; pos
// must not be null.
int32_t FifoReadStream::Tell(uint32_t pos[2]) {
  pos[0] = pos[1] = 0;
  return Refuse(Op::kTell);
}

int32_t FifoReadStream::SetEndOfFile() { return Refuse(Op::kSetEndOfFile); }

int32_t FifoReadStream::Flush() { return Refuse(Op::kFlush); }

// As with Tell, size must point to two writable words even though the call is refused.
int32_t FifoReadStream::GetStreamSize(uint32_t size[2]) {
  size[0] = size[1] = 0;
  return Refuse(Op::kGetStreamSize);
}

}  // namespace qv::stream
