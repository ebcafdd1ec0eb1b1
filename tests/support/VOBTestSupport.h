#pragma once
// Builds a VOB in memory from an ffmpeg-made video stream (served in the board's form) and an audio elementary
// stream, serving the multiplexer's requests the way the VOB format thread does.

#include <gtest/gtest.h>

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
#include "tests/support/Fixtures.h"
#include "tests/support/Shell.h"

namespace qv::test {

using ByteVector = std::vector<uint8_t>;

/// kLPCM takes 16-bit stereo samples already big-endian, as the WAV file stream serves them.
enum class VOBAudio { kAC3, kMPEG1, kLPCM };

/// Makes the fixtures in `dir`: 2 s of 29.97 Hz video (v.m2v) and of 48 kHz audio as MPEG-1 audio (a.mp2) and
/// AC-3 (a.ac3); false when ffmpeg fails.
inline bool MakeVOBFixtures(const std::string& dir) {
  const std::string tone = Tone(48000, 2) + " -t 2 ";
  return Ffmpeg(TestPattern("720x480", "30000/1001") + " -t 2 -aspect 4:3 " + BoardVideo("6M", 15, 2) + " " + dir +
                "/v.m2v") &&
         Ffmpeg(tone + "-c:a mp2 -b:a 384k -f mp2 " + dir + "/a.mp2") &&
         Ffmpeg(tone + "-c:a ac3 -b:a 448k -f ac3 " + dir + "/a.ac3");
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
  AudioFileInput audioInput(audio);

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
    if (const auto* memory = dynamic_cast<const MemorySink*>(sink)) {
      EXPECT_EQ(qv::stream::JoinWords(bytes), memory->bytes.size());
    }
  }
  return status;
}

}  // namespace qv::test
