// Raw input conversion: the pixel kernel, the field and line orders, the refusals (every one before anything is
// written, and under AddressSanitizer without touching a byte outside the packet or the block), and a real picture
// and real audio checked against ffmpeg.
#include "manager/RawConvert.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QvOutput.h"
#include "manager/CEncObject.h"
#include "manager/CManParam.h"
#include "manager/ManagerRecord.h"
#include "stream/fifo/CRawBlock.h"
#include "tests/support/Files.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace {

using namespace qv::manager;

SqvVideoInfo Video(int16_t width, int16_t lines, uint16_t pixelType = 2, int16_t align = -1) {
  SqvVideoInfo v{};
  v.fuwPixelType = pixelType;
  v.wNumPixelOfLine = width;
  v.wNumLine = lines;
  v.wByteOfLineAlign = align >= 0 ? align : static_cast<int16_t>(width * (pixelType == 2 ? 3 : 4));
  v.fuwLineOrderType = 1;
  v.fuwFieldType = 1;
  return v;
}

std::vector<uint8_t> BlockBytes(CRawBlock& block) {
  uint32_t size = 0;
  uint8_t* buffer = nullptr;
  EXPECT_EQ(0, block.GetArea(&size, &buffer));
  return std::vector<uint8_t>(buffer, buffer + size);
}

void Fill(CRawBlock& block, uint8_t value) {
  uint32_t size = 0;
  uint8_t* buffer = nullptr;
  ASSERT_EQ(0, block.GetArea(&size, &buffer));
  std::fill(buffer, buffer + size, value);
}

using qv::test::Ffmpeg;
using qv::test::ReadFileBytes;

// ---- the pixel-pair kernel ----------------------------------------------------------------------------------------

TEST(RawConvertTest, PixelPairsFollowTheIntegerFormulas) {
  struct Case {
    const char* name;
    std::array<uint8_t, 3> p0, p1;  // B, G, R
    std::array<uint8_t, 4> yuyv;    // Y0, Cb, Y1, Cr
  };
  // Y = (299R + 587G + 114B) / 1000 with 0 -> 1 and 255 -> 254; Cb = (1000B - S) * 127 / 225930 + 128 and
  // Cr = (1000R - S) * 127 / 178755 + 128, truncated toward zero, from the even pixel.
  const Case cases[] = {
      {"white", {255, 255, 255}, {255, 255, 255}, {254, 128, 254, 128}},
      {"black", {0, 0, 0}, {0, 0, 0}, {1, 128, 1, 128}},
      {"blue", {255, 0, 0}, {255, 0, 0}, {29, 255, 29, 108}},   // Cr: -29070 * 127 / 178755 = -20.6
      {"red", {0, 0, 255}, {0, 0, 255}, {76, 86, 76, 255}},     // Cb: -76245 * 127 / 225930 = -42.9
      {"red then blue", {0, 0, 255}, {255, 0, 0}, {76, 86, 29, 255}},  // chroma of the even pixel only
      {"green", {0, 255, 0}, {0, 255, 0}, {149, 44, 149, 22}},  // S 149685: Cb -84.1, Cr -106.3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint16_t pixelType : {2, 1}) {
      const size_t bpp = pixelType == 2 ? 3 : 4;
      std::vector<uint8_t> line(2 * bpp, 0xEE);  // the fourth byte of a 4-byte pixel is junk and unread
      std::copy(c.p0.begin(), c.p0.end(), line.begin());
      std::copy(c.p1.begin(), c.p1.end(), line.begin() + bpp);
      std::vector<uint8_t> out(6, 0x55);
      Rgb2YuvPixelPairs(2, 2, line.data(), out.data(), pixelType);
      EXPECT_EQ(0x55, out[0]);
      EXPECT_EQ(0x55, out[1]);
      EXPECT_EQ((std::vector<uint8_t>{c.yuyv.begin(), c.yuyv.end()}), std::vector<uint8_t>(out.begin() + 2, out.end()))
          << "pixel type " << pixelType;
    }
  }
}

