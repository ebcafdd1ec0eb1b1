/*
 * Turns blocks of the encode FIFO into an audio byte stream. Read hands the work to the shared
 * ReadEncodeFifo, which gets the position, the started flag and the last area by reference and so
 * carries them from call to call. Unread shortens that last area and moves the position back, so
 * the two must be paired: an area can be cut only until the next area replaces it.
 */
#include "stream/fifo/CAudioFIFOStream.h"

#include "stream/areas/CFIFOArea.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/EncodeFifoRead.h"
#include "stream/log/LogError.h"

using qv::stream::EncodeReadTexts;
using qv::stream::LogError;
using qv::stream::ReadEncodeFifo;

namespace {

// The entries are matched by place, not by name, so their order must follow the members of
// EncodeReadTexts.
const EncodeReadTexts kAudioTexts = {
    EFIFO_AUDIO,
    kErrAudioFIFOAreaAlloc,
    "Audio Not turn on yet %08x\n",
    "Audio turn end %08x\n",
    "AudioFIFO Stream is End!(case:1) \n",
    "AudioFIFO Stream is End!(case:2) \n",
    "AudioFIFO Stream is End!(case:3+) \n",
    "Audio data Read %d %08x [%d]\n",
    "Audio Size 0 Dismiss %08x\n",
    "Perfect Audio data Read %d \n",
    false,
    "Audio data Read retry %d\n",
    "Next Audio data Read %08x %d\n",
    "Failed to CFIFOArea::Open! (CAudioFIFOStream::Read)\n",
    "Failed to GetAudioArea! (CAudioFIFOStream::Read)\n",
    "Failed to Dismiss Audio! (CAudioFIFOStream::Read)\n",
    "Failed to Add! (CAudioFIFOStream::Read)\n",
};

}  // namespace

// The read position is not touched here; Close is what resets it.
int32_t CAudioFIFOStream::Open(CEncodeFIFO* fifo) {
  m_pFIFO = fifo;
  m_udwAudioStarted = 0;
  m_pLastArea = nullptr;
  return 0;
}

int32_t CAudioFIFOStream::Close() {
  m_pFIFO = nullptr;
  m_position = {};
  m_pLastArea = nullptr;
  return 0;
}

int32_t CAudioFIFOStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  ZeroOutputs(area, read, end);
  if (!m_pFIFO) return LogError(kErrAudioFIFOReadNotInit, "Not Initialized m_pFIFO! (CAudioFIFOStream::Read)\n");
  return ReadEncodeFifo(m_pFIFO, kAudioTexts, m_position, m_udwAudioStarted, nullptr, size, false, area, read, end,
                        &m_pLastArea);
}

// Finds the piece in which byte `keep` falls, drops it and the later ones, and puts its front part
// back. With pieces of 100, 200 and 50 bytes and keep 150, the first stays, two are deleted and 50
// bytes of the second are added again.
int32_t CAudioFIFOStream::Unread(CPluralArea* area, uint32_t keep) {
  if (!m_pFIFO) return LogError(kErrAudioFIFOUnreadNotInit, "Not Initialized m_pFIFO! (CAudioFIFOStream::Unread)\n");
  if (!area || area != m_pLastArea)
    return LogError(kErrAudioFIFOUnreadArea, "Illegal unread area (CAudioFIFOStream::Unread)\n");
  auto* fa = static_cast<CFIFOArea*>(area);
  uint32_t count = 0;
  if (int32_t s = fa->Register(&count); s != 0)
    return LogError(s, "Failed to Register! (CAudioFIFOStream::Unread)\n");
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    CEncodeBlock* block = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = fa->Index(i, &block, &data, &size); s != 0)
      return LogError(s, "Failed to Index! (CAudioFIFOStream::Unread)\n");
    if (sum + size <= keep) {
      sum += size;
      continue;
    }
    for (uint32_t j = count; j > i; --j) {
      if (int32_t s = fa->Del(); s != 0) return s;
    }
    // Zero when the cut falls exactly between two pieces; the piece is then dropped whole and read
    // again from its start.
    const uint32_t r = keep - sum;
    if (r > 0) {
      if (int32_t s = fa->Add(block, data, r, EFIFO_AUDIO); s != 0)
        return LogError(s, "Failed to Add! (CAudioFIFOStream::UnRead)\n");
    }
    uint32_t blockSize = 0, blockEnd = 0;
    uint8_t* blockData = nullptr;
    if (int32_t s = block->GetAudioArea(&blockSize, &blockData, &blockEnd); s != 0)
      return LogError(s, "Failed to GetAudioArea! (CAudioFIFOStream::UnRead)\n");
    // The sequence number goes with the block so that a later search can tell whether the block
    // has been reused meanwhile.
    m_position = {block, static_cast<uint32_t>(data - blockData) + r, block->Control()->udwSequence};
    return 0;
  }
  // No piece crossed the limit: keeping exactly the whole area is fine, keeping more than it holds
  // is an error.
  if (keep == sum) return 0;
  return LogError(kErrAudioFIFOUnreadSize, "Size Error! (CAudioFIFOStream::Unread)\n");
}
