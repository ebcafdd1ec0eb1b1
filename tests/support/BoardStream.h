#pragma once
// The board's form of an MPEG-2 video elementary stream, for tests of the readers above it: an encoder's .m2v is
// cut into pictures and given the 32-byte picture headers and trailing stuffing the firmware writes, then served
// the way the video FIFO stream serves it (whole chunks or nothing, headers through the -32 read).

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "stream/areas/CPluralArea.h"
#include "stream/es/CMPEG2VideoES.h"
#include "stream/fifo/CVideoFIFOStream.h"
#include "tests/support/AreaTestSupport.h"

namespace qv::test {

/// Pieces pointing into memory the test keeps.
class SpanArea : public CPluralArea {
 public:
  void Add(const uint8_t* data, uint32_t size) { m_pieces.push_back({const_cast<uint8_t*>(data), size}); }
  int32_t Register(uint32_t* count) override { *count = static_cast<uint32_t>(m_pieces.size()); return 0; }
  int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override {
    if (i >= m_pieces.size()) return -1;
    *data = m_pieces[i].first;
    *size = m_pieces[i].second;
    return 0;
  }

 private:
  std::vector<std::pair<uint8_t*, uint32_t>> m_pieces;
};

struct Picture {
  uint32_t begin = 0, size = 0, type = 0, temporalRef = 0;
  bool gop = false;
};

/// The board's form of one elementary stream: the video bytes (lead-in first) and the picture headers with the
/// video offset at which each becomes available.
struct BoardStream {
  std::vector<uint8_t> video;  // kVideoStartSkip bytes of lead-in, then the elementary stream
  std::vector<std::array<uint32_t, 8>> headers;
  std::vector<uint32_t> headerAt;  // video bytes (after the lead-in) that precede the header's section
  std::vector<Picture> pictures;
  uint32_t esSize = 0;
};

inline std::vector<Picture> SplitPictures(const std::vector<uint8_t>& es) {
  std::vector<Picture> pics;
  uint32_t auStart = 0;
  bool pendingGop = false;
  bool haveStart = false;
  // Start codes are 4 bytes; the sequence end code is the stream's last 4 bytes and must be seen too.
  for (uint32_t i = 0; i + 3 < es.size(); ++i) {
    if (es[i] || es[i + 1] || es[i + 2] != 1) continue;
    const uint8_t code = es[i + 3];
    if (code == 0xB3 || code == 0xB8) {
      if (!haveStart) { auStart = i; haveStart = true; }
      if (code == 0xB8) pendingGop = true;
    } else if (code == 0x00 && i + 5 < es.size()) {
      if (!haveStart) auStart = i;
      if (!pics.empty()) pics.back().size = auStart - pics.back().begin;
      Picture p;
      p.begin = auStart;
      p.temporalRef = (uint32_t{es[i + 4]} << 2) | (es[i + 5] >> 6);
      p.type = (es[i + 5] >> 3) & 0x07;
      p.gop = pendingGop;
      pics.push_back(p);
      pendingGop = false;
      haveStart = false;
    } else if (code == 0xB7 && !pics.empty()) {
      pics.back().size = i - pics.back().begin;
    }
  }
  return pics;
}

inline constexpr std::array<uint8_t, 4> kSequenceEnd = {0x00, 0x00, 0x01, 0xB7};

/// The board ends every stream with the sequence end code (the data of its end header); ffmpeg's raw output may
/// lack it.
inline std::vector<uint8_t> WithSequenceEnd(std::vector<uint8_t> es) {
  if (es.size() < 4 || !std::equal(kSequenceEnd.begin(), kSequenceEnd.end(), es.end() - 4))
    es.insert(es.end(), kSequenceEnd.begin(), kSequenceEnd.end());
  return es;
}

/// Trailing stuffing of picture k: a varying tail, 0 for some pictures.
inline uint32_t Tail(uint32_t k, uint32_t size) { return std::min<uint32_t>((k * 397) % 1500, size / 2); }

inline BoardStream MakeBoardStream(const std::vector<uint8_t>& es, uint32_t rateCode) {
  BoardStream b;
  b.esSize = static_cast<uint32_t>(es.size());
  b.pictures = SplitPictures(es);
  b.video.assign(kVideoStartSkip, 0x5A);
  b.video.insert(b.video.end(), es.begin(), es.end());
  const uint32_t n = static_cast<uint32_t>(b.pictures.size());
  uint32_t decodeInGop = 0;
  uint32_t prevTail = 0;
  for (uint32_t k = 0; k <= n; ++k) {
    std::array<uint32_t, 8> h{};
    h[0] = k & 0xFF;
    h[2] = rateCode << 16;
    if (k < n) {
      const Picture& p = b.pictures[k];
      if (p.gop) decodeInGop = 0;
      const uint32_t tail = Tail(k, p.size);
      const bool lastOfGop = k + 1 == n || b.pictures[k + 1].gop;
      const uint32_t distance = p.temporalRef + 1 - decodeInGop;
      h[1] = (p.gop ? 0x02u : 0) | (k + 1 == n ? 0x10u : 0) | (lastOfGop ? 0x20u : 0) | (p.type << 16) |
             ((distance & 3) << 19);
      h[3] = k == 0 ? 0 : prevTail;
      h[4] = h[3] + p.size - tail;
      b.headerAt.push_back(p.begin - h[3]);
      prevTail = tail;
      ++decodeInGop;
    } else {
      h[1] = 0x40;  // the end header: its data is the sequence end code
      h[3] = prevTail;
      h[4] = prevTail + 4;
      b.headerAt.push_back(b.esSize - 4 - prevTail);
    }
    b.headers.push_back(h);
  }
  return b;
}

/// Serves a BoardStream as the video FIFO stream does, with data released block by block.
class BoardVideoInput : public RefusingStream {
 public:
  BoardVideoInput(const BoardStream& b, std::vector<uint32_t> blocks) : m_b(b), m_blocks(std::move(blocks)) {}

