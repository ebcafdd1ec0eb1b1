/*
 * Serves encoded video and single picture headers from one encode FIFO. Read picks the medium from
 * the request size and hands the matching texts, position and started flag to ReadEncodeFifo,
 * which gathers the data and updates that state in place. Until Open supplies a FIFO, Read and
 * Unread fail with codes of their own; Close puts the positions and the start skip back to their
 * initial values.
 */
#include "stream/fifo/CVideoFIFOStream.h"

#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/EncodeFifoRead.h"
#include "stream/fifo/SqvDMAInfo.h"
#include "stream/log/LogError.h"

using qv::stream::EncodeReadTexts;
using qv::stream::LogError;
using qv::stream::ReadEncodeFifo;

namespace {

// Initialised by position, so the order must follow EncodeReadTexts; the nullptr is endNoNext,
// which leaves an end without a following block untraced.
const EncodeReadTexts kVideoTexts = {
    EFIFO_VIDEO,
    kErrVideoFIFOAreaAlloc,
    "Video Not turn on yet %08x\n",
    "Video turn end %08x\n",
    nullptr,
    "Video-Stream End \n",
    "Video-Stream End \n",
    "Video data Read %d %08x [%d]\n",
    "Video Size 0 Dismiss %08x\n",
    "Perfect Video data Read %d, Request Size  %d \n",
    true,
    "Video data Read retry %d\n",
    "Next Video data Read %08x %d\n",
    "Failed to CFIFOArea::Open! (CVideoFIFOStream::Read)\n",
    "Failed to GetArea! (CVideoFIFOStream::MakeArea)\n",
    "Failed to Dismiss Video! (CVideoFIFOStream::Read)\n",
    "Failed to Add! (CVideoFIFOStream::MakeArea)\n",
};

const EncodeReadTexts kPictureTexts = {
    EFIFO_PICTURE,
    kErrPictureFIFOAreaAlloc,
    "Picture Not turn on yet %08x\n",
    "Picture turn end %08x\n",
    nullptr,
    "Picture-Stream End \n",
    "Picture-Stream End \n",
    "Picture data Read %d %08x [%d]\n",
    "Picture Size 0 Dismiss %08x\n",
    "Perfect Picture data Read %d, Request Size  %d \n",
    true,
    "Picture data Read retry %d\n",
    "Next Picture data Read %08x %d\n",
    "Failed to CFIFOArea::Open! (CVideoFIFOStream::Read)\n",
    "Failed to GetArea! (CVideoFIFOStream::MakeArea)\n",
    "Failed to Dismiss Picture! (CVideoFIFOStream::Read)\n",
    "Failed to Add! (CVideoFIFOStream::MakeArea)\n",
};

}  // namespace

// The positions are not reset here, so Close must come before opening on a different FIFO.
int32_t CVideoFIFOStream::Open(CEncodeFIFO* fifo) {
  m_pFIFO = fifo;
  m_udwVideoStarted = 0;
  m_udwPictureStarted = 0;
  return 0;
}

int32_t CVideoFIFOStream::Close() {
  m_pFIFO = nullptr;
  m_video = {};
  m_picture = {};
  m_udwSkipPending = kVideoStartSkip;
  return 0;
}

int32_t CVideoFIFOStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  ZeroOutputs(area, read, end);
  if (!m_pFIFO) return LogError(kErrVideoFIFOReadNotInit, "Not Initialized m_pFIFO! (CVideoFIFOStream::Read)\n");
  CPluralArea* last = nullptr;
  // The header constant is negative as int32_t, and ReadEncodeFifo reads nothing for such sizes,
  // so 32 is passed instead.
  if (size == kVideoReadPictureHeader) {
    return ReadEncodeFifo(m_pFIFO, kPictureTexts, m_picture, m_udwPictureStarted, nullptr,
                          SqvDMAInfo::kPictureHeaderSize, false, area, read, end, &last);
  }
  // The skip is used up across blocks: if the first two hold 100 and 200 video bytes, the first is
  // dismissed whole and delivery starts at offset 156 of the second.
  return ReadEncodeFifo(m_pFIFO, kVideoTexts, m_video, m_udwVideoStarted, &m_udwSkipPending, size,
                        size == kVideoReadRestOfBlock, area, read, end, &last);
}

// The area is left untouched and stays the caller's.
int32_t CVideoFIFOStream::Unread(CPluralArea*, uint32_t) {
  if (!m_pFIFO) return LogError(kErrVideoFIFOUnreadNotInit, "Not Initialized m_pFIFO! (CVideoFIFOStream::Unread)\n");
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning("Cannot use this Method! (CVideoFIFOStream::Unread)\n");
  return kErrVideoFIFOUnread;
}
