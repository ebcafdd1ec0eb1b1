#include "stream/files/CNVideoFileStream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "stream/areas/CAllocArea.h"
#include "stream/log/LogError.h"

using qv::stream::JoinWords;
using qv::stream::LogError;
using qv::stream::SplitWords;

namespace {

// Large enough that the seeks around each fill cost nothing against the scan; a GOP read ahead may need more.
constexpr uint32_t kSearchBufferSize = 256 * 1024;
// A run of pictures read ahead for their display order ends before a reference picture once it is this long:
// a stream without GOP headers is not read ahead to its end. A cut there is a GOP boundary of the open kind.
constexpr uint32_t kRunPictures = 300;
constexpr uint32_t kRunBytes = 8u << 20;
// Beyond this the run is placed as far as it was read (only a file with pictures of tens of MiB gets here).
constexpr uint32_t kMaxSearchBuffer = 64u << 20;
constexpr uint32_t kWindowSize = 8;
constexpr uint32_t kPictureStartCode = 0x00000100;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kGroupStartCode = 0x000001B8;
constexpr uint32_t kSequenceEndCode = 0x000001B7;

void PutWord(uint8_t header[32], int word, uint32_t value) {
  for (int i = 0; i < 4; ++i) header[word * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
}

/// The first 00 00 01 that lies whole in [from, limit), or null. Only a zero byte can begin one, and most bytes
/// of coded video are not zero: blocks without one are passed over whole.
const uint8_t* FindStartCodePrefix(const uint8_t* from, const uint8_t* limit) {
  if (limit - from < 3) return nullptr;
  const uint8_t* last = limit - 2;  // a prefix must begin before this
  const uint8_t* p = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (last - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
    // Two zeros in a row begin a prefix; the block's last byte pairs with one not loaded here.
    mask &= (mask >> 1) | 0x8000u;
    while (mask) {
      const uint8_t* q = p + __builtin_ctz(mask);
      if (q[1] == 0 && q[2] == 1) return q;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p < last; ++p) {
    if (p[0] == 0 && p[1] == 0 && p[2] == 1) return p;
  }
  return nullptr;
}

}  // namespace

CNVideoFileStream::CNVideoFileStream() = default;

CNVideoFileStream::~CNVideoFileStream() { Close(); }

void CNVideoFileStream::ResetSearch() {
  m_pSearchData.reset();
  m_udwSearchCapacity = 0;
  m_udwSearchDataSize = 0;
  m_udwSearchIndex = 0;
  m_ubUnitCount = 0;
  m_StreamSize = 0;
  m_SearchPos = 0;
  m_wFrameRateCode = 0xFFFF;
  m_searchStarted = false;
  m_searchAtEnd = false;
  m_searchEnded = false;
  m_displayOrder.Reset();
  m_distances.clear();
  m_runReferences.clear();
  m_firstDelay = 1;
  m_placedAny = false;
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

int32_t CNVideoFileStream::FillSearch() {
  const uint32_t left = m_udwSearchDataSize - m_udwSearchIndex;
  if (left > 0 && m_udwSearchIndex > 0) std::memmove(m_pSearchData.get(), m_pSearchData.get() + m_udwSearchIndex, left);
  m_udwSearchIndex = 0;
  m_udwSearchDataSize = left;
  if (m_searchAtEnd) return 0;
  if (left == m_udwSearchCapacity && m_udwSearchCapacity < kMaxSearchBuffer) {
    const uint32_t capacity = std::min(2 * m_udwSearchCapacity, kMaxSearchBuffer);
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) return LogError(kErrVideoFileSearchAlloc, "Cannot Allocate Memory! (CNVideoFileStream::SearchCode)\n");
    std::memcpy(grown.get(), m_pSearchData.get(), left);
    m_pSearchData = std::move(grown);
    m_udwSearchCapacity = capacity;
  }
  if (left == m_udwSearchCapacity) return 0;

  uint32_t noted[2];
  if (int32_t s = Tell(noted); s != 0) return s;
  uint32_t searchPos[2];
  SplitWords(m_SearchPos, searchPos);
  if (int32_t s = Seek(kStreamSeekBegin, searchPos); s != 0) return s;
  uint32_t got = 0, end = 0;
  int32_t read = ReadInto(m_pSearchData.get() + left, m_udwSearchCapacity - left, &got, &end);
  // The plain read position is put back whatever the read gave.
  int32_t back = Seek(kStreamSeekBegin, noted);
  if (read != 0) return read;
  if (back != 0) return back;
  m_SearchPos += got;
  m_udwSearchDataSize += got;
  if (end || got == 0) m_searchAtEnd = true;
  return 0;
}

int32_t CNVideoFileStream::StartSearch() {
  if (m_searchStarted) return 0;
  m_searchStarted = true;
  uint32_t size[2];
  if (int32_t s = GetStreamSize(size); s != 0) return s;
  m_StreamSize = JoinWords(size);
  m_pSearchData.reset(new (std::nothrow) uint8_t[kSearchBufferSize]);
  if (!m_pSearchData)
    return LogError(kErrVideoFileSearchAlloc, "Cannot Allocate Memory! (CNVideoFileStream::SearchCode)\n");
  m_udwSearchCapacity = kSearchBufferSize;
  return 0;
}

int32_t CNVideoFileStream::PlaceRun(uint32_t at) {
  m_runReferences.clear();
  uint32_t scan = at;  // from the search index: where the next start code prefix is looked for
  for (;;) {
    const uint8_t* base = m_pSearchData.get() + m_udwSearchIndex;
    const uint32_t avail = m_udwSearchDataSize - m_udwSearchIndex;
    const uint8_t* p = FindStartCodePrefix(base + scan, base + avail);
    const uint32_t off = p ? static_cast<uint32_t>(p - base) : 0;
    // A start code counts once its window is whole, as the search itself takes it.
    if (!p || off + kWindowSize > avail) {
      if (m_searchAtEnd) break;
      if (!p) scan = std::max(scan, avail >= 2 ? avail - 2 : 0);
      else scan = off;
      const uint32_t before = m_udwSearchDataSize - m_udwSearchIndex;
      if (int32_t s = FillSearch(); s != 0) return s;
      if (m_udwSearchDataSize - m_udwSearchIndex == before && !m_searchAtEnd) break;  // as long as it may get
      continue;
    }
    const uint8_t code = p[3];
    if (code == 0x00) {
      const uint32_t type = (p[5] >> 3) & 7;
      const bool reference = type == 1 || type == 2;
      if (!m_runReferences.empty() && reference &&
          (m_runReferences.size() >= kRunPictures || off - at >= kRunBytes))
        break;
      m_runReferences.push_back(static_cast<uint16_t>(p[4] * 4u + (p[5] >> 6)));
    } else if (!m_runReferences.empty() &&
               (code == (kSequenceHeaderCode & 0xFF) || code == (kGroupStartCode & 0xFF) ||
                code == (kSequenceEndCode & 0xFF))) {
      break;
    }
    scan = off + 1;
  }
  std::vector<uint8_t> distances;
  if (!m_displayOrder.Place(m_runReferences, &distances))
    return LogError(kErrVideoFileTemporalReference, "Illegal Temporal Reference! (CNVideoFileStream::SearchCode)\n");
  m_distances.insert(m_distances.end(), distances.begin(), distances.end());
  if (!m_placedAny) {
    m_placedAny = true;
    m_firstDelay = m_displayOrder.Delay();
  }
  return 0;
}

int32_t CNVideoFileStream::FirstPresentationDelay(uint32_t* periods) {
  *periods = m_firstDelay;
  if (m_placedAny || m_searchEnded) return 0;
  if (!IsOpen()) {
    CPluralArea* none = nullptr;
    uint32_t read = 0, end = 0;
    return CNFileStream::Read(&none, 0, &read, &end);  // refused as a plain read is
  }
  if (int32_t s = StartSearch(); s != 0) return s;
  // The first picture start code from the search index on; the index itself stays where it is.
  uint32_t scan = 0;
  for (;;) {
    const uint8_t* base = m_pSearchData.get() + m_udwSearchIndex;
    const uint32_t avail = m_udwSearchDataSize - m_udwSearchIndex;
    const uint8_t* p = FindStartCodePrefix(base + scan, base + avail);
    const uint32_t off = p ? static_cast<uint32_t>(p - base) : 0;
    if (!p || off + kWindowSize > avail) {
      if (m_searchAtEnd) return 0;  // no picture: the delay stays 1
      if (!p) scan = std::max(scan, avail >= 2 ? avail - 2 : 0);
      else scan = off;
      if (int32_t s = FillSearch(); s != 0) return s;
      continue;
    }
    if (p[3] == 0x00) {
      if (int32_t s = PlaceRun(off); s != 0) return s;
      *periods = m_firstDelay;
      return 0;
    }
    scan = off + 1;
  }
}

int32_t CNVideoFileStream::SearchCode(uint8_t header[32]) {
  if (int32_t s = StartSearch(); s != 0) return s;

  uint32_t phd1 = 0;
  bool hasPicture = false;  // a picture of unrecognised type still ends the unit at the next picture
  uint32_t count = 0;
  for (;;) {
    if (m_udwSearchDataSize - m_udwSearchIndex < kWindowSize) {
      if (int32_t s = FillSearch(); s != 0) return s;
      if (m_udwSearchDataSize - m_udwSearchIndex < kWindowSize) {
        // The file has ended: what is left in the window belongs to this unit.
        g_LogObject.PrintTrace(" File-End ! (CNFileStream::SearchCode)\n");
        count += m_udwSearchDataSize - m_udwSearchIndex;
        m_udwSearchIndex = m_udwSearchDataSize;
        phd1 |= kPhd1LastPicflag | kPhd1SequenceEnd;
        m_searchEnded = true;
        break;
      }
    }
    const uint8_t* window = m_pSearchData.get() + m_udwSearchIndex;
    uint32_t code = (uint32_t{window[0]} << 24) | (uint32_t{window[1]} << 16) | (uint32_t{window[2]} << 8) |
                    window[3];
    if (code == kPictureStartCode) {
      if (hasPicture) break;
      hasPicture = true;
      if (m_distances.empty()) {
        // The first picture of a GOP: its pictures are placed before any of them is described.
        if (int32_t s = PlaceRun(0); s != 0) return s;
        window = m_pSearchData.get() + m_udwSearchIndex;  // the buffer may have moved
      }
      phd1 |= uint32_t{m_distances.front()} << kPhd1TSdistanceShift;
      m_distances.pop_front();
      uint32_t type = (window[5] >> 3) & 7;
      if (type == 1) {
        phd1 |= 1u << kPhd1PicTypeShift;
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
      m_wFrameRateCode = window[7] & 0x0F;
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
    // On to the next start code prefix: no byte before it can begin a code. Bytes whose prefix may run past the
    // buffer stay unscanned until the next fill.
    const uint8_t* limit = m_pSearchData.get() + m_udwSearchDataSize;
    const uint8_t* next = FindStartCodePrefix(window + 1, limit);
    uint32_t to = 0;
    if (next) {
      to = static_cast<uint32_t>(next - m_pSearchData.get());
    } else {
      to = m_udwSearchDataSize >= 2 ? m_udwSearchDataSize - 2 : 0;
      if (to <= m_udwSearchIndex) to = m_udwSearchIndex + 1;
    }
    count += to - m_udwSearchIndex;
    m_udwSearchIndex = to;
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
  if (int32_t s = SearchCode(data); s != 0) return s;

  uint32_t length = static_cast<uint32_t>(data[16]) | (uint32_t{data[17]} << 8) | (uint32_t{data[18]} << 16) |
                    (uint32_t{data[19]} << 24);
  if (length == 0) {
    *end = 1;  // an empty file has no unit to describe
    return 0;
  }
  *area = header.release();
  *read = 32;
  return 0;
}
