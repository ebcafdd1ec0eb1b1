// The AC-3, MPEG-1 audio and LPCM elementary streams: header probes, packet layout, the program-stream form, the
// WAV output, and round trips through ffmpeg's demuxer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "stream/areas/CPESArea.h"
#include "stream/es/CAC3AudioES.h"
#include "stream/es/CMPEG1AudioES.h"
#include "stream/es/CPCMAudioES.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Shell.h"

namespace {

using qv::test::VectorArea;
using Bytes = std::vector<uint8_t>;

// The value is in 90 kHz ticks, about 191 ms. The tests expect it in the first packet after each
// Open, and later PTS values are this plus the frames already begun times the frame duration.
constexpr uint32_t kInitialPTS = 17162;

/// An input as the FIFO and file streams serve it: exactly the size asked, fewer only at the end, or nothing
/// yet. Areas come in pieces cut at fixed offsets, so that headers and frames straddle pieces.
class MemInput : public qv::test::RefusingStream {
 public:
  // The default of 700 bytes is smaller than a 1792-byte AC-3 frame or a 1152-byte MPEG-1 frame,
  // so each such frame spans at least two pieces.
  explicit MemInput(Bytes data, uint32_t piece = 700) : m_data(std::move(data)), m_piece(piece) {
    m_available = m_data.size();
    m_ended = true;
  }
  /// Holds back all but the first `n` bytes and the end.
  void Hold(size_t n) { m_available = n; m_ended = false; }
  // Data and end become visible together, so after this call a short read is answered with what is
  // left instead of "nothing yet".
  void Release() { m_available = m_data.size(); m_ended = true; }

  // The results tell three states apart: an area with bytes, no area and end 0 (ask again later),
  // and no area and end 1 (finished). The caller owns the returned area.
  int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override {
    *area = nullptr;
    *read = 0;
    *end = 0;
    const size_t have = m_available - m_pos;
    // A short supply on a running input hands out nothing and leaves the position alone, so the
    // same request can be repeated once more data has arrived.
    if (have < size && !m_ended) return 0;
    const size_t take = std::min<size_t>(have, size);
    // The input is used up. This also covers an empty input, where the very first read reports the
    // end.
    if (take == 0) {
      *end = 1;
      return 0;
    }
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t from = m_pos; from < m_pos + take;) {
      // Cuts lie at multiples of m_piece counted from the start of the data, not from the read
      // position. With 700-byte pieces a read from 2012 gets a first piece of 88 bytes, up to
      // 2100.
      const size_t stop = std::min(m_pos + take, (from / m_piece + 1) * m_piece);
      pieces.emplace_back(m_data.begin() + from, m_data.begin() + stop);
      from = stop;
    }
    *area = new VectorArea(std::move(pieces));
    m_pos += take;
    // Unread needs the size of this read to work out how far to step back.
    m_last = take;
    *read = static_cast<uint32_t>(take);
    *end = m_ended && m_pos == m_available ? 1 : 0;
    return 0;
  }
  // `keep` counts the bytes of the last read that stay consumed; the rest will be served again.
  // After a read of 4096 bytes, keep 2012 moves the position back by 2084. The area itself is not
  // touched and stays with the caller.
  int32_t Unread(CPluralArea*, uint32_t keep) override {
    if (keep > m_last) return -1;
    m_pos -= m_last - keep;
    // One read can be given back only once: a second call with a non-zero `keep` fails the check
    // above.
    m_last = 0;
    return 0;
  }
  // The write-mode tests use this object as the output stream too, and this is the size it claims
  // to have. The high word comes first.
  int32_t GetStreamSize(uint32_t size[2]) override {
    qv::stream::SplitWords(outputSize, size);
    return 0;
  }

  // Set by a test before it writes. Zero stands for a new file; any other value makes the LPCM
  // writer leave out the WAV header.
  uint64_t outputSize = 0;

 private:
  Bytes m_data;
  size_t m_piece;
  // How much of m_data the input admits to having; Hold lowers it to imitate a source that is
  // still being filled.
  size_t m_available = 0;
  size_t m_pos = 0;
  size_t m_last = 0;
  bool m_ended = true;
};

// Stands in for the writer behind the queue. It keeps a flat copy of each area with its attribute,
// so a test can check order, content and flags after the areas are gone.
class RecordingQueue : public qv::stream::OutputRequestQueue {
 public:
  struct Request {
    Bytes bytes;
    uint16_t attribute;
  };
  int32_t Add(CStream*, CPluralArea* area, uint16_t attribute) override {
    requests.push_back({qv::test::Bytes(*area), attribute});
    // The queue owns an area once it is added, so it is deleted here after its bytes are copied.
    // Callers must not delete an area that Write accepted.
    delete area;
    return 0;
  }
  std::vector<Request> requests;
};

// Supplies fixed pack parameters for ReadForPS. The video calls answer with -1, so an audio reader
// that made one would be handed an error.
class FakeMux : public qv::stream::PSMuxPort {
 public:
  FakeMux(uint16_t pack, uint16_t systemHeader, uint16_t map, uint32_t audioId) {
    params.uwPackSize = pack;
    params.uwSystemHeaderSize = systemHeader;
    params.uwProgramStreamMapSize = map;
    params.udwAudioID = audioId;
  }
  int32_t GetPSParams(SPSParams* out) override { *out = params; return 0; }
  int32_t PushVideoPictureSize(uint32_t) override { return -1; }
  int32_t SetTotalVideoFrame(uint32_t) override { return -1; }
  int32_t AddUsedVideoBufferSize(uint32_t) override { return -1; }
  SPSParams params{};
};

/// One packet taken from a record, with the record's fields.
struct Packet {
  Bytes bytes;
  // These come from the record's getters, not from the packet bytes, so tests can hold them
  // against what ParsePes finds in the header.
  uint32_t samples = 0, pts = 0, frames = 0;
};

/// What the PES header of a packet says.
struct PesView {
  uint8_t streamId = 0;
  uint32_t length = 0;  // PES_packet_length
  uint8_t flags = 0;    // second flag byte
  // PES_header_data_length: the bytes after the ninth, which hold the PTS, the extension and the
  // stuffing.
  uint32_t dataLength = 0;
  bool hasPTS = false;
  uint32_t pts = 0;
  // In the VOB form the private bytes of AC-3 (4) and LPCM (7) still lie between this point and
  // the audio data.
  size_t payloadAt = 0;  // first byte after the header data
  size_t end = 0;        // first byte after the packet
  // The full size with the 6-byte packet header, so that header, payload and padding add up to the
  // packet size.
  uint32_t padding = 0;  // size of a padding packet that follows, 0 if none
};

// Reads without bounds checks: the buffer must hold at least 9 bytes, or 14 when the PTS flag is
// set.
PesView ParsePes(const Bytes& b) {
  PesView v;
  v.streamId = b[3];
  v.length = (b[4] << 8) | b[5];
  v.flags = b[7];
  v.dataLength = b[8];
  v.hasPTS = (b[7] & 0x80) != 0;
  // The 33-bit PTS is split into 3, 15 and 15 bits, each group followed by a marker bit that the
  // shifts drop. For 21 00 01 86 15 only the last two bytes count: 0x86 << 7 is 17152, 0x15 >> 1
  // is 10, together 17162.
  if (v.hasPTS)
    v.pts = static_cast<uint32_t>((uint64_t{(b[9] >> 1) & 7u} << 30) | (b[10] << 22) | ((b[11] >> 1) << 15) |
                                  (b[12] << 7) | (b[13] >> 1));
  v.payloadAt = 9 + v.dataLength;
  // PES_packet_length counts from the byte after itself, and six bytes come before that. 0x07EC is
  // 2028, so the packet ends at 2034.
  v.end = 6 + v.length;
  // Bytes behind the audio packet must be a padding packet. Its stream id is checked here, and its
  // size is its own length field plus 6.
  if (b.size() > v.end) {
    EXPECT_EQ(0xBE, b[v.end + 3]);  // padding_stream
    v.padding = 6 + ((b[v.end + 4] << 8) | b[v.end + 5]);
  }
  return v;
}

