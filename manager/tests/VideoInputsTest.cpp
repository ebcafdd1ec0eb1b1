// The input creators. Video: the frame rate and start PTS by video format, the encoder parameters taken into the
// video object, the multiplexer's video fields, and a refused format publishing nothing. Audio: the rate, channels
// and bits by the board's codes, and with a multiplexer record its audio fields and the packer's start PTS.

#include "manager/AudioInputs.h"
#include "manager/VideoInputs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "manager/ManagerRecord.h"
#include "stream/es/CAC3AudioES.h"
#include "stream/es/CMPEG1AudioES.h"
#include "stream/es/CPCMAudioES.h"
#include "stream/es/CMPEG2VideoES.h"
#include "stream/es/SPSParams.h"
#include "stream/fifo/CVideoFIFOStream.h"
#include "stream/log/CLogObject.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/LoggedTest.h"

namespace {

/// Counts the reads the video object makes; delivers nothing.
class RecordingStream : public qv::test::RefusingStream {
 public:
  int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override {
    *area = nullptr;
    *read = 0;
    *end = 0;
    lastSize = size;
    ++reads;
    return 0;
  }

  uint32_t lastSize = 0;
  int reads = 0;
};

using Creator = int32_t (*)(CEncObject*, CEncParam*, CEncStatus*, CStream*, SPSParams*);

struct Case {
  const char* name;
  Creator create;
  uint16_t format;
  uint32_t isDeleteSequenceEnd;
  uint32_t isUserParam;
  bool withRecord;
  int32_t status;
  uint32_t frameRate;
  uint32_t initialPTS;  // also the start PTM with a record
};

const Case kCases[] = {
    {"VOB NTSC", CreateInputMPEG2_VIDEO, 0, 0, 0, false, 0, 299700, kPESDefaultInitialPTS},
    {"VOB PAL, delete end, record", CreateInputMPEG2_VIDEO, 1, 1, 1, true, 0, 250000, 20762},
    {"PS NTSC, user ids", CreateInputMPEG2_VIDEO_forPS, 0, 1, 1, true, 0, 299700, 20165},
    {"PS PAL, no user ids", CreateInputMPEG2_VIDEO_forPS, 1, 0, 0, true, 0, 250000, 20762},
    {"VOB format 2", CreateInputMPEG2_VIDEO, 2, 0, 0, true, -31605, 0, 0},
    {"PS format 7", CreateInputMPEG2_VIDEO_forPS, 7, 0, 0, false, -31605, 0, 0},
};

class VideoInputsTest : public qv::test::LoggedTest {
 protected:
  VideoInputsTest() : LoggedTest("print error") {}

  char m_outName[32] = "out.m2v";
  SDMA_FIFO m_dma{4, 16, 128};
};

TEST_F(VideoInputsTest, CreatorsTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    SqvEncConditionRT cond{};
    cond.fuwOutFormat = kQvOutVideoES;
    cond.fuwOutType = kQvOutTypeFile;
    cond.pOut[0] = m_outName;
    cond.pOut[1] = m_outName;
    cond.encParam.isDeleteSequenceEnd = c.isDeleteSequenceEnd;
    cond.encParam.videoParam.fuwType = c.format;
    cond.encParam.videoParam.udwBitRate = 6'000'000;
    cond.encParam.vobParam.isUserParam = c.isUserParam;
    cond.encParam.vobParam.udwVOBID = 5;
    cond.encParam.vobParam.udwCELLID = 9;
    int32_t rc = -1;
    CEncParam param(&cond, &m_dma, &rc);
    ASSERT_EQ(0, rc);
    CEncStatus status;
    RecordingStream input;
    SPSParams ps{};
    ps.uwPackSize = 2048;

    ASSERT_EQ(c.status, c.create(nullptr, &param, &status, &input, c.withRecord ? &ps : nullptr));
    std::unique_ptr<CVideoES> published(status.Streams().pInVideo.exchange(nullptr));
    if (c.status < 0) {
      EXPECT_EQ(nullptr, published);
      EXPECT_NE(std::string::npos, Log().find("# Error: " + std::to_string(c.status) + " : ")) << Log();
      EXPECT_EQ(0u, ps.dbFrameRate);
      continue;
    }
    auto* video = dynamic_cast<CMPEG2VideoES*>(published.get());
    ASSERT_NE(nullptr, video);
    uint32_t rate = 0;
    EXPECT_EQ(0, video->GetFrameRate(&rate));
    EXPECT_EQ(c.frameRate, rate);
    SVideoVOBParam vob{};
    EXPECT_EQ(0, video->GetVOBParam(&vob));
    EXPECT_EQ(c.isDeleteSequenceEnd, vob.isDeleteSequenceEnd);
    EXPECT_EQ(1u, vob.fudwOriginalOrCopy);
    EXPECT_EQ(c.initialPTS, vob.udwInitialPTS);

    if (c.withRecord) {
      EXPECT_EQ(c.frameRate, ps.dbFrameRate);
      EXPECT_EQ(6'000'000u, ps.udwVideoBitRate);
      EXPECT_EQ(c.isUserParam ? 5u : 0xFFFFFFFFu, ps.udwVOBID);
      EXPECT_EQ(c.isUserParam ? 9u : 0xFFFFFFFFu, ps.udwCELLID);
      EXPECT_EQ(c.initialPTS, ps.udwStartPTM);
      EXPECT_EQ(2048, ps.uwPackSize);  // the creator fills only its own fields
    }

    // Opened in read mode on the given stream: a read asks it for the first picture header.
    CVideoVOB_PES pes;
    uint32_t isEnd = 1;
    EXPECT_EQ(0, video->Read(&pes, &isEnd));
    EXPECT_TRUE(pes.IsEmpty());
    EXPECT_EQ(0u, isEnd);
    EXPECT_EQ(1, input.reads);
    EXPECT_EQ(kVideoReadPictureHeader, input.lastSize);
  }
}

