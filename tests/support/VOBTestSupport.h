#pragma once
// Builds a VOB in memory from an ffmpeg-made video stream (served in the board's form) and an audio elementary
// stream, serving the multiplexer's requests the way the VOB format thread does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QvOutput.h"
#include "stream/es/CAC3AudioES.h"
#include "stream/es/CMPEG1AudioES.h"
#include "stream/es/CPCMAudioES.h"
#include "stream/es/CMPEG2VideoES.h"
#include "stream/mux/CVOB_AVSystem.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/BoardStream.h"

namespace qv::test {

using ByteVector = std::vector<uint8_t>;

class VOBMemorySink : public CStream {
 public:
  int32_t Close() override { return 0; }
  int32_t Read(CPluralArea**, uint32_t, uint32_t*, uint32_t*) override { return -1; }
  int32_t Unread(CPluralArea*, uint32_t) override { return -1; }
  int32_t Write(CPluralArea* area, uint16_t) override {
    const ByteVector b = qv::test::Bytes(*area);
    bytes.insert(bytes.end(), b.begin(), b.end());
    ++writes;
    delete area;
    return 0;
  }
  int32_t Seek(uint32_t, uint32_t*) override { return -1; }
  int32_t Tell(uint32_t pos[2]) override { pos[0] = pos[1] = 0; return -1; }
  int32_t SetEndOfFile() override { return -1; }
  int32_t Flush() override { return 0; }
  int32_t GetStreamSize(uint32_t size[2]) override { size[0] = size[1] = 0; return -1; }
  ByteVector bytes;
  uint32_t writes = 0;
};

/// A finished audio file served as the encode FIFO serves it.
class VOBAudioInput : public CStream {
 public:
  explicit VOBAudioInput(const ByteVector& data) : m_data(data) {}
  int32_t Close() override { return 0; }
  int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override {
    const size_t take = std::min<size_t>(size, m_data.size() - m_pos);
    *area = nullptr;
    *read = static_cast<uint32_t>(take);
    *end = m_pos + take == m_data.size() ? 1 : 0;
    m_last = take;
    if (take == 0) return 0;
    *area = new qv::test::VectorArea({ByteVector(m_data.begin() + m_pos, m_data.begin() + m_pos + take)});
    m_pos += take;
    return 0;
  }
  int32_t Unread(CPluralArea*, uint32_t keep) override {
    if (keep > m_last) return -1;
    m_pos -= m_last - keep;
    m_last = 0;
    return 0;
  }
  int32_t Write(CPluralArea*, uint16_t) override { return -1; }
  int32_t Seek(uint32_t, uint32_t*) override { return -1; }
  int32_t Tell(uint32_t pos[2]) override { pos[0] = pos[1] = 0; return -1; }
  int32_t SetEndOfFile() override { return -1; }
  int32_t Flush() override { return -1; }
  int32_t GetStreamSize(uint32_t size[2]) override { size[0] = size[1] = 0; return -1; }

 private:
  const ByteVector& m_data;
  size_t m_pos = 0;
  size_t m_last = 0;
};

/// kLPCM takes 16-bit stereo samples already big-endian, as the WAV file stream serves them.
enum class VOBAudio { kAC3, kMPEG1, kLPCM };

inline ByteVector LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

/// Makes the fixtures (2 s of 29.97 Hz video, 48 kHz audio) in `dir`; false when ffmpeg fails.
inline bool MakeVOBFixtures(const std::string& dir) {
  const std::string sine = "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:sample_rate=48000 -ac 2 -t 2 ";
  return std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 2"
                      " -aspect 4:3 -c:v mpeg2video -b:v 6M -minrate 6M -maxrate 6M -bufsize 1835008 -g 15 -bf 2 -flags +cgop"
                      " -sc_threshold 1000000000 -f mpeg2video " + dir + "/v.m2v").c_str()) == 0 &&
         std::system((sine + "-c:a mp2 -b:a 384k -f mp2 " + dir + "/a.mp2").c_str()) == 0 &&
         std::system((sine + "-c:a ac3 -b:a 448k -f ac3 " + dir + "/a.ac3").c_str()) == 0;
}