// Drives a stream until it reports its end and collects the packets. With a mux it uses the
// program-stream form, without one the VOB form. On an error the status is returned and `out`
// keeps the packets read so far.
template <typename ES>
int32_t ReadAll(ES& es, std::vector<Packet>* out, qv::stream::PSMuxPort* mux = nullptr) {
  // Bounds the loop, so a stream that delivers neither packets nor an end fails with -1 instead of
  // hanging the test.
  for (int guard = 0; guard < 100000; ++guard) {
    CAudioVOB_PES pes;
    uint32_t isEnd = 0;
    const int32_t status = mux ? es.ReadForPS(&pes, &isEnd, mux) : es.Read(&pes, &isEnd);
    if (status < 0) return status;
    // A read may succeed without a packet, when the input has nothing yet or is at its end.
    if (!pes.IsEmpty()) {
      CPESArea* area = nullptr;
      Packet p;
      (void)pes.GetPESArea(&area);
      (void)pes.GetSampleCount(&p.samples);
      (void)pes.GetPTS(&p.pts);
      (void)pes.GetFrameCount(&p.frames);
      p.bytes = qv::test::Bytes(*area);
      // The area taken out of the record belongs to the caller, so it is freed once its bytes are
      // copied.
      delete area;
      out->push_back(std::move(p));
    }
    // Tested after the packet is stored, because the last packet and the end flag may come from
    // the same read.
    if (isEnd) return 0;
  }
  return -1;
}

/// AC-3 syncframes: syncword, CRC, fscod/frmsizecod, bsid 8, acmod; the rest counts on.
Bytes MakeAC3(uint32_t fscod, uint32_t frmsizecod, uint32_t acmod, uint32_t frameSize, uint32_t frames) {
  Bytes b;
  for (uint32_t f = 0; f < frames; ++f) {
    Bytes frame(frameSize);
    // The factor 7 gives 256 different values in a row and `f` shifts them per frame, so bytes
    // that are lost, moved or taken from another frame show up in a comparison.
    for (uint32_t i = 0; i < frameSize; ++i) frame[i] = static_cast<uint8_t>(i * 7 + f);
    // Byte 4 joins the rate code and the size code: fscod 0 with frmsizecod 30 gives 0x1E. 0x40 is
    // bsid 8 in the upper five bits, and acmod takes the top three bits of the last byte.
    // frameSize must be at least 7 to hold this header.
    const uint8_t head[7] = {0x0B, 0x77, 0x12, 0x34, static_cast<uint8_t>((fscod << 6) | frmsizecod), 0x40,
                             static_cast<uint8_t>(acmod << 5)};
    std::copy(head, head + 7, frame.begin());
    b.insert(b.end(), frame.begin(), frame.end());
  }
  return b;
}

/// MPEG-1 Layer II frames: sync, layer II without CRC, bit-rate index and rate code, mode.
Bytes MakeMP2(uint32_t index, uint32_t fsCode, uint32_t mode, uint32_t frameSize, uint32_t frames) {
  Bytes b;
  for (uint32_t f = 0; f < frames; ++f) {
    // The whole frame is filled with its own number, so swapped or repeated frames are noticed.
    Bytes frame(frameSize, static_cast<uint8_t>(f));
    frame[0] = 0xFF;
    // The second byte carries the rest of the sync, the MPEG-1 bit, layer code 10 for Layer II,
    // and a final 1 that says no CRC follows.
    frame[1] = 0xFD;
    // Index 14 with rate code 1 gives 0xE4, which is 384 kbit/s at 48 kHz. The padding bit stays
    // 0, so frame sizes are the rounded-down ones.
    frame[2] = static_cast<uint8_t>((index << 4) | (fsCode << 2));
    frame[3] = static_cast<uint8_t>(mode << 6);
    b.insert(b.end(), frame.begin(), frame.end());
  }
  return b;
}