TEST(RawConvertTest, OddLastPixelStaysInsideItsLine) {
  const std::vector<uint8_t> line = {0, 0, 255, 255, 0, 0, 255, 255, 255};  // red, blue, white: 9 bytes exactly
  std::vector<uint8_t> out(6);                                             // 3 pixels, 2 bytes each
  Rgb2YuvPixelPairs(3, 0, line.data(), out.data(), 2);
  EXPECT_EQ((std::vector<uint8_t>{76, 86, 29, 255, 254, 128}), out);
}

// An odd width is converted, not refused: each line is width × 2 bytes, its last pixel giving Y and Cb. The packet
// and the block are exactly as large as the picture needs (AddressSanitizer watches both).
TEST(RawConvertTest, OddWidthsAreConverted) {
  using Pixel = std::array<uint8_t, 3>;  // B, G, R
  const Pixel red{0, 0, 255}, blue{255, 0, 0}, white{255, 255, 255}, black{0, 0, 0}, green{0, 255, 0};
  struct Case {
    const char* name;
    uint16_t pixelType;
    uint16_t fieldType;
    std::vector<std::vector<Pixel>> rows;  // top row first
    std::vector<uint8_t> yuv;
  };
  const Case cases[] = {
      {"3 wide, 3-byte pixels, top field first", 2, 1, {{red, blue, white}, {black, green, white}},
       {76, 86, 29, 255, 254, 128, 1, 128, 149, 128, 254, 128}},
      {"3 wide, 4-byte pixels, bottom field first", 1, 2, {{red, blue, white}, {black, green, white}},
       {1, 128, 149, 128, 254, 128, 76, 86, 29, 255, 254, 128}},
      {"1 wide", 2, 1, {{blue}, {red}}, {29, 255, 76, 86}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t bpp = c.pixelType == 2 ? 3 : 4;
    const int16_t width = static_cast<int16_t>(c.rows[0].size());
    const int16_t lines = static_cast<int16_t>(c.rows.size());
    std::vector<uint8_t> source;
    for (const auto& row : c.rows) {
      for (const Pixel& p : row) {
        source.insert(source.end(), p.begin(), p.end());
        if (bpp == 4) source.push_back(0xEE);
      }
    }
    SqvVideoInfo info = Video(width, lines, c.pixelType);
    info.fuwFieldType = c.fieldType;
    SqvPacket packet{1, static_cast<uint32_t>(source.size()), source.data()};
    CRawBlock block(static_cast<uint32_t>(width * lines * 2));
    ASSERT_EQ(0, ConvertRawVideo(info, &packet, &block));
    EXPECT_EQ(c.yuv, BlockBytes(block));
  }
}

// ---- field and line order -----------------------------------------------------------------------------------------

TEST(RawConvertTest, FieldAndLineOrderTable) {
  // Four source lines s0..s3, each a grey whose Y is its own value; two bytes of padding after every line.
  const uint8_t greys[4] = {10, 20, 30, 40};
  constexpr int16_t kAlign = 8;
  std::vector<uint8_t> source(kAlign * 3 + 6);
  for (int n = 0; n < 4; ++n)
    for (int i = 0; i < 6 && n * kAlign + i < static_cast<int>(source.size()); ++i) source[n * kAlign + i] = greys[n];
  struct Case {
    uint16_t lineOrder, fieldType, option;
    std::array<int, 4> lines;  // source line of each output line
  };
  const Case cases[] = {
      {1, 1, 0, {0, 2, 1, 3}},  // top field first
      {1, 2, 0, {1, 3, 0, 2}},  // bottom field first
      {2, 1, 0, {3, 1, 2, 0}},  // bottom-up source, top field first
      {2, 2, 0, {2, 0, 3, 1}},
      {1, 2, 1, {1, 3, 2, 3}},  // forced to top first: rows 1, 3; then 2 and the last row again
      {2, 2, 1, {2, 0, 1, 0}},
      {1, 1, 2, {0, 2, 0, 1}},  // forced to bottom first: rows 0, 2; then the first row again and 1
      {2, 1, 2, {3, 1, 3, 2}},
      {1, 1, 1, {0, 2, 1, 3}},  // forcing the order the picture already has changes nothing
      {1, 2, 2, {1, 3, 0, 2}},
      {1, 3, 1, {1, 3, 0, 2}},  // an unknown field type is bottom first, and is not forced
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "line order " << c.lineOrder << " field " << c.fieldType << " option "
                                    << c.option);
    SqvVideoInfo info = Video(2, 4, 2, kAlign);
    info.fuwLineOrderType = c.lineOrder;
    info.fuwFieldType = c.fieldType;
    info.fuwOption = c.option;
    SqvPacket packet{1, static_cast<uint32_t>(source.size()), source.data()};
    CRawBlock block(16);
    ASSERT_EQ(0, Rgb2Yuv(info, source.data(), &packet, &block));
    const std::vector<uint8_t> out = BlockBytes(block);
    for (int i = 0; i < 4; ++i) {
      const uint8_t g = greys[c.lines[i]];
      EXPECT_EQ((std::vector<uint8_t>{g, 128, g, 128}), std::vector<uint8_t>(out.begin() + 4 * i, out.begin() + 4 * i + 4))
          << "output line " << i;
    }
  }
}