/// Multiplexes `video` (an elementary stream ending with its sequence end code) with `audio` into `sink` and
/// `list`; returns the multiplexer's status word.
/// `packsPerRequest` as CVOB_AVSystem::SetPacksPerRequest. A memory sink must hold every pack once the end is
/// requested, before the multiplexer closes.
inline uint16_t MultiplexVOB(const ByteVector& video, const ByteVector& audio, VOBAudio kind, CStream* sink,
                             CVOBUList* list, uint32_t packsPerRequest = 0) {
  constexpr uint32_t kStartPTM = 17162;
  const BoardStream board = MakeBoardStream(video, 4);
  BoardVideoInput videoInput(board, {4096, 777, 20000});
  VOBAudioInput audioInput(audio);

  CMPEG2VideoES videoES;
  SVideoVOBParam vp{};
  EXPECT_EQ(0, videoES.GetVOBParam(&vp));
  vp.udwInitialPTS = kStartPTM;
  EXPECT_EQ(0, videoES.SetVOBParam(&vp));
  EXPECT_EQ(0, videoES.SetFrameRate(299700));
  EXPECT_EQ(0, videoES.Open(&videoInput, nullptr));
  CAC3AudioES ac3;
  CMPEG1AudioES mpa;
  CPCMAudioES pcm;
  ac3.m_VOBParam.udwInitialPTS = kStartPTM;
  mpa.m_VOBParam.udwInitialPTS = kStartPTM;
  pcm.m_VOBParam.udwInitialPTS = kStartPTM;
  pcm.udwSampleRate = 48000;
  pcm.udwNumChannel = 2;
  pcm.udwBitPerSample = 16;
  const bool isAC3 = kind == VOBAudio::kAC3, isPCM = kind == VOBAudio::kLPCM;
  CAudioES& audioES = isAC3 ? static_cast<CAudioES&>(ac3)
                      : isPCM ? static_cast<CAudioES&>(pcm)
                              : static_cast<CAudioES&>(mpa);
  EXPECT_EQ(0, isAC3 ? ac3.Open(&audioInput, nullptr)
               : isPCM ? pcm.Open(&audioInput, nullptr)
                       : mpa.Open(&audioInput, nullptr));

  SPSParams p{};
  p.dbSamplingRate = 48000;
  p.iNumChannel = 2;
  p.iSamplingBit = 16;
  p.dbFrameRate = 299700;
  p.udwVOBID = p.udwCELLID = 0xFFFFFFFF;
  p.udwStartPTM = kStartPTM;
  p.udwAudioBitRate = isAC3 ? 448000 : isPCM ? 1536000 : 384000;
  p.udwVideoBitRate = 6000000;
  p.udwPlayTimeOf1AudioFrame = isAC3 ? 2880 : isPCM ? 150 : 2160;
  p.udwAudioBound = isAC3 || isPCM ? 0 : 1;
  const uint16_t audio = isAC3 ? kQvOutAC3 : isPCM ? kQvOutLPCM : kQvOutMPEG1Audio;
  p.fuwOutFormat = static_cast<uint16_t>(kQvOutVOB | kQvOutVideoES | audio);

  uint16_t status = 0;
  {
    CVOB_AVSystem mux;
    EXPECT_EQ(0, mux.SetVOBParams(&p));
    mux.SetPacksPerRequest(packsPerRequest);
    uint16_t request = 0;
    EXPECT_EQ(0, mux.Open(sink, list, &request, nullptr));
    videoInput.Feed();
    for (int guard = 0; request != kVOBRequestEnd && guard < 1000000; ++guard) {
      uint32_t isEnd = 0;
      int32_t rc = 0;
      if (request == kVOBRequestAudio) {
        CAudioVOB_PES pes;
        rc = audioES.Read(&pes, &isEnd);
        if (rc == 0 && (!pes.IsEmpty() || isEnd)) rc = mux.Write(&pes, static_cast<int32_t>(isEnd), &request);
      } else {
        EXPECT_EQ(kVOBRequestVideo, request);
        CVideoVOB_PES pes;
        rc = videoES.Read(&pes, &isEnd);
        if (rc == 0 && (!pes.IsEmpty() || isEnd))
          rc = mux.Write(&pes, static_cast<int32_t>(isEnd), &request);
        else if (rc == 0)
          videoInput.Feed();
      }
      EXPECT_EQ(0, rc);
      if (rc < 0) break;
    }
    EXPECT_EQ(kVOBRequestEnd, request);
    uint32_t frames = 0, samples = 0, bytes[2] = {};
    EXPECT_EQ(0, mux.GetStatus(&frames, &samples, bytes, &status));
    EXPECT_EQ(board.pictures.size(), frames);
    if (const auto* memory = dynamic_cast<const VOBMemorySink*>(sink)) {
      EXPECT_EQ(qv::stream::JoinWords(bytes), memory->bytes.size());
    }
  }
  return status;
}

}  // namespace qv::test