struct AudioCase {
  const char* name;
  Creator create;
  uint16_t rateCode;
  uint16_t modeCode;        // channel configuration or coding mode
  uint16_t bitsOrRateCode;  // quantization (LPCM) or bit-rate code
  uint16_t videoFormat;
  bool withRecord;
  uint32_t rate, channels, bits, bitRate, frameTime, bound, initialPTS;
};

const AudioCase kAudioCases[] = {
    {"LPCM 48k stereo 16, NTSC", CreateInputPCMWAV, 0, 2, 1, 0, true, 48000, 2, 16, 1'536'000, 150, 0, 20165},
    {"LPCM 32k mono 8, PAL", CreateInputPCMWAV, 2, 1, 0, 1, true, 32000, 1, 8, 256'000, 150, 0, 20762},
    {"AC-3 48k 2/0 448k, PAL", CreateInputAC3wTC_AUDIO, 0, 2, 15, 1, true, 48000, 2, 16, 448'000, 2880, 0, 20762},
    {"AC-3 44.1k 1/0 32k, format 5", CreateInputAC3wTC_AUDIO, 1, 1, 0, 5, true, 44100, 1, 16, 32'000, 3134, 0,
     kPESDefaultInitialPTS},
    {"MPEG audio 48k mono 384k", CreateInputMPEG1_AUDIO, 0, 0, 14, 0, true, 48000, 1, 16, 384'000, 2160, 1, 20165},
    {"MPEG audio 32k stereo 224k", CreateInputMPEG1_AUDIO, 2, 3, 11, 0, true, 32000, 2, 16, 224'000, 3240, 1, 20165},
    {"MPEG audio without a record", CreateInputMPEG1_AUDIO, 3, 3, 11, 0, false, 44100, 2, 16, 0, 0, 0,
     kPESDefaultInitialPTS},
};

uint32_t InitialPTSOf(CAudioES* es) {
  if (auto* p = dynamic_cast<CPCMAudioES*>(es)) return p->m_VOBParam.udwInitialPTS;
  if (auto* a = dynamic_cast<CAC3AudioES*>(es)) return a->m_VOBParam.udwInitialPTS;
  if (auto* m = dynamic_cast<CMPEG1AudioES*>(es)) return m->m_VOBParam.udwInitialPTS;
  return 0;
}

TEST_F(VideoInputsTest, AudioCreatorsTable) {
  for (const AudioCase& c : kAudioCases) {
    SCOPED_TRACE(c.name);
    SqvEncConditionRT cond{};
    cond.fuwOutFormat = kQvOutVideoES;
    cond.fuwOutType = kQvOutTypeFile;
    cond.pOut[0] = m_outName;
    cond.pOut[1] = m_outName;
    cond.encParam.videoParam.fuwType = c.videoFormat;
    cond.encParam.pcmParam.fuwSampleRate = c.rateCode;
    cond.encParam.pcmParam.fuwChannelConfig = c.modeCode;
    cond.encParam.pcmParam.fuwQuantization = c.bitsOrRateCode;
    cond.encParam.ac3Param.fuwSampleRate = c.rateCode;
    cond.encParam.ac3Param.fuwAudioCodingMode = c.modeCode;
    cond.encParam.ac3Param.fuwBitRate = c.bitsOrRateCode;
    cond.encParam.mp2Param.fuwSampleRate = c.rateCode;
    cond.encParam.mp2Param.fuwCodingMode = c.modeCode;
    cond.encParam.mp2Param.fuwBitRate = c.bitsOrRateCode;
    int32_t rc = -1;
    CEncParam param(&cond, &m_dma, &rc);
    ASSERT_EQ(0, rc);
    CEncStatus status;
    RecordingStream input;
    SPSParams ps{};
    ps.uwPackSize = 2048;

    ASSERT_EQ(0, c.create(nullptr, &param, &status, &input, c.withRecord ? &ps : nullptr));
    std::unique_ptr<CAudioES> es(status.Streams().pInAudio.exchange(nullptr));
    ASSERT_NE(nullptr, es);
    EXPECT_EQ(c.rate, es->udwSampleRate);
    EXPECT_EQ(c.channels, es->udwNumChannel);
    EXPECT_EQ(c.bits, es->udwBitPerSample);
    EXPECT_EQ(c.initialPTS, InitialPTSOf(es.get()));
    EXPECT_EQ(c.withRecord ? c.rate : 0u, ps.dbSamplingRate);
    EXPECT_EQ(c.withRecord ? c.channels : 0u, ps.iNumChannel);
    EXPECT_EQ(c.withRecord ? c.bits : 0u, ps.iSamplingBit);
    EXPECT_EQ(c.bitRate, ps.udwAudioBitRate);
    EXPECT_EQ(c.frameTime, ps.udwPlayTimeOf1AudioFrame);
    EXPECT_EQ(c.bound, ps.udwAudioBound);
    EXPECT_EQ(2048, ps.uwPackSize);
  }
}

}  // namespace
