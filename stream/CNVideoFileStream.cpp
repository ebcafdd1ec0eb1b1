#include "stream/CNVideoFileStream.h"

#include <cstring>
#include <memory>

#include "stream/CAllocArea.h"
#include "stream/LogError.h"

using qv::stream::JoinWords;
using qv::stream::LogError;
using qv::stream::SplitWords;

namespace {

constexpr uint32_t kSearchBlockSize = 2048;
constexpr uint32_t kPictureStartCode = 0x00000100;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kGroupStartCode = 0x000001B8;
constexpr uint32_t kSequenceEndCode = 0x000001B7;

void PutWord(uint8_t header[32], int word, uint32_t value) {
  for (int i = 0; i < 4; ++i) header[word * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

CNVideoFileStream::CNVideoFileStream() = default;

CNVideoFileStream::~CNVideoFileStream() { Close(); }

void CNVideoFileStream::ResetSearch() {
  delete m_pSearchArea;
  m_pSearchArea = nullptr;
  m_pSearchData = nullptr;
  m_udwSearchDataSize = 0;
  m_ubUnitCount = 0;
  m_udwSearchIndex = 0;
  m_StreamSize = 0;
  m_SearchPos = 0;
  std::memset(m_ubWindow, 0, sizeof m_ubWindow);
  m_wFrameRateCode = 0xFFFF;
  m_windowFill = 0;
  m_lastBlockEnd = 0;
  m_searchStarted = false;
  m_searchEnded = false;
}

int32_t CNVideoFileStream::Open(const char* name, const uint32_t partSize[2], uint32_t openMode,
                                uint32_t attribute) {
  if (int32_t s = CNFileStream::Open(name, partSize, openMode, attribute); s != 0) return s;
  ResetSearch();
  m_SearchPos = LogicalPosition();
  return 0;
}

int32_t CNVideoFileStream::Close() {
  ResetSearch();
  return CNFileStream::Close();
}

bool CNVideoFileStream::NextByte(uint8_t* byte, uint32_t* end, int32_t* status) {
  *status = 0;
  if (m_udwSearchIndex >= m_udwSearchDataSize) {
    delete m_pSearchArea;
    m_pSearchArea = nullptr;
    m_pSearchData = nullptr;
    m_udwSearchDataSize = 0;
    m_udwSearchIndex = 0;
    CPluralArea* area = nullptr;
    uint32_t got = 0;
    if (int32_t s = CNFileStream::Read(&area, kSearchBlockSize, &got, end); s != 0) {
      *status = s;
      return false;
    }
    m_lastBlockEnd = *end;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = area->Index(0, &data, &size); s != 0) {
      delete area;
      *status = s;
      return false;
    }
    if (got == 0) {
      // A file gives no bytes only at its end.
      delete area;
      return false;
    }
    m_pSearchArea = area;
    m_pSearchData = data;
    m_udwSearchDataSize = got;
  }
  *byte = m_pSearchData[m_udwSearchIndex++];
  return true;
}

int32_t CNVideoFileStream::SearchCode(uint8_t header[32], uint32_t* end) {
  int32_t status = 0;
  if (!m_searchStarted) {
    m_searchStarted = true;
    uint32_t size[2];
    if (int32_t s = GetStreamSize(size); s != 0) return s;
    m_StreamSize = JoinWords(size);
    m_windowFill = 0;
    uint8_t b = 0;
    while (m_windowFill < sizeof m_ubWindow && NextByte(&b, end, &status)) m_ubWindow[m_windowFill++] = b;
    if (status != 0) return status;
  }

  uint32_t phd1 = 0;
  bool hasPicture = false;  // a picture of unrecognised type still ends the unit at the next picture
  uint32_t count = 0;
  for (;;) {
    if (m_windowFill < sizeof m_ubWindow) {
      // The file has ended: what is left in the window belongs to this unit.
      g_LogObject.PrintTrace(" File-End ! (CNFileStream::SearchCode)\n");
      count += m_windowFill;
      m_windowFill = 0;
      phd1 |= kPhd1LastPicflag | kPhd1SequenceEnd;
      m_searchEnded = true;
      break;
    }
    uint32_t code = (uint32_t{m_ubWindow[0]} << 24) | (uint32_t{m_ubWindow[1]} << 16) |
                    (uint32_t{m_ubWindow[2]} << 8) | m_ubWindow[3];
    if (code == kPictureStartCode) {
      if (hasPicture) break;
      hasPicture = true;
      uint32_t type = (m_ubWindow[5] >> 3) & 7;
      if (type == 1) {
        uint32_t temporalReference = m_ubWindow[4] * 4u + (m_ubWindow[5] >> 6);
        if (temporalReference > 2)
          return LogError(kErrVideoFileTemporalReference,
                          "Illegal Temporal Reference! (CNVideoFileStream::SearchCode)\n");
        static constexpr uint32_t kDistance[3] = {0, 2, 3};
        phd1 |= (1u << kPhd1PicTypeShift) | (kDistance[temporalReference] << kPhd1TSdistanceShift);
      } else if (type == 2 || type == 3) {
        // Only an I picture may follow a group-of-pictures header.
        if (phd1 & kPhd1GOPflag)
          return LogError(type == 2 ? kErrVideoFileIllegalP : kErrVideoFileIllegalB,
                          "Illegal MPEG2Video Data! (CNVideoFileStream::SearchCode)\n");
        phd1 |= type << kPhd1PicTypeShift;
      } else {
        g_LogObject.PrintWarning("! Warning : ");
        g_LogObject.PrintWarning("=== Found Illegal Picture-Type! (CNFileStream::SearchCode)\n");
      }
    } else if (code == kSequenceHeaderCode) {
      if ((phd1 & kPhd1SeqHeadflag) || hasPicture) {
        phd1 |= kPhd1LastPicGOPflag;
        break;
      }
      phd1 |= kPhd1SeqHeadflag;
      m_wFrameRateCode = m_ubWindow[7] & 0x0F;
    } else if (code == kGroupStartCode) {
      if ((phd1 & kPhd1GOPflag) || hasPicture) {
        phd1 |= kPhd1LastPicGOPflag;
        break;
      }
      phd1 |= kPhd1GOPflag;
    } else if (code == kSequenceEndCode) {
      // Its four bytes are counted as the window moves over them, like every other byte.
      phd1 |= kPhd1SequenceEnd;
    }
    std::memmove(m_ubWindow, m_ubWindow + 1, sizeof m_ubWindow - 1);
    --m_windowFill;
    ++count;
    uint8_t b = 0;
    if (NextByte(&b, end, &status)) m_ubWindow[m_windowFill++] = b;
    if (status != 0) return status;
  }
  std::memset(header, 0, 32);
  PutWord(header, 0, m_ubUnitCount++);
  PutWord(header, 1, phd1);
  PutWord(header, 2, uint32_t{m_wFrameRateCode & 0x0Fu} << kPhd2FramerateShift);
  PutWord(header, 3, 0);
  PutWord(header, 4, count);
  return 0;
}

int32_t CNVideoFileStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  if (size != kVideoUnitRequest) {
    int32_t s = CNFileStream::Read(area, size, read, end);
    if (s == 0 && *end) g_LogObject.PrintTrace("Read Video-Data-End \n");
    return s;
  }
  *area = nullptr;
  *read = 0;
  *end = 0;
  if (!IsOpen()) return CNFileStream::Read(area, size, read, end);  // refused as a plain read is
  if (m_searchEnded) {
    *end = 1;
    return 0;
  }
  auto header = std::make_unique<CAllocArea>();
  if (header->Open(32) != 0)
    return LogError(kErrVideoFileSearchAlloc, "Cannot Allocate Memory! (CNVideoFileStream::SearchCode)\n");
  uint8_t* data = nullptr;
  uint32_t n = 0;
  if (int32_t s = header->Index(0, &data, &n); s != 0) return s;

  uint32_t noted[2];
  if (int32_t s = Tell(noted); s != 0) return s;
  uint32_t searchPos[2];
  SplitWords(m_SearchPos, searchPos);
  if (int32_t s = Seek(kStreamSeekBegin, searchPos); s != 0) return s;
  uint32_t blockEnd = m_lastBlockEnd;
  int32_t found = SearchCode(data, &blockEnd);
  int32_t told = found == 0 ? Tell(searchPos) : 0;
  // The plain read position is put back whatever the search gave.
  int32_t back = Seek(kStreamSeekBegin, noted);
  if (found != 0) return found;
  if (told != 0) return told;
  if (back != 0) return back;
  m_SearchPos = JoinWords(searchPos);

  uint32_t length = static_cast<uint32_t>(data[16]) | (uint32_t{data[17]} << 8) | (uint32_t{data[18]} << 16) |
                    (uint32_t{data[19]} << 24);
  *end = blockEnd;
  if (length == 0) return 0;  // an empty file has no unit to describe
  *area = header.release();
  *read = 32;
  return 0;
}