// ---- refusals -----------------------------------------------------------------------------------------------------

TEST(RawConvertTest, VideoRefusalsWriteNothing) {
  struct Case {
    const char* name;
    uint32_t type;
    SqvVideoInfo info;
    size_t dataBytes;  // the packet's buffer is exactly this long
    uint32_t blockBytes;
    int32_t status;
  };
  auto with = [](SqvVideoInfo v, uint16_t option) {
    v.fuwOption = option;
    return v;
  };
  auto withAlign = [](SqvVideoInfo v, int16_t align) {
    v.wByteOfLineAlign = align;
    return v;
  };
  const Case cases[] = {
      {"width 0", 1, Video(0, 4), 64, 64, kErrRawVideoSize},
      {"negative width and lines", 1, Video(-2, -4, 2, 6), 64, 64, kErrRawVideoSize},
      {"no lines", 1, Video(2, 0), 64, 64, kErrRawVideoSize},
      {"packet below the frame", 1, Video(2, 4, 1, 4), 15, 16, kErrRgbShortPacket},
      {"block below the frame", 1, Video(2, 4), 24, 15, kErrRgbShortBlock},
      {"both force options", 1, with(Video(2, 4), 3), 24, 16, kErrRgbBothForceOptions},
      {"line align below the pixels", 1, Video(2, 4, 2, 5), 24, 16, kErrRawLineAlign},
      {"negative line align", 1, withAlign(Video(2, 4), -6), 24, 16, kErrRawLineAlign},
      {"lines beyond the packet", 1, Video(2, 4, 1, 8), 31, 16, kErrRawSourceShort},
      {"YUV width 0", 2, Video(0, 4), 64, 64, kErrRawVideoSize},
      {"YUV packet short", 2, Video(3, 4), 23, 24, kErrYuvShortPacket},
      {"YUV block short", 2, Video(3, 4), 24, 23, kErrYuvShortBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data(c.dataBytes, 0x77);
    SqvPacket packet{c.type, static_cast<uint32_t>(c.dataBytes), data.data()};
    CRawBlock block(c.blockBytes);
    Fill(block, 0xAA);
    EXPECT_EQ(c.status, ConvertRawVideo(c.info, &packet, &block));
    EXPECT_EQ(std::vector<uint8_t>(c.blockBytes, 0xAA), BlockBytes(block));
  }
}

TEST(RawConvertTest, ExactSizesAreAcceptedWithoutStepping) {
  // The same geometry as the refusals, one byte larger: everything fits exactly (AddressSanitizer watches).
  std::vector<uint8_t> rgba(32, 0x10);  // 2 pixels × 4 bytes, line align 8, 4 lines
  SqvPacket packet{1, 32, rgba.data()};
  CRawBlock block(16);
  EXPECT_EQ(0, ConvertRawVideo(Video(2, 4, 1, 8), &packet, &block));
  std::vector<uint8_t> yuv(24, 0x33);
  SqvPacket yuvPacket{2, 24, yuv.data()};
  CRawBlock yuvBlock(24);
  ASSERT_EQ(0, ConvertRawVideo(Video(3, 4), &yuvPacket, &yuvBlock));
  EXPECT_EQ(yuv, BlockBytes(yuvBlock));
}

TEST(RawConvertTest, LineConverterRefusesAShortDestination) {
  std::vector<uint8_t> source(24);
  std::vector<uint8_t> dest(15, 0xAA);
  uint32_t written = 99;
  for (LineConverter convert : {Rgb2YuvTopDown, Rgb2YuvTopDownToTopFirst, Rgb2YuvTopDownToBottomFirst,
                                Rgb2YuvBottomUp, Rgb2YuvBottomUpToTopFirst, Rgb2YuvBottomUpToBottomFirst}) {
    EXPECT_EQ(kErrRgbBlockOverflow, convert(Video(2, 4), source, dest, &written));
    EXPECT_EQ(0u, written);
    EXPECT_EQ(kErrRawSourceShort, convert(Video(2, 4), std::span(source).first(23), dest, &written));
  }
  EXPECT_EQ(std::vector<uint8_t>(15, 0xAA), dest);
}

TEST(RawConvertTest, AudioRefusalsWriteNothing) {
  struct Case {
    const char* name;
    SqvAudioInfo info;
    uint16_t outFormat;
    uint32_t packetBytes;
    uint32_t blockBytes;
    int32_t status;
  };
  const Case cases[] = {
      {"one byte short", {48000, 2, 16}, kQvOutLPCM, 6143, 6144, kErrAudioPacketSize},
      {"one byte long", {48000, 2, 16}, kQvOutLPCM, 6145, 6144, kErrAudioPacketSize},
      {"MPEG frame for LPCM", {48000, 2, 16}, kQvOutLPCM, 4608, 6144, kErrAudioPacketSize},
      {"block below the frame", {48000, 2, 16}, kQvOutLPCM, 6144, 6143, kErrAudioShortBlock},
      {"block below the doubled frame", {48000, 1, 16}, kQvOutMPEG1Audio, 2304, 4607, kErrAudioShortBlock},
      {"no channels", {48000, 0, 16}, kQvOutAC3, 4, 6144, kErrRawAudioInfo},
      {"negative channels and bits", {48000, -2, -16}, kQvOutAC3, 6144, 6144, kErrRawAudioInfo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data(c.packetBytes, 0x77);
    SqvPacket packet{0x10000, c.packetBytes, data.data()};
    CRawBlock block(c.blockBytes);
    Fill(block, 0xAA);
    EXPECT_EQ(c.status, ConvertRawAudio(c.info, c.outFormat, &packet, &block));
    EXPECT_EQ(std::vector<uint8_t>(c.blockBytes, 0xAA), BlockBytes(block));
  }
}

// ---- audio layouts ------------------------------------------------------------------------------------------------

TEST(RawConvertTest, AudioLayoutsByFormat) {
  struct Case {
    const char* name;
    SqvAudioInfo info;
    uint16_t outFormat;
    uint32_t packetBytes;
    char expect;  // 's' swapped, 'd' doubled, 'c' copied, 'z' zeros
  };
  const Case cases[] = {
      {"MPEG mono doubled", {48000, 1, 16}, kQvOutMPEG1Audio, 2304, 'd'},
      {"AC-3 mono doubled", {48000, 1, 16}, kQvOutAC3, 3072, 'd'},
      {"MPEG stereo copied", {48000, 2, 16}, kQvOutMPEG1Audio, 4608, 'c'},
      {"AC-3 24-bit copied", {48000, 2, 24}, kQvOutAC3, 9216, 'c'},
      {"AC-3 20-bit copied", {48000, 2, 20}, kQvOutAC3, 7680, 'c'},
      {"LPCM 8-bit copied", {48000, 2, 8}, kQvOutLPCM, 3072, 'c'},
      {"LPCM mono swapped, not doubled", {48000, 1, 16}, kQvOutLPCM | kQvOutMPEG1Audio, 2304, 's'},
      {"no audio format", {48000, 2, 16}, 0x0001, 6144, 'z'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data(c.packetBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    SqvPacket packet{0x10000, c.packetBytes, data.data()};
    CRawBlock block(c.packetBytes * 2 + 10);  // room beyond the frame stays zero
    Fill(block, 0xAA);
    ASSERT_EQ(0, ConvertRawAudio(c.info, c.outFormat, &packet, &block));
    std::vector<uint8_t> want(c.packetBytes * 2 + 10, 0);
    for (size_t i = 0; i < c.packetBytes; ++i) {
      switch (c.expect) {
        case 's': want[i] = data[i ^ 1]; break;
        case 'c': want[i] = data[i]; break;
        case 'd': want[(i / 2) * 4 + i % 2] = want[(i / 2) * 4 + 2 + i % 2] = data[i]; break;
        default: break;
      }
    }
    EXPECT_EQ(want, BlockBytes(block));
  }
}

// ---- against ffmpeg -----------------------------------------------------------------------------------------------

class FfmpegTest : public qv::test::RootedTest {};

TEST_F(FfmpegTest, PictureMatchesFullRangeBt601) {
  constexpr int kWidth = 720, kLines = 486;
  const std::string rgb = m_root.dir() + "/in.bgr";
  const std::string ref = m_root.dir() + "/ref.yuv";
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=720x486:rate=30000/1001 -frames:v 1 -c:v rawvideo -pix_fmt bgr24 "
                     "-f rawvideo " + rgb));
  ASSERT_TRUE(Ffmpeg("-f rawvideo -pix_fmt bgr24 -s 720x486 -i " + rgb +
                     " -vf scale=out_range=pc -pix_fmt yuv444p -f rawvideo " + ref));
  const std::vector<uint8_t> source = ReadFileBytes(rgb);
  const std::vector<uint8_t> planes = ReadFileBytes(ref);
  ASSERT_EQ(size_t{kWidth} * kLines * 3, source.size());
  ASSERT_EQ(size_t{kWidth} * kLines * 3, planes.size());

  SqvVideoInfo info = Video(kWidth, kLines);  // top line first, top field first
  SqvPacket packet{1, static_cast<uint32_t>(source.size()), source.data()};
  CRawBlock block(kWidth * kLines * 2);
  ASSERT_EQ(0, ConvertRawVideo(info, &packet, &block));
  const std::vector<uint8_t> out = BlockBytes(block);

  int worst[3] = {0, 0, 0};
  for (int row = 0; row < kLines; ++row) {
    // Output line of picture row `row`: the top field's rows first, then the bottom field's.
    const int outLine = row % 2 == 0 ? row / 2 : (kLines + 1) / 2 + row / 2;
    const uint8_t* yuyv = out.data() + size_t(outLine) * kWidth * 2;
    for (int x = 0; x < kWidth; ++x) {
      const size_t at = size_t(row) * kWidth + x;
      const int y = yuyv[(x / 2) * 4 + (x % 2) * 2];
      worst[0] = std::max(worst[0], std::abs(y - planes[at]));
      if (x % 2 == 0) {
        worst[1] = std::max(worst[1], std::abs(yuyv[(x / 2) * 4 + 1] - planes[size_t(kWidth) * kLines + at]));
        worst[2] = std::max(worst[2], std::abs(yuyv[(x / 2) * 4 + 3] - planes[size_t(kWidth) * kLines * 2 + at]));
      }
    }
  }
  EXPECT_LE(worst[0], 1) << "Y";
  EXPECT_LE(worst[1], 1) << "Cb";
  EXPECT_LE(worst[2], 1) << "Cr";
}

TEST_F(FfmpegTest, LpcmIsBigEndianAsFfmpegWritesIt) {
  const std::string le = m_root.dir() + "/a.s16le";
  const std::string be = m_root.dir() + "/a.s16be";
  const std::string input = "-f lavfi -i sine=frequency=997:sample_rate=48000:duration=0.1 -ac 2 ";
  ASSERT_TRUE(Ffmpeg(input + "-f s16le " + le));
  ASSERT_TRUE(Ffmpeg(input + "-f s16be " + be));
  const std::vector<uint8_t> little = ReadFileBytes(le);
  const std::vector<uint8_t> big = ReadFileBytes(be);
  ASSERT_GE(little.size(), 6144u);
  ASSERT_GE(big.size(), 6144u);
  SqvPacket packet{0x10000, 6144, little.data()};  // 1536 samples × 2 channels × 2 bytes
  CRawBlock block(6144);
  ASSERT_EQ(0, ConvertRawAudio({48000, 2, 16}, kQvOutLPCM, &packet, &block));
  EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + 6144), BlockBytes(block));
}

