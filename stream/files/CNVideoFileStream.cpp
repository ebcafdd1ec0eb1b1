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

// Large enough that the seeks around each fill cost nothing against the scan, and a little more than the file's
// read-ahead block: a fill, never less than the block, goes straight from the file into the buffer.
constexpr uint32_t kSearchBufferSize = 256 * 1024 + 64;
// A run of units scanned ahead for their display order ends before a reference picture once it holds this many:
// a stream without GOP headers is not scanned to its end. A cut there is a GOP boundary of the open kind.
constexpr size_t kRunUnits = 300;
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
  m_udwSearchDataSize = 0;
  m_udwSearchIndex = 0;
  m_ubUnitCount = 0;
  m_StreamSize = 0;
  m_SearchPos = 0;
  m_wFrameRateCode = 0xFFFF;
  m_searchStarted = false;
  m_searchAtEnd = false;
  m_scanEnded = false;
  m_displayOrder.Reset();
  m_units.clear();
  m_held.reset();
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

  uint32_t noted[2];
  if (int32_t s = Tell(noted); s != 0) return s;
  uint32_t searchPos[2];
  SplitWords(m_SearchPos, searchPos);
  if (int32_t s = Seek(kStreamSeekBegin, searchPos); s != 0) return s;
  uint32_t got = 0, end = 0;
  int32_t read = ReadInto(m_pSearchData.get() + left, kSearchBufferSize - left, &got, &end);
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
  return 0;
}

int32_t CNVideoFileStream::ScanUnit(Unit* unit) {
  *unit = Unit{};
  uint32_t& phd1 = unit->phd1;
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
        m_scanEnded = true;
        break;
      }
    }
    const uint8_t* window = m_pSearchData.get() + m_udwSearchIndex;
    uint32_t code = (uint32_t{window[0]} << 24) | (uint32_t{window[1]} << 16) | (uint32_t{window[2]} << 8) |
                    window[3];
    if (code == kPictureStartCode) {
      if (hasPicture) break;
      hasPicture = true;
      unit->temporalReference = static_cast<int32_t>(window[4] * 4u + (window[5] >> 6));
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
  unit->frameRateCode = m_wFrameRateCode;
  unit->length = count;
  return 0;
}

int32_t CNVideoFileStream::ScanRun() {
  std::vector<Unit> run;
  for (;;) {
    Unit unit;
    if (m_held) {
      unit = *m_held;
      m_held.reset();
    } else {
      if (m_scanEnded) break;
      if (int32_t s = ScanUnit(&unit); s != 0) return s;
      if (unit.length == 0) break;  // nothing was left to scan
    }
    const uint32_t type = (unit.phd1 >> kPhd1PicTypeShift) & 7;
    if (run.size() >= kRunUnits && (type == 1 || type == 2)) {
      m_held = unit;  // the next run begins with it
      break;
    }
    run.push_back(unit);
    if (unit.phd1 & (kPhd1LastPicGOPflag | kPhd1LastPicflag)) break;
  }

  std::vector<uint16_t> references;
  for (const Unit& u : run)
    if (u.temporalReference >= 0) references.push_back(static_cast<uint16_t>(u.temporalReference));
  if (!m_placedAny && references.empty() && m_scanEnded && !m_held)
    return LogError(kErrVideoFileNoPicture, "No picture in the video stream! (CNVideoFileStream::SearchCode)\n");
  std::vector<uint8_t> distances;
  if (!m_displayOrder.Place(references, &distances))
    return LogError(kErrVideoFileTemporalReference, "Illegal Temporal Reference! (CNVideoFileStream::SearchCode)\n");
  size_t next = 0;
  for (Unit& u : run) {
    if (u.temporalReference >= 0) u.phd1 |= uint32_t{distances[next++]} << kPhd1TSdistanceShift;
    m_units.push_back(u);
  }
  if (!m_placedAny && !references.empty()) {
    m_placedAny = true;
    m_firstDelay = m_displayOrder.Delay();
  }
  return 0;
}

int32_t CNVideoFileStream::SearchCode(uint8_t header[32]) {
  if (int32_t s = StartSearch(); s != 0) return s;
  if (m_units.empty()) {
    // The first unit of a GOP: the GOP's units are scanned, and their pictures placed, before any is described.
    if (int32_t s = ScanRun(); s != 0) return s;
  }
  std::memset(header, 0, 32);
  if (m_units.empty()) return 0;  // nothing left: a length of 0
  const Unit unit = m_units.front();
  m_units.pop_front();
  PutWord(header, 0, m_ubUnitCount++);
  PutWord(header, 1, unit.phd1);
  PutWord(header, 2, uint32_t{unit.frameRateCode & 0x0Fu} << kPhd2FramerateShift);
  PutWord(header, 3, 0);
  PutWord(header, 4, unit.length);
  return 0;
}

int32_t CNVideoFileStream::FirstPresentationDelay(uint32_t* periods) {
  *periods = m_firstDelay;
  if (m_placedAny) return 0;
  if (!IsOpen()) {
    CPluralArea* none = nullptr;
    uint32_t read = 0, end = 0;
    return CNFileStream::Read(&none, 0, &read, &end);  // refused as a plain read is
  }
  if (int32_t s = StartSearch(); s != 0) return s;
  // Runs are scanned until one holds a picture; their units wait to be described.
  while (!m_placedAny && !m_scanEnded) {
    if (int32_t s = ScanRun(); s != 0) return s;
  }
  *periods = m_firstDelay;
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
  if (m_scanEnded && m_units.empty() && !m_held) {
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