  /// Releases the next block; false when all data has been released (the stream then ends).
  bool Feed() {
    if (m_fed >= m_b.video.size()) { m_ended = true; return false; }
    const uint32_t size = m_blocks.empty() ? UINT32_MAX : m_blocks[m_blockIndex++ % m_blocks.size()];
    m_fed = static_cast<uint32_t>(std::min<uint64_t>(m_b.video.size(), uint64_t{m_fed} + size));
    m_cuts.push_back(m_fed);
    return true;
  }

  int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override {
    *area = nullptr;
    *read = 0;
    *end = 0;
    const uint32_t esFed = m_fed > kVideoStartSkip ? m_fed - kVideoStartSkip : 0;
    if (size == kVideoReadPictureHeader) {
      const bool available = m_header < m_b.headers.size() && m_b.headerAt[m_header] < esFed;
      if (!available) { *end = m_ended ? 1 : 0; return 0; }
      auto* a = new SpanArea;
      const auto* bytes = reinterpret_cast<const uint8_t*>(m_b.headers[m_header].data());
      a->Add(bytes, 13);  // split, as a header straddling two blocks is
      a->Add(bytes + 13, 19);
      ++m_header;
      *area = a;
      *read = 32;
      return 0;
    }
    const uint32_t have = esFed - m_pos;
    if (have < size && !m_ended) return 0;
    const uint32_t take = std::min(have, size);
    if (take == 0) { *end = 1; return 0; }
    auto* a = new SpanArea;
    uint32_t from = kVideoStartSkip + m_pos;
    const uint32_t to = from + take;
    for (uint32_t cut : m_cuts) {  // one piece per block touched
      if (cut <= from) continue;
      const uint32_t stop = std::min(cut, to);
      a->Add(m_b.video.data() + from, stop - from);
      from = stop;
      if (from == to) break;
    }
    m_pos += take;
    *area = a;
    *read = take;
    *end = (m_ended && m_pos == esFed) ? 1 : 0;
    return 0;
  }

 private:
  const BoardStream& m_b;
  std::vector<uint32_t> m_blocks;
  size_t m_blockIndex = 0;
  uint32_t m_fed = 0;
  bool m_ended = false;
  uint32_t m_pos = 0;
  size_t m_header = 0;
  std::vector<uint32_t> m_cuts;
};

}  // namespace qv::test