// ---- through the encoder object -----------------------------------------------------------------------------------

class EncObjectConvertTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    int32_t status = -1;
    m_manParam = std::make_unique<CManParam>(&m_area, &status);
    ASSERT_EQ(0, status);
    SqvEncConditionOFF cond{};
    cond.fuwOutFormat = kQvOutMPEG1Audio | 0x0001;
    cond.fuwOutType = 1;
    cond.videoInfo = Video(2, 2);
    cond.audioInfo = {48000, 1, 16};
    SDMA_FIFO dma{};
    SRAW_FIFO raw{};
    m_object = std::make_unique<CEncObject>(m_manParam.get(), nullptr, &cond, &dma, &raw, &status);
    ASSERT_EQ(0, status);
  }
  SqvManParamArea m_area{};
  std::unique_ptr<CManParam> m_manParam;
  std::unique_ptr<CEncObject> m_object;
};

TEST_F(EncObjectConvertTest, ConvertsWithTheJobsRecordsAndRefusesMissingParts) {
  const std::vector<uint8_t> rgb = {255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 0, 0};  // white black / red blue
  SqvPacket video{1, 12, rgb.data()};
  CRawBlock block(8);
  ASSERT_EQ(0, QVRawVideoConvert(m_object.get(), &video, &block));
  EXPECT_EQ((std::vector<uint8_t>{254, 128, 1, 128, 76, 86, 29, 255}), BlockBytes(block));

  std::vector<uint8_t> mono(2304, 0x21);
  SqvPacket audio{0x10000, 2304, mono.data()};
  CRawBlock frame(4608);
  ASSERT_EQ(0, QVRawAudioConvert(m_object.get(), &audio, &frame));
  EXPECT_EQ(std::vector<uint8_t>(4608, 0x21), BlockBytes(frame));

  struct Case {
    const char* name;
    int32_t status, expected;
  };
  const Case cases[] = {
      {"video, no object", QVRawVideoConvert(nullptr, &video, &block), kErrVideoNoEncObject},
      {"video, no packet", QVRawVideoConvert(m_object.get(), nullptr, &block), kErrVideoNoPacket},
      {"video, no block", QVRawVideoConvert(m_object.get(), &video, nullptr), kErrVideoNoBlock},
      {"audio, no object", QVRawAudioConvert(nullptr, &audio, &frame), kErrAudioNoEncObject},
      {"audio, no packet", QVRawAudioConvert(m_object.get(), nullptr, &frame), kErrAudioNoPacket},
      {"audio, no block", QVRawAudioConvert(m_object.get(), &audio, nullptr), kErrAudioNoBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.status);
  }
}

}  // namespace