class AudioESTest : public qv::test::LoggedTest {
 protected:
  std::string Path(const std::string& name) const { return m_root.dir() + "/" + name; }
  /// Each 2034-byte packet behind a minimal MPEG-2 pack header, as a DVD pack.
  void SaveVOB(const std::string& path, const std::vector<Packet>& packets) {
    Bytes vob;
    for (const auto& p : packets) {
      // With the 14-byte pack header this makes the 2048 bytes of a DVD sector; another size would
      // shift all packs that follow.
      EXPECT_EQ(2034u, p.bytes.size());
      // The same header goes before each packet, so the clock in it does not advance; timing comes
      // only from the PTS values in the packets.
      const uint8_t pack[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
      vob.insert(vob.end(), pack, pack + 14);
      vob.insert(vob.end(), p.bytes.begin(), p.bytes.end());
    }
    EXPECT_TRUE(qv::test::WriteFileBytes(path, vob));
  }
};

// ---- AC-3 ------------------------------------------------------------------------------------------------------

// ATSC A/52 Table 5.18: nominal bit rate and words per syncframe at 48, 44.1 and 32 kHz for each frmsizecod.
struct A52Row {
  // The words are 16 bits wide, so a frame has twice as many bytes.
  uint32_t kbps, w48, w44, w32;
};
// Two codes share each bit rate. At 48 and 32 kHz they give the same size; at 44.1 kHz 1536
// samples do not fill a whole number of words, so the second code is one word longer. Codes 30 and
// 31, 448 kbit/s, give 975 and 976 words there but 896 at 48 kHz.
const A52Row kA52[38] = {
    {32, 64, 69, 96},       {32, 64, 70, 96},       {40, 80, 87, 120},      {40, 80, 88, 120},
    {48, 96, 104, 144},     {48, 96, 105, 144},     {56, 112, 121, 168},    {56, 112, 122, 168},
    {64, 128, 139, 192},    {64, 128, 140, 192},    {80, 160, 174, 240},    {80, 160, 175, 240},
    {96, 192, 208, 288},    {96, 192, 209, 288},    {112, 224, 243, 336},   {112, 224, 244, 336},
    {128, 256, 278, 384},   {128, 256, 279, 384},   {160, 320, 348, 480},   {160, 320, 349, 480},
    {192, 384, 417, 576},   {192, 384, 418, 576},   {224, 448, 487, 672},   {224, 448, 488, 672},
    {256, 512, 557, 768},   {256, 512, 558, 768},   {320, 640, 696, 960},   {320, 640, 697, 960},
    {384, 768, 835, 1152},  {384, 768, 836, 1152},  {448, 896, 975, 1344},  {448, 896, 976, 1344},
    {512, 1024, 1114, 1536}, {512, 1024, 1115, 1536}, {576, 1152, 1253, 1728}, {576, 1152, 1254, 1728},
    {640, 1280, 1393, 1920}, {640, 1280, 1394, 1920}};

// Runs all 38 size codes at all three sampling rates against the table above. Eight bytes per
// probe are enough, because the frame size follows from the header alone.
TEST_F(AudioESTest, AC3PropertyFollowsA52FrameSizeTable) {
  const uint32_t rates[3] = {48000, 44100, 32000};
  for (uint32_t fscod = 0; fscod < 3; ++fscod) {
    for (uint32_t code = 0; code < 38; ++code) {
      SCOPED_TRACE("fscod " + std::to_string(fscod) + " frmsizecod " + std::to_string(code));
      const Bytes h = MakeAC3(fscod, code, 2, 8, 1);
      SAC3Property p;
      ASSERT_EQ(0, CAC3AudioES::GetAC3Property(h.data(), 8, &p));
      const uint32_t words[3] = {kA52[code].w48, kA52[code].w44, kA52[code].w32};
      EXPECT_EQ(2 * words[fscod], p.udwByteOfFrame);
      EXPECT_EQ(kA52[code].kbps, p.udwBitRate);
      EXPECT_EQ(rates[fscod], p.udwSampleRate);
      EXPECT_EQ(1536u, p.udwSampleOfFrame);
      EXPECT_EQ(16u, p.udwBitPerSample);
    }
  }
}

// The channel count is derived from acmod, but acmod itself must be reported too: 1+1 (0) and
// stereo (2) both give two channels, and only the type tells them apart.
TEST_F(AudioESTest, AC3PropertyChannelsAndRefusals) {
  const uint32_t channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
  for (uint32_t acmod = 0; acmod < 8; ++acmod) {
    SAC3Property p;
    const Bytes h = MakeAC3(0, 30, acmod, 8, 1);
    ASSERT_EQ(0, CAC3AudioES::GetAC3Property(h.data(), 8, &p));
    EXPECT_EQ(acmod, p.udwChannelType);
    EXPECT_EQ(channels[acmod], p.udwNumChannel) << acmod;
  }
  // Each header breaks one rule. 0xC0 puts 3 into the rate code; 0x26 is 38, the first size code
  // past the table, and 0x3F the largest the six bits can hold.
  struct Case {
    const char* name;
    Bytes header;
    int32_t status;
    const char* text;
  } cases[] = {
      {"syncword", {0x0B, 0x78, 0, 0, 0x1E, 0x40, 0x40, 0}, kErrAC3Format, "Illegal AC-3 format(0x{0B, 78})\n"},
      {"fscod 3", {0x0B, 0x77, 0, 0, 0xC0, 0x40, 0x40, 0}, kErrAC3Fscod, "Illegal fscod (3)\n"},
      {"frmsizecod 38", {0x0B, 0x77, 0, 0, 0x26, 0x40, 0x40, 0}, kErrAC3Frmsizecod, "Illegal frmsizecod (0x26)\n"},
      {"frmsizecod 63", {0x0B, 0x77, 0, 0, 0x3F, 0x40, 0x40, 0}, kErrAC3Frmsizecod, "Illegal frmsizecod (0x3F)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied before each probe, so a message left by an earlier case cannot satisfy
    // the check.
    ClearLog();
    SAC3Property p;
    EXPECT_EQ(c.status, CAC3AudioES::GetAC3Property(c.header.data(), 8, &p));
    EXPECT_TRUE(Logged(c.text)) << Log();
  }
  // The header bytes may lie in any piece.
  VectorArea split({{0x0B}, {0x77, 0x00}, {}, {0x00, 0x1E, 0x40, 0x20, 0x00}});
  // The eight bytes are spread over four pieces, one of them empty. Joined, byte 4 is 0x1E (448
  // kbit/s at 48 kHz, 1792 bytes) and byte 6 is 0x20, acmod 1 for mono.
  SAC3Property p;
  ASSERT_EQ(0, CAC3AudioES::GetAC3Property(&split, &p));
  EXPECT_EQ(1792u, p.udwByteOfFrame);
  EXPECT_EQ(1u, p.udwNumChannel);
}

// The probe accepts all of these headers; the limits belong to Read. It takes mono and stereo at
// 48 kHz and up to 448 kbit/s, and gives dual mono, other formats and higher bit rates a status of
// their own.
TEST_F(AudioESTest, AC3ReadAcceptsOnlyWhatVOBCarries) {
  struct Case {
    const char* name;
    uint32_t fscod, code, acmod;
    int32_t status;
    uint32_t channels, kbps;
  } cases[] = {
      {"stereo 448k", 0, 30, 2, 0, 2, 448},
      {"mono", 0, 30, 1, 0, 1, 448},
      {"frmsizecod 9", 0, 9, 2, 0, 2, 64},
      {"1+1", 0, 30, 0, kErrAC3DualMono, 2, 448},
      {"3/2", 0, 30, 7, kErrAC3InvalidAudio, 5, 448},
      {"44.1 kHz", 1, 30, 2, kErrAC3InvalidAudio, 2, 448},
      {"512 kbit/s", 0, 32, 2, kErrAC3InvalidBitrate, 2, 512},
      {"640 kbit/s", 0, 37, 2, kErrAC3InvalidBitrate, 2, 640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SAC3Property p;
    ASSERT_EQ(0, CAC3AudioES::GetAC3Property(MakeAC3(c.fscod, c.code, c.acmod, 8, 1).data(), 8, &p));
    // The frame count keeps the input above 4096 bytes for any frame size, so the first read is
    // never the last one. For 1792-byte frames it is 3 + 2 = 5 frames, for 128-byte frames 3 + 32
    // = 35.
    MemInput in(MakeAC3(c.fscod, c.code, c.acmod, p.udwByteOfFrame, 3 + 4096 / p.udwByteOfFrame));
    CAC3AudioES es;
    ASSERT_EQ(0, es.Open(&in, nullptr));
    CAudioVOB_PES pes;
    // A value Read would not produce, so the check below shows that it is written on refusals as
    // well.
    uint32_t isEnd = 7;
    EXPECT_EQ(c.status, es.Read(&pes, &isEnd));
    EXPECT_EQ(0u, isEnd);
    // The properties are filled in before the stream is judged, so a refused stream still tells
    // what it contained.
    EXPECT_EQ(c.channels, es.udwNumChannel);
    EXPECT_EQ(c.kbps, es.BitRate());
    EXPECT_EQ(c.status == 0, !pes.IsEmpty());
    CPESArea* area = nullptr;
    (void)pes.GetPESArea(&area);
    // After a refusal the pointer is still null and the delete does nothing.
    delete area;
  }
}

// Payload runs on across packets, so frames are split. The first packet holds 2034 - 22 = 2012
// bytes: frame 0 and 220 bytes of frame 1. Both begin in it, so it counts two frames, and the
// remaining 1572 bytes of frame 1 open the next packet.
TEST_F(AudioESTest, AC3PacketsOf448kStream) {
  const Bytes data = MakeAC3(0, 30, 2, 1792, 6);
  MemInput in(data);
  CAC3AudioES es;
  ASSERT_EQ(0, es.Open(&in, nullptr));
  std::vector<Packet> packets;
  ASSERT_EQ(0, ReadAll(es, &packets));
  ASSERT_GE(packets.size(), 3u);

  // Nine bytes of fixed header, nine of header data (5 for the PTS, 3 for the extension, 1 of
  // stuffing) and four private bytes make 22. The pointer counts from 1, so 1 means that a frame
  // starts with the first payload byte.
  const Bytes firstHeader = {
      0x00, 0x00, 0x01, 0xBD,        // private_stream_1
      0x07, 0xEC,                    // PES_packet_length 2028
      0x81, 0x81,                    // original_or_copy 1; PTS and PES extension
      9,                             // PES_header_data_length
      0x21, 0x00, 0x01, 0x86, 0x15,  // PTS 17162
      0x1E, 0x60, 0x3A,              // P-STD buffer, scale 1, 58 x 1024
      0xFF,                          // stuffing
      0x80, 2, 0x00, 0x01};          // sub_stream_id, number_of_frame_headers, first_access_unit_pointer
  const Packet& p0 = packets[0];
  ASSERT_EQ(2034u, p0.bytes.size());
  EXPECT_EQ(firstHeader, Bytes(p0.bytes.begin(), p0.bytes.begin() + 22));
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 2012), Bytes(p0.bytes.begin() + 22, p0.bytes.end()));
  EXPECT_EQ(2u, p0.frames);
  EXPECT_EQ(2u * 1536, p0.samples);
  EXPECT_EQ(kInitialPTS, p0.pts);

  const Packet& p1 = packets[1];
  const PesView v1 = ParsePes(p1.bytes);
  EXPECT_EQ(2034u, p1.bytes.size());
  EXPECT_EQ(0x80u, v1.flags);
  EXPECT_EQ(5u, v1.dataLength);
  // The PTS belongs to the first frame that begins in the packet, here frame 2. A frame is 1536
  // samples, at 48 kHz 2880 ticks, so two frames give 5760.
  EXPECT_EQ(kInitialPTS + 5760, v1.pts);
  EXPECT_EQ(kInitialPTS + 5760, p1.pts);
  EXPECT_EQ(Bytes({0x80, 1, 0x06, 0x25}), Bytes(p1.bytes.begin() + 14, p1.bytes.begin() + 18));  // pointer 1573
  // Without the extension the header shrinks to 18 bytes, and the payload grows to 2016.
  EXPECT_EQ(Bytes(data.begin() + 2012, data.begin() + 2012 + 2016), Bytes(p1.bytes.begin() + 18, p1.bytes.end()));
  EXPECT_EQ(1u, p1.frames);
  EXPECT_EQ(kInitialPTS + 5760 + 2880, packets[2].pts);
}

// Spare room goes into header stuffing when it is too small for a padding packet, whose header
// alone takes 6 bytes, and into a padding packet otherwise. A packet in which no frame begins has
// no PTS, a frame count of 0 and a pointer of 0.
TEST_F(AudioESTest, AC3LastPacketShapes) {
  // After the first packet (2012 bytes) 1572 bytes of the second frame are carried into the next one.
  struct Case {
    const char* name;
    uint32_t rest;  // bytes after the first packet
    uint32_t headerSize, padding, frames, pointer;
    bool pts;
  } cases[] = {
      {"shorter than the carried piece", 1000, 14, 1020, 0, 0, false},
      {"exactly the carried piece", 1572, 14, 448, 0, 0, false},
      {"5 bytes free", 2011, 23, 0, 1, 1573, true},
      {"8 bytes free", 2008, 18, 8, 1, 1573, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = MakeAC3(0, 30, 2, 1792, 3);
    // Cuts the third frame off, and in the first case the second one too. AC-3 data is passed on
    // to its last byte even when the frame is incomplete.
    data.resize(2012 + c.rest);
    MemInput in(data);
    CAC3AudioES es;
    ASSERT_EQ(0, es.Open(&in, nullptr));
    std::vector<Packet> packets;
    ASSERT_EQ(0, ReadAll(es, &packets));
    ASSERT_EQ(2u, packets.size());
    const Bytes& b = packets[1].bytes;
    const PesView v = ParsePes(b);
    EXPECT_EQ(2034u, b.size());
    EXPECT_EQ(c.headerSize, v.payloadAt + 4);  // the private bytes follow the header data
    EXPECT_EQ(c.padding, v.padding);
    EXPECT_EQ(c.pts, v.hasPTS);
    EXPECT_EQ(c.frames, packets[1].frames);
    EXPECT_EQ(0x80, b[c.headerSize - 4]);
    EXPECT_EQ(c.frames, b[c.headerSize - 3]);
    EXPECT_EQ(c.pointer, static_cast<uint32_t>((b[c.headerSize - 2] << 8) | b[c.headerSize - 1]));
    // Stuffing starts after the 5 PTS bytes when there are any, else right after the nine fixed
    // bytes. Without a PTS a single stuffing byte remains.
    for (size_t i = c.pts ? 14 : 9; i < v.payloadAt; ++i) EXPECT_EQ(0xFF, b[i]) << i;
    EXPECT_EQ(Bytes(data.begin() + 2012, data.end()), Bytes(b.begin() + c.headerSize, b.begin() + v.end));
  }
}

// ---- the common audio read ---------------------------------------------------------------------------------

TEST_F(AudioESTest, ReadWaitsForDataAndEndsQuietly) {
  struct Case {
    const char* name;
    Bytes data;
    uint32_t frameSize;
    bool ac3;
  } cases[] = {{"AC-3", MakeAC3(0, 30, 2, 1792, 2), 1792, true}, {"MPEG-1", MakeMP2(14, 1, 0, 1152, 3), 1152, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemInput in(c.data);
    // Reading must not treat this as a stream that is too small, since more bytes may still come.
    in.Hold(3);  // fewer bytes than the header, the input still running
    std::unique_ptr<CAudioES> es;
    if (c.ac3) {
      auto* ac3 = new CAC3AudioES;
      ASSERT_EQ(0, ac3->Open(&in, nullptr));
      es.reset(ac3);
    } else {
      auto* mpa = new CMPEG1AudioES;
      ASSERT_EQ(0, mpa->Open(&in, nullptr));
      es.reset(mpa);
    }
    CAudioVOB_PES pes;
    uint32_t isEnd = 1;
    // Success with no packet and isEnd reset to 0 tells the caller to try again later.
    EXPECT_EQ(0, es->Read(&pes, &isEnd));
    EXPECT_TRUE(pes.IsEmpty());
    EXPECT_EQ(0u, isEnd);
    in.Release();
    std::vector<Packet> packets;
    ASSERT_EQ(0, ReadAll(*es, &packets));
    Bytes joined;
    for (const auto& p : packets) {
      const PesView v = ParsePes(p.bytes);
      // In the VOB form the four private bytes of AC-3 are not part of the stream; MPEG-1 audio
      // has none.
      joined.insert(joined.end(), p.bytes.begin() + v.payloadAt + (c.ac3 ? 4 : 0), p.bytes.begin() + v.end);
    }
    // Equality also shows that the waiting read above consumed nothing.
    EXPECT_EQ(c.data, joined);
    // At the end a further read says so, without a packet.
    ClearLog();
    isEnd = 0;
    EXPECT_EQ(0, es->Read(&pes, &isEnd));
    EXPECT_EQ(1u, isEnd);
    EXPECT_TRUE(pes.IsEmpty());
    EXPECT_TRUE(Logged("! Warning : No output stream\n")) << Log();
  }
}

// An empty input is a normal end, while an input that stops within the header is an error. The
// AC-3 header needs 8 bytes and the MPEG-1 header 4, so 7 and 3 are the longest inputs that still
// fail.
TEST_F(AudioESTest, InputEndingInsideFirstHeader) {
  struct Case {
    const char* name;
    uint32_t bytes;
    bool ac3;
    int32_t status;
    uint32_t isEnd;
    const char* text;
  } cases[] = {
      {"AC-3 empty", 0, true, 0, 1, "No output stream\n"},
      {"AC-3 1 byte", 1, true, kErrAC3TooSmallStream, 0, "Too small stream\n"},
      {"AC-3 7 bytes", 7, true, kErrAC3TooSmallStream, 0, "Too small stream\n"},
      {"MPEG-1 empty", 0, false, 0, 1, "No output stream\n"},
      {"MPEG-1 3 bytes", 3, false, kErrMPEG1AudioTooSmallStream, 0, "Too small stream\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.ac3 ? MakeAC3(0, 30, 2, 1792, 1) : MakeMP2(14, 1, 0, 1152, 1);
    data.resize(c.bytes);
    MemInput in(data);
    CAC3AudioES ac3;
    CMPEG1AudioES mpa;
    // Both objects exist in each case and the reference picks one, so the checks below are shared.
    CAudioES& es = c.ac3 ? static_cast<CAudioES&>(ac3) : static_cast<CAudioES&>(mpa);
    ASSERT_EQ(0, c.ac3 ? ac3.Open(&in, nullptr) : mpa.Open(&in, nullptr));
    ClearLog();
    CAudioVOB_PES pes;
    uint32_t isEnd = 5;
    EXPECT_EQ(c.status, es.Read(&pes, &isEnd));
    EXPECT_EQ(c.isEnd, isEnd);
    EXPECT_TRUE(pes.IsEmpty());
    EXPECT_TRUE(Logged(c.text)) << Log();
  }
}

// The second argument of Open sets the mode: null opens for reading, a queue for writing. Calls
// that belong to the other mode return their own error, and a second Open without a Close is
// refused.
TEST_F(AudioESTest, ModeMisuseIsRefused) {
  MemInput in(Bytes(100));
  RecordingQueue queue;
  CAudioVOB_PES pes;
  // The nines show whether WriteInfo really fills its results.
  uint32_t isEnd = 0, frames = 9, size[2] = {9, 9};
  {
    CAC3AudioES es;
    ASSERT_EQ(0, es.Open(&in, nullptr));
    EXPECT_EQ(kErrAVStreamAlreadyOpen, es.Open(&in, nullptr));
    EXPECT_EQ(kErrAC3WriteInfoInReadMode, es.WriteInfo(&frames, size));
    EXPECT_TRUE(Logged("AC3ES WriteInfo called in read mode\n"));
    CAC3AudioES out;
    ASSERT_EQ(0, out.Open(&in, &queue));
    EXPECT_EQ(kErrAC3ReadInWriteMode, out.Read(&pes, &isEnd));
    // Larger than 32 bits, so that both words of the size are tested: 0x1 in the high one and
    // 0x23456789 in the low one.
    in.outputSize = 0x123456789ull;
    EXPECT_EQ(0, out.WriteInfo(&frames, size));
    EXPECT_EQ(0u, frames);
    EXPECT_EQ(0x1u, size[0]);
    EXPECT_EQ(0x23456789u, size[1]);
  }
  {
    CMPEG1AudioES es;
    ASSERT_EQ(0, es.Open(&in, nullptr));
    EXPECT_EQ(kErrMPEG1AudioWriteInfoInReadMode, es.WriteInfo(&frames, size));
    CMPEG1AudioES out;
    ASSERT_EQ(0, out.Open(&in, &queue));
    EXPECT_EQ(kErrMPEG1AudioReadInWriteMode, out.Read(&pes, &isEnd));
    EXPECT_TRUE(Logged("MPEG1-Audio Read called in write mode\n"));
  }
  {
    CPCMAudioES es;
    ASSERT_EQ(0, es.Open(&in, nullptr));
    EXPECT_EQ(kErrPCMWriteInfoInReadMode, es.WriteInfo(&frames, size));
    auto* area = new VectorArea({{1, 2}});
    EXPECT_EQ(kErrPCMWriteInReadMode, es.Write(area, 0));
    // A refused Write does not take the area, so the caller still has to free it.
    delete area;
    CPCMAudioES out;
    ASSERT_EQ(0, out.Open(&in, &queue));
    EXPECT_EQ(kErrPCMReadInWriteMode, out.Read(&pes, &isEnd));
    EXPECT_TRUE(Logged("PCMES Read called in write mode\n"));
  }
  // One queue served all three writers, so this also shows that a refused Read queues nothing.
  EXPECT_TRUE(queue.requests.empty());
}

// One object is opened twice on equal data. If the packer outlived Close, the second round would
// continue the old stream, with a later PTS, no extension and leftover bytes in front.
TEST_F(AudioESTest, CloseDropsThePackerAndAReopenedStreamStartsAfresh) {
  // The first packet after a reopen is a first packet again: P-STD extension and the initial PTS.
  struct Case {
    const char* name;
    Bytes data;
    bool ac3;
  } cases[] = {{"AC-3", MakeAC3(0, 30, 2, 1792, 4), true}, {"MPEG-1", MakeMP2(14, 1, 0, 1152, 4), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAC3AudioES ac3;
    CMPEG1AudioES mpa;
    CAudioES& es = c.ac3 ? static_cast<CAudioES&>(ac3) : static_cast<CAudioES&>(mpa);
    std::vector<Bytes> firstPackets;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      MemInput in(c.data);
      ASSERT_EQ(0, es.Open(&in, nullptr));
      CAudioVOB_PES pes;
      uint32_t isEnd = 0;
      // Only one packet is read, so the stream is closed in the middle with input still left over.
      ASSERT_EQ(0, es.Read(&pes, &isEnd));
      ASSERT_FALSE(pes.IsEmpty());
      CPESArea* area = nullptr;
      (void)pes.GetPESArea(&area);
      firstPackets.push_back(qv::test::Bytes(*area));
      delete area;
      // Close comes before the end of the round, because `in` is destroyed there and the next
      // round opens a new one.
      EXPECT_EQ(0, es.Close());
    }
    const PesView v = ParsePes(firstPackets[1]);
    EXPECT_EQ(0x81, v.flags);
    EXPECT_EQ(kInitialPTS, v.pts);
    EXPECT_EQ(firstPackets[0], firstPackets[1]);
  }
}

// ---- MPEG-1 audio ----------------------------------------------------------------------------------------------

TEST_F(AudioESTest, MPEG1PropertyFollowsLayerIITable) {
  // ISO/IEC 11172-3 Layer II bit rates; a frame is 144 x bit rate / sampling frequency bytes.
  const uint32_t kbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  // The order of the rate codes differs from AC-3: here 0 is 44.1 kHz and 1 is 48 kHz.
  const uint32_t rates[3] = {44100, 48000, 32000};
  for (uint32_t fs = 0; fs < 3; ++fs) {
    // Index 0 (free format) and 15 have no bit rate; both are among the refusals below.
    for (uint32_t index = 1; index < 15; ++index) {
      SCOPED_TRACE(std::to_string(fs) + "/" + std::to_string(index));
      SMPEG1AudioProperty p;
      ASSERT_EQ(0, CMPEG1AudioES::GetMPEG1AudioProperty(MakeMP2(index, fs, 1, 4, 1).data(), 4, &p));
      EXPECT_EQ(rates[fs], p.udwSampleRate);
      EXPECT_EQ(kbps[index], p.udwBitRate);
      // The division rounds down, as for a frame without a padding slot: 384 kbit/s at 44.1 kHz
      // gives 1253.9, so 1253 bytes.
      EXPECT_EQ(144000 * kbps[index] / rates[fs], p.udwByteOfFrame);
      EXPECT_EQ(1152u, p.udwSampleOfFrame);
      EXPECT_EQ(2u, p.udwNumChannel);
    }
  }
  struct Case {
    const char* name;
    Bytes header;
    int32_t status;
    uint32_t channels;
    const char* text;
  } cases[] = {
      {"single channel", {0xFF, 0xFD, 0xE4, 0xC0}, 0, 1, ""},
      {"dual channel", {0xFF, 0xFD, 0xE4, 0x80}, 0, 2, ""},
      {"odd sync", {0xFF, 0xE5, 0xE4, 0x00}, kErrMPEG1AudioFormat, 0, "Illegal MPEG1Audio format(0x{FF, E5})\n"},
      {"rate code 3", {0xFF, 0xFD, 0xEC, 0x00}, kErrMPEG1AudioFscod, 0, "Illegal fscod (3)\n"},
      {"index 15", {0xFF, 0xFD, 0xF4, 0x00}, kErrMPEG1AudioFrmsizecod, 0, "Illegal frmsizecod (0x0F)\n"},
      {"free format", {0xFF, 0xFD, 0x04, 0x00}, kErrMPEG1AudioFrmsizecod, 0, "Illegal frmsizecod (0x00)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    SMPEG1AudioProperty p;
    EXPECT_EQ(c.status, CMPEG1AudioES::GetMPEG1AudioProperty(c.header.data(), 4, &p));
    // The channel count is compared only for accepted headers; the refused cases just hold a 0 in
    // its place.
    if (c.status == 0) {
      EXPECT_EQ(c.channels, p.udwNumChannel);
    }
    EXPECT_TRUE(Logged(c.text)) << Log();
  }
}

// Unlike AC-3, frames are not split: a packet takes as many whole frames as fit, and padding fills
// the rest. There is room for 2017 bytes in the first packet and 2020 in the others, so one frame
// of 1152 bytes fits, or three of 576.
TEST_F(AudioESTest, MPEG1PacketsHoldWholeFrames) {
  struct Case {
    const char* name;
    uint32_t index, frameSize, framesPerPacket, firstPadding, padding;
  } cases[] = {
      {"384 kbit/s", 14, 1152, 1, 2034 - 17 - 1152, 2034 - 14 - 1152},
      {"192 kbit/s", 10, 576, 3, 2034 - 17 - 1728, 2034 - 14 - 1728},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly four full packets' worth of frames, so no shorter last packet disturbs the checks.
    const Bytes data = MakeMP2(c.index, 1, 0, c.frameSize, 4 * c.framesPerPacket);
    MemInput in(data, 500);
    CMPEG1AudioES es;
    ASSERT_EQ(0, es.Open(&in, nullptr));
    std::vector<Packet> packets;
    ASSERT_EQ(0, ReadAll(es, &packets));
    ASSERT_EQ(4u, packets.size());
    // The length covers the 17-byte header and the frames but not the padding packet. For one
    // 1152-byte frame it is 1163.
    const uint32_t length = 17 + c.framesPerPacket * c.frameSize - 6;
    const Bytes firstHeader = {0x00, 0x00, 0x01, 0xC0,                                         // MPEG audio
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),  // padding follows
                               0x81, 0x81, 8,                                                  // PTS, extension
                               0x21, 0x00, 0x01, 0x86, 0x15,                                   // PTS 17162
                               0x1E, 0x40, 0x20};  // P-STD buffer, scale 0, 32 x 128
    EXPECT_EQ(firstHeader, Bytes(packets[0].bytes.begin(), packets[0].bytes.begin() + 17));
    for (size_t i = 0; i < packets.size(); ++i) {
      SCOPED_TRACE(i);
      const PesView v = ParsePes(packets[i].bytes);
      EXPECT_EQ(2034u, packets[i].bytes.size());
      EXPECT_EQ(i == 0 ? c.firstPadding : c.padding, v.padding);
      EXPECT_EQ(c.framesPerPacket * c.frameSize, v.end - v.payloadAt);
      EXPECT_EQ(Bytes(data.begin() + i * c.framesPerPacket * c.frameSize,
                      data.begin() + (i + 1) * c.framesPerPacket * c.frameSize),
                Bytes(packets[i].bytes.begin() + v.payloadAt, packets[i].bytes.begin() + v.end));
      // A frame of 1152 samples at 48 kHz lasts 2160 ticks. Every packet starts with a frame, so
      // every one carries a PTS.
      EXPECT_EQ(kInitialPTS + i * c.framesPerPacket * 2160, v.pts);
      EXPECT_EQ(v.pts, packets[i].pts);
      EXPECT_EQ(c.framesPerPacket, packets[i].frames);
      EXPECT_EQ(c.framesPerPacket * 1152, packets[i].samples);
    }
  }
}

// The header probe accepts 44.1 kHz, but Read refuses it for a VOB. A single channel at 48 kHz is
// allowed and is packed like stereo, here one frame in each packet.
TEST_F(AudioESTest, MPEG1RefusesWhatVOBCannotCarry) {
  MemInput in(MakeMP2(14, 0, 0, 1253, 2));  // 44.1 kHz
  CMPEG1AudioES es;
  ASSERT_EQ(0, es.Open(&in, nullptr));
  CAudioVOB_PES pes;
  uint32_t isEnd = 0;
  EXPECT_EQ(kErrMPEG1AudioInvalidAudio, es.Read(&pes, &isEnd));
  EXPECT_TRUE(Logged("Invalid audio data (rate=44100,channel=2)\n")) << Log();
  EXPECT_TRUE(pes.IsEmpty());
  MemInput mono(MakeMP2(14, 1, 3, 1152, 2));
  CMPEG1AudioES es1;
  ASSERT_EQ(0, es1.Open(&mono, nullptr));
  std::vector<Packet> packets;
  ASSERT_EQ(0, ReadAll(es1, &packets));
  EXPECT_EQ(1u, es1.udwNumChannel);
  EXPECT_EQ(2u, packets.size());
}

// ---- LPCM ------------------------------------------------------------------------------------------------------

Bytes Counting(size_t n) {
  Bytes b(n);
  // The multiplier alone would repeat every 256 bytes; adding the high part of the index makes a
  // shift by 256 visible too.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  return b;
}

// Raw samples have no header to probe, so the format must be set from outside before the first
// Read.
void SetPCM(CPCMAudioES& es, uint32_t rate, uint32_t channels, uint32_t bits) {
  es.udwSampleRate = rate;
  es.udwNumChannel = channels;
  es.udwBitPerSample = bits;
}

// A frame is 80 samples, here 320 bytes, and a packet carries 2008 bytes. Frames begin at 0, 320
// and so on to 1920, seven in all; the last has 88 bytes in this packet and 232 in the next.
TEST_F(AudioESTest, LPCMPacketsOfStereo16Bit) {
  const Bytes data = Counting(2008 * 3);
  MemInput in(data, 1000);
  CPCMAudioES es;
  SetPCM(es, 48000, 2, 16);
  ASSERT_EQ(0, es.Open(&in, nullptr));
  std::vector<Packet> packets;
  ASSERT_EQ(0, ReadAll(es, &packets));
  ASSERT_EQ(3u, packets.size());
  // Header data takes 10 bytes (5 PTS, 3 extension, 2 stuffing), and with 9 fixed and 7 private
  // bytes the header has 26. The pointer is 4 although a frame starts at once, because it also
  // counts the three private bytes that follow it.
  const Bytes firstHeader = {
      0x00, 0x00, 0x01, 0xBD,        // private_stream_1
      0x07, 0xEC,                    // a 2034-byte packet
      0x81, 0x81,                    // original_or_copy 1; PTS and PES extension
      10,                            // PES_header_data_length
      0x21, 0x00, 0x01, 0x86, 0x15,  // PTS 17162
      0x1E, 0x60, 0x3A,              // P-STD buffer, scale 1, 58 x 1024
      0xFF, 0xFF,                    // stuffing
      0xA0, 7, 0x00, 0x04,           // sub_stream_id, number_of_frame_headers, first_access_unit_pointer
      0x00,                          // no emphasis, not muted, audio_frame_number 0
      0x01,                          // 16 bit, 48 kHz, 2 channels
      0x80};                         // no dynamic range control
  EXPECT_EQ(firstHeader, Bytes(packets[0].bytes.begin(), packets[0].bytes.begin() + 26));
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 2008), Bytes(packets[0].bytes.begin() + 26, packets[0].bytes.end()));
  EXPECT_EQ(7u, packets[0].frames);
  EXPECT_EQ(502u, packets[0].samples);
  const Bytes& b1 = packets[1].bytes;
  EXPECT_EQ(2034u, b1.size());
  // Pointer 236 is the 232 carried bytes plus 4. The frame number 7 belongs to the first frame
  // that begins here. Five stuffing bytes replace the missing extension, so this header has 26
  // bytes as well.
  EXPECT_EQ(Bytes({0xA0, 6, 0x00, 236, 7, 0x01, 0x80}), Bytes(b1.begin() + 19, b1.begin() + 26));
  // 80 samples at 48 kHz last 150 ticks, and seven frames began in the first packet.
  EXPECT_EQ(kInitialPTS + 7 * 150, ParsePes(b1).pts);
  EXPECT_EQ(kInitialPTS + 7 * 150, packets[1].pts);
  // The input ends with the third packet: its last frame, 264 of 320 bytes, is cut off.
  const Bytes& b2 = packets[2].bytes;
  const PesView v2 = ParsePes(b2);
  // Only whole frames are kept at the end: of the six that begin in this packet the last is
  // dropped, which leaves five.
  EXPECT_EQ(2008u - 264, v2.end - v2.payloadAt - 7);
  EXPECT_EQ(Bytes({0xA0, 5, 0x00, 148, 13}), Bytes(b2.begin() + v2.payloadAt, b2.begin() + v2.payloadAt + 5));
  // Four of the five stuffing bytes leave the header and join the padding packet, so it grows from
  // 264 to 268 bytes.
  EXPECT_EQ(264u + 4, v2.padding);
}

// A frame already begun in an earlier packet must be completed, with zeros if the input runs out,
// while a new frame that cannot be completed is dropped. When no frame begins, the frame number is
// 31, the pointer 0, and the PTS is left out.
TEST_F(AudioESTest, LPCMEndOfInput) {
  // 2008 bytes make the first packet (7 frames begun, 232 bytes of the 7th carried); then `rest` bytes and the end.
  struct Case {
    const char* name;
    uint32_t rest;
    uint32_t payload, frames, frameNumber, pointer;
    bool pts;
    uint32_t padding;
  } cases[] = {
      {"ends inside the carried piece: zero-filled", 100, 232, 0, 31, 0, false, 2008 - 232 + 6 + 4},
      {"ends after two whole frames", 232 + 640 + 50, 232 + 640, 2, 7, 236, true, 2008 - 872 + 4},
      {"ends exactly after the carried piece", 232, 232, 0, 31, 0, false, 2008 - 232 + 6 + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = Counting(2008 + c.rest);
    MemInput in(data, 1000);
    CPCMAudioES es;
    SetPCM(es, 48000, 2, 16);
    ASSERT_EQ(0, es.Open(&in, nullptr));
    std::vector<Packet> packets;
    ASSERT_EQ(0, ReadAll(es, &packets));
    ASSERT_EQ(2u, packets.size());
    const Bytes& b = packets[1].bytes;
    const PesView v = ParsePes(b);
    EXPECT_EQ(2034u, b.size());
    EXPECT_EQ(c.pts, v.hasPTS);
    EXPECT_EQ(c.padding, v.padding);
    // The seven private bytes start here: sub-stream id, frame count, two pointer bytes, frame
    // number, format and dynamic range.
    const size_t priv = v.payloadAt;
    EXPECT_EQ(c.frames, b[priv + 1]);
    EXPECT_EQ(c.pointer, static_cast<uint32_t>((b[priv + 2] << 8) | b[priv + 3]));
    EXPECT_EQ(c.frameNumber, b[priv + 4] & 0x1Fu);
    EXPECT_EQ(c.payload, v.end - priv - 7);
    // Takes what the input really had. In the first case that is 100 bytes, and the resize adds
    // 132 zeros; in the second the extra 50 bytes are left out.
    Bytes expected(data.begin() + 2008, data.begin() + 2008 + std::min(c.rest, c.payload));
    expected.resize(c.payload, 0);  // zero-filled to the end of the carried frame
    EXPECT_EQ(expected, Bytes(b.begin() + priv + 7, b.begin() + v.end));
    // Counts the samples in the packet, zero-filled ones included: 232 bytes are 58 stereo
    // samples.
    EXPECT_EQ(c.payload / 4, packets[1].samples);
  }
}

// Calls the header builder directly. Spare room up to 7 bytes stays in the header as stuffing;
// from 8 on it becomes a padding packet. With the shortest later header of 22 bytes and 2008 of
// payload 4 bytes are spare, so a shortfall of 3 gives 7 and stays, and one of 4 gives 8 and moves
// out.
TEST_F(AudioESTest, LPCMHeaderSlack) {
  SPCMVOBParam param;
  int32_t status = 1;
  CPCMVOBSrc packer(48000, 80, 2, 16, param, &status);
  ASSERT_EQ(0, status);
  struct Case {
    const char* name;
    bool first;
    uint32_t shortfall, frames;
    uint32_t headerSize, stuffingBytes, padding;
  } cases[] = {
      {"full", false, 0, 6, 26, 5, 0},
      {"2 bytes short", false, 2, 6, 28, 7, 0},
      {"3 bytes short stay in the header", false, 3, 6, 29, 8, 0},
      {"4 bytes short", false, 4, 6, 22, 1, 8},
      {"first, 5 bytes short", true, 5, 7, 31, 7, 0},
      {"first, 6 bytes short", true, 6, 7, 24, 0, 8},
      {"no frame begins", false, 0, 0, 16, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t header[64];
    // S goes in as the number of missing payload bytes and comes back as the size of the padding
    // packet.
    uint32_t H = 0, S = c.shortfall;
    const uint32_t N = 2008 - c.shortfall;
    packer.MakePESHeader(N, c.frames, 0, 3, c.first, header, &H, &S);
    EXPECT_EQ(c.headerSize, H);
    EXPECT_EQ(c.padding, S);
    // Whatever the split, header, payload and padding must fill the packet exactly.
    EXPECT_EQ(2034u, H + N + S);
    EXPECT_EQ(H + N - 6, static_cast<uint32_t>((header[4] << 8) | header[5]));
    EXPECT_EQ(H - 9 - 7, header[8]);
    // Header data that is not stuffing: 5 bytes of PTS, 3 more for the extension in the first
    // packet, none when no frame begins.
    const uint32_t fixed = c.first ? 8 : (c.frames ? 5 : 0);
    EXPECT_EQ(c.stuffingBytes, static_cast<uint32_t>(std::count(header + 9 + fixed, header + H - 7, 0xFF)));
    // Together with the count above this shows that every byte in the stuffing area is 0xFF, and
    // not only that enough of them are.
    EXPECT_EQ(c.stuffingBytes, H - 7 - 9 - fixed);
    // The frame number passed in is 3; a packet in which no frame begins shows 31 instead.
    EXPECT_EQ(c.frames ? 3u : 31u, header[H - 3] & 0x1Fu);
  }
}

TEST_F(AudioESTest, LPCMFormatChecks) {
  struct Case {
    const char* name;
    uint32_t rate, channels, bits;
    int32_t status;
    const char* text;
  } cases[] = {
      {"44.1 kHz", 44100, 2, 16, kErrPCMInvalidAudio, "Invalid audio data (rate=44100,channel=2,bit=16)\n"},
      {"3 channels", 48000, 3, 16, kErrPCMInvalidAudio, "Invalid audio data (rate=48000,channel=3,bit=16)\n"},
      {"24 bit", 48000, 2, 24, kErrPCMInvalidAudio, "Invalid audio data (rate=48000,channel=2,bit=24)\n"},
      {"8 bit", 48000, 2, 8, kErrPCMNot16Bit, "VOB only support 16bit audio (8 not)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemInput in(Counting(4000));
    CPCMAudioES es;
    SetPCM(es, c.rate, c.channels, c.bits);
    // Open takes any format; the limits of the VOB form are checked by the first Read.
    ASSERT_EQ(0, es.Open(&in, nullptr));
    ClearLog();
    CAudioVOB_PES pes;
    uint32_t isEnd = 0;
    EXPECT_EQ(c.status, es.Read(&pes, &isEnd));
    EXPECT_TRUE(pes.IsEmpty());
    EXPECT_TRUE(Logged(c.text)) << Log();
  }
  // There is no program-stream form: nothing is filled and isEnd is left alone.
  MemInput in(Counting(4000));
  CPCMAudioES es;
  SetPCM(es, 48000, 2, 16);
  ASSERT_EQ(0, es.Open(&in, nullptr));
  FakeMux mux(2048, 18, 0, 0xBD);
  CAudioVOB_PES pes;
  // An arbitrary value that would change if the call wrote an end flag.
  uint32_t isEnd = 42;
  EXPECT_EQ(0, es.ReadForPS(&pes, &isEnd, &mux));
  EXPECT_EQ(42u, isEnd);
  EXPECT_TRUE(pes.IsEmpty());
}

// The header goes out once, before the first samples, and only when the output is still empty.
// 16-bit samples are queued with the swap attribute, since WAV is little-endian and the samples
// arrive big-endian; 8-bit samples have no byte order.
TEST_F(AudioESTest, LPCMWriteQueuesWAVHeaderAndSwappedSamples) {
  struct Case {
    const char* name;
    uint32_t channels, bits;
    uint64_t existing;
    uint16_t sampleAttribute;
    bool header;
  } cases[] = {
      {"16-bit stereo, new file", 2, 16, 0, kStreamWriteSwapBytes, true},
      {"8-bit mono, new file", 1, 8, 0, 0, true},
      {"appending", 2, 16, 1000, kStreamWriteSwapBytes, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemInput out(Bytes{});
    out.outputSize = c.existing;
    RecordingQueue queue;
    CPCMAudioES es;
    SetPCM(es, 48000, c.channels, c.bits);
    ASSERT_EQ(0, es.Open(&out, &queue));
    ASSERT_EQ(0, es.Write(new VectorArea({{1, 2, 3, 4}}), 0));
    ASSERT_EQ(0, es.Write(new VectorArea({{5, 6}}), 0));
    // Two writes give two sample requests, plus one for the header of a new file; the second write
    // must not add another header.
    ASSERT_EQ(c.header ? 3u : 2u, queue.requests.size());
    size_t i = 0;
    if (c.header) {
      const auto& h = queue.requests[i++];
      EXPECT_EQ(0, h.attribute);
      ASSERT_EQ(44u, h.bytes.size());
      const uint32_t block = c.bits / 8 * c.channels;
      // The sizes are those of a file without samples: 36 in the RIFF chunk and 0 in the data
      // chunk. At 192000 bytes per second for 16-bit stereo the rate needs three bytes.
      const Bytes expected = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                              16, 0, 0, 0, 1, 0, static_cast<uint8_t>(c.channels), 0,
                              0x80, 0xBB, 0, 0,  // 48000
                              static_cast<uint8_t>(48000 * block), static_cast<uint8_t>(48000 * block >> 8),
                              static_cast<uint8_t>(48000 * block >> 16), 0,
                              static_cast<uint8_t>(block), 0, static_cast<uint8_t>(c.bits), 0,
                              'd', 'a', 't', 'a', 0, 0, 0, 0};
      EXPECT_EQ(expected, h.bytes);
    }
    // The bytes are queued in their original order; the swap is only requested through the
    // attribute.
    EXPECT_EQ(Bytes({1, 2, 3, 4}), queue.requests[i].bytes);
    EXPECT_EQ(c.sampleAttribute, queue.requests[i].attribute);
    EXPECT_EQ(c.sampleAttribute, queue.requests[i + 1].attribute);
  }
  CPCMAudioES es;
  SetPCM(es, 48000, 2, 16);
  // With a known data size the RIFF size at offset 4 is that size plus 36, and the data size at
  // offset 40 is the size itself.
  const auto h = es.MakeWAVHeader(1000);
  EXPECT_EQ(1036u, h[4] | (h[5] << 8) | (h[6] << 16) | (uint32_t{h[7]} << 24));
  EXPECT_EQ(1000u, h[40] | (h[41] << 8) | (h[42] << 16) | (uint32_t{h[43]} << 24));
}

// Whether the header was written is remembered per opening, so Close must reset it. Both rounds
// share one queue, which makes the order header, samples, header, samples.
TEST_F(AudioESTest, LPCMWriteStartsANewWAVAfterClose) {
  MemInput out(Bytes{});  // stays empty: each open finds an output without samples
  RecordingQueue queue;
  CPCMAudioES es;
  SetPCM(es, 48000, 2, 16);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(0, es.Open(&out, &queue));
    ASSERT_EQ(0, es.Write(new VectorArea({{1, 2, 3, 4}}), 0));
    EXPECT_EQ(0, es.Close());
  }
  ASSERT_EQ(4u, queue.requests.size());
  for (size_t i : {0u, 2u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(44u, queue.requests[i].bytes.size());  // the WAV header
    EXPECT_EQ(Bytes({1, 2, 3, 4}), queue.requests[i + 1].bytes);
  }
}

// ---- program-stream form ---------------------------------------------------------------------------------------

TEST_F(AudioESTest, ProgramStreamPayloadsJoinToTheInput) {
  struct Case {
    const char* name;
    bool ac3;
    uint16_t pack, systemHeader, map;
  } cases[] = {
      {"AC-3, 2048-byte packs", true, 2048, 18, 0},
      {"AC-3, map in every pack", true, 2324, 18, 36},
      {"MPEG-1, 2048-byte packs", false, 2048, 18, 0},
      {"MPEG-1, 4096-byte packs", false, 4096, 24, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = c.ac3 ? MakeAC3(0, 30, 2, 1792, 9) : MakeMP2(14, 1, 0, 1152, 11);
    MemInput in(data, 900);
    // The audio id is used for MPEG-1 audio only; AC-3 stays in private_stream_1, 0xBD, whatever
    // the mux says.
    FakeMux mux(c.pack, c.systemHeader, c.map, 0xC3);
    CAC3AudioES ac3;
    CMPEG1AudioES mpa;
    CAudioES& es = c.ac3 ? static_cast<CAudioES&>(ac3) : static_cast<CAudioES&>(mpa);
    ASSERT_EQ(0, c.ac3 ? ac3.Open(&in, nullptr) : mpa.Open(&in, nullptr));
    std::vector<Packet> packets;
    ASSERT_EQ(0, ReadAll(es, &packets, &mux));
    ASSERT_GT(packets.size(), 1u);
    Bytes joined;
    uint32_t pts = kInitialPTS;
    for (size_t i = 0; i < packets.size(); ++i) {
      SCOPED_TRACE(i);
      const Bytes& b = packets[i].bytes;
      const PesView v = ParsePes(b);  // skips the header by its data length, private bytes included
      EXPECT_EQ(c.ac3 ? 0xBD : 0xC3, v.streamId);
      // A packet fills what the pack header (14 bytes), system header and map leave over: 2324 -
      // 18 - 36 - 14 = 2256. The room for both is set aside in every pack.
      EXPECT_EQ(c.pack - c.systemHeader - c.map - 14u, b.size());
      EXPECT_EQ(i == 0, (v.flags & 0x01) != 0);
      // A packet need not carry a PTS, but the expected time below moves on by the frames of each
      // packet, so the next PTS found must still match.
      if (v.hasPTS) {
        EXPECT_EQ(pts, v.pts);
      }
      pts += packets[i].frames * (c.ac3 ? 2880 : 2160);
      // No private bytes are skipped here, unlike in the VOB form: the payload begins directly
      // after the header data.
      joined.insert(joined.end(), b.begin() + v.payloadAt, b.begin() + v.end);
    }
    EXPECT_EQ(data, joined);
  }
}

// ---- ffmpeg as the oracle --------------------------------------------------------------------------------------

TEST_F(AudioESTest, VOBPacketsDemuxBackToTheInput) {
  struct Case {
    const char* name;
    const char* encode;  // ffmpeg output options for the fixture
    const char* format;  // ffmpeg's raw format for the demuxed stream
    bool ac3;
  } cases[] = {
      {"AC-3 448 kbit/s", "-c:a ac3 -b:a 448k -f ac3", "ac3", true},
      {"AC-3 192 kbit/s mono", "-ac 1 -c:a ac3 -b:a 192k -f ac3", "ac3", true},
      {"MP2 384 kbit/s", "-c:a mp2 -b:a 384k -f mp2", "mp2", false},
      {"MP2 192 kbit/s", "-c:a mp2 -b:a 192k -f mp2", "mp2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Path("in.es"), vob = Path("x.vob"), out = Path("out.es");
    ASSERT_TRUE(qv::test::Ffmpeg(qv::test::Tone(48000, 2) + " -t 2 " + c.encode + " " + in));
    const Bytes data = qv::test::ReadFileBytes(in);
    // Guards against a fixture too short to fill several packets.
    ASSERT_GT(data.size(), 10000u);
    MemInput input(data, 4096);
    CAC3AudioES ac3;
    CMPEG1AudioES mpa;
    CAudioES& es = c.ac3 ? static_cast<CAudioES&>(ac3) : static_cast<CAudioES&>(mpa);
    ASSERT_EQ(0, c.ac3 ? ac3.Open(&input, nullptr) : mpa.Open(&input, nullptr));
    std::vector<Packet> packets;
    ASSERT_EQ(0, ReadAll(es, &packets));
    SaveVOB(vob, packets);
    // The stream is copied, not decoded, so the demuxed file has to equal the input byte for byte.
    ASSERT_TRUE(qv::test::Ffmpeg("-f mpeg -i " + vob + " -map 0:a -c copy -f " + c.format + " " + out));
    EXPECT_EQ(data, qv::test::ReadFileBytes(out));
  }
}

TEST_F(AudioESTest, LPCMPacketsDecodeToTheWAVSamples) {
  struct Case {
    const char* name;
    uint32_t channels;
    // A partial last frame would be dropped by the packer and the comparison would fail. 2 s are
    // 96000 samples or 1200 frames, 0.5 s are 24000 or 300.
    const char* duration;  // a whole number of 80-sample frames
  } cases[] = {{"stereo", 2, "2"}, {"mono", 1, "0.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = Path("a.wav"), vob = Path("lpcm.vob"), out = Path("out.raw");
    // The extra options keep metadata chunks out of the file, so the samples start right after the
    // 44-byte header.
    ASSERT_TRUE(qv::test::Ffmpeg(qv::test::Tone(48000, static_cast<int>(c.channels)) + " -t " + c.duration +
                                 " -c:a pcm_s16le -bitexact -map_metadata -1 " + wav));
    const Bytes file = qv::test::ReadFileBytes(wav);
    ASSERT_GT(file.size(), 44u);
    const Bytes samples(file.begin() + 44, file.end());
    // A frame of 80 samples has 160 bytes per channel; this confirms that the fixture ends on a
    // frame boundary.
    ASSERT_EQ(0u, samples.size() % (160 * c.channels));
    Bytes bigEndian(samples.size());  // the board delivers big-endian samples
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      bigEndian[i] = samples[i + 1];
      bigEndian[i + 1] = samples[i];
    }
    MemInput input(bigEndian, 3000);
    CPCMAudioES es;
    SetPCM(es, 48000, c.channels, 16);
    ASSERT_EQ(0, es.Open(&input, nullptr));
    std::vector<Packet> packets;
    ASSERT_EQ(0, ReadAll(es, &packets));
    uint64_t sampleCount = 0;
    for (const auto& p : packets) sampleCount += p.samples;
    // The total of the records must match the input: nothing dropped, nothing zero-filled.
    EXPECT_EQ(samples.size() / (2 * c.channels), sampleCount);
    SaveVOB(vob, packets);
    // ffmpeg decodes the big-endian LPCM back to little-endian, so the result can be compared with
    // the WAV samples directly.
    ASSERT_TRUE(qv::test::Ffmpeg("-f mpeg -i " + vob + " -map 0:a -f s16le " + out));
    EXPECT_EQ(samples, qv::test::ReadFileBytes(out));
  }
}

}  // namespace
