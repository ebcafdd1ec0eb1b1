// The AVIFile stand-in on files that ffmpeg makes: the descriptions, the frames against ffmpeg's own decode of the
// same file converted to RGB, the PCM samples against the file's, and the error values.

#include "platform/media/AviFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/sys/WinPath.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace {

using namespace qv::media;
using Bytes = std::vector<uint8_t>;

qv::test::SharedFixtures& Fixtures() {
  auto ffmpeg = [](const std::string& arguments) {
    return [arguments](const std::string& path) { return qv::test::Ffmpeg(arguments + " " + path); };
  };
  const std::string stereo48 = qv::test::Tone(48000, 2) + " -c:a pcm_s16le";
  static qv::test::SharedFixtures fixtures({
      // 1 s at 29.97 Hz: 30 frames, and 48000 stereo samples.
      {"mjpeg.avi", ffmpeg(qv::test::TestPattern("320x240", "30000/1001") + " " + stereo48 +
                           " -t 1 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p")},
      // 0.4 s at 25 Hz, uncompressed: 10 frames, and 17640 mono samples at 44.1 kHz.
      {"raw.avi", ffmpeg(qv::test::TestPattern("176x144", "25") + " " + qv::test::Tone(44100, 1) +
                         " -c:a pcm_s16le -t 0.4 -c:v rawvideo -pix_fmt bgr24")},
      // 2 s of MPEG-4 with B pictures and a key frame every 12: 60 frames stored out of display order.
      {"mpeg4.avi", ffmpeg(qv::test::TestPattern("352x240", "30000/1001") + " " + stereo48 +
                           " -t 2 -c:v mpeg4 -vtag XVID -q:v 4 -bf 2 -g 12")},
      // A video stream whose FOURCC no decoder knows.
      {"unknown.avi", ffmpeg(qv::test::TestPattern("160x120", "25") + " -t 0.2 -c:v mjpeg -vtag QVZZ -strict unofficial")},
      // ffmpeg writes a LIST chunk into a WAV file unless told to be bit-exact.
      {"list.wav", ffmpeg(qv::test::Tone(22050, 2) + " -t 0.5 -c:a pcm_s16le")},
      {"float.wav", ffmpeg(qv::test::Tone(44100, 2) + " -t 0.1 -c:a pcm_f32le")},
      // A width whose RGB rows are no multiple of 4 bytes.
      {"odd.avi", ffmpeg(qv::test::TestPattern("176x144", "25") +
                         " -t 0.2 -vf scale=175:143 -c:v rawvideo -pix_fmt bgr24")},
      // Frames 3 and 4 dropped: the muxer writes empty chunks in their place.
      {"dropped.avi", ffmpeg(qv::test::TestPattern("160x120", "25") +
                             " -t 0.4 -vf select='not(eq(n\\,3)+eq(n\\,4))' -fps_mode passthrough -c:v mjpeg")},
      {"clip.mp4", ffmpeg(qv::test::TestPattern("160x120", "25") + " -t 0.2 -c:v mpeg4")},
  });
  return fixtures;
}

class AviFileTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    QV_REQUIRE_ORACLES("ffmpeg", "ffprobe");
    AVIFileInit();
  }
  void TearDown() override {
    for (PGETFRAME g : m_decoders) (void)AVIStreamGetFrameClose(g);
    for (PAVISTREAM s : m_streams) AVIStreamRelease(s);
    for (PAVIFILE f : m_files) AVIFileRelease(f);
    AVIFileExit();
  }

  std::string Fixture(const char* name) {
    const std::string path = Fixtures().Path(name);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << name;
    return path;
  }
  PAVIFILE Open(const std::string& path) {
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIERR_OK, AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr)) << path;
    if (file) m_files.push_back(file);
    return file;
  }
  PAVISTREAM Stream(PAVIFILE file, FOURCC type, int32_t n = 0) {
    PAVISTREAM stream = nullptr;
    EXPECT_EQ(AVIERR_OK, AVIFileGetStream(file, &stream, type, n));
    if (stream) m_streams.push_back(stream);
    return stream;
  }
  AVISTREAMINFOA Info(PAVISTREAM stream) {
    AVISTREAMINFOA info{};
    EXPECT_EQ(AVIERR_OK, AVIStreamInfoA(stream, &info, sizeof info));
    return info;
  }
  PGETFRAME Decoder(PAVISTREAM stream, const BITMAPINFOHEADER* wanted) {
    PGETFRAME g = AVIStreamGetFrameOpen(stream, wanted);
    if (g) m_decoders.push_back(g);
    return g;
  }

  /// What ffmpeg decodes of a stream of `path` (`map`), as raw bytes in the form its options `format` ask for.
  static Bytes FfmpegDecode(const std::string& path, const std::string& map, const std::string& format) {
    const std::string out =
        qv::test::ShellOutput("ffmpeg -nostdin -v error -i " + path + " -map " + map + " " + format + " -");
    return Bytes(out.begin(), out.end());
  }

  std::vector<PAVIFILE> m_files;
  std::vector<PAVISTREAM> m_streams;
  std::vector<PGETFRAME> m_decoders;
};

BITMAPINFOHEADER RgbFormat(int32_t width, int32_t height, uint16_t bits) {
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = width;
  bih.biHeight = height;
  bih.biPlanes = 1;
  bih.biBitCount = bits;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = static_cast<uint32_t>(width * bits / 8 * height);
  return bih;
}

struct MovieCase {
  const char* name;
  uint32_t streams, width, height;
  FOURCC handler;
  uint32_t scale, rate, frames;
  uint16_t channels;
  uint32_t sampleRate, samples;
};
const MovieCase kMovies[] = {
    {"mjpeg.avi", 2, 320, 240, MakeFourCC('M', 'J', 'P', 'G'), 1001, 30000, 30, 2, 48000, 48000},
    {"raw.avi", 2, 176, 144, 0, 1, 25, 10, 1, 44100, 17640},
    {"mpeg4.avi", 2, 352, 240, MakeFourCC('X', 'V', 'I', 'D'), 1001, 30000, 60, 2, 48000, 96000},
};

TEST_F(AviFileTest, DescribesFileVideoAndPcmStreams) {
  for (const MovieCase& c : kMovies) {
    SCOPED_TRACE(c.name);
    const std::string path = Fixture(c.name);
    PAVIFILE file = Open(path);
    ASSERT_NE(nullptr, file);
    AVIFILEINFOA fi{};
    ASSERT_EQ(AVIERR_OK, AVIFileInfoA(file, &fi, sizeof fi));
    EXPECT_EQ(c.streams, fi.dwStreams);
    EXPECT_EQ(c.width, fi.dwWidth);
    EXPECT_EQ(c.height, fi.dwHeight);
    EXPECT_EQ(AVIFILECAPS_CANREAD, fi.dwCaps);
    EXPECT_NE(0u, fi.dwFlags & AVIFILEINFO_HASINDEX);
    EXPECT_STRNE("", fi.szFileType);

    const AVISTREAMINFOA video = Info(Stream(file, 0, 0));
    EXPECT_EQ(streamtypeVIDEO, video.fccType);
    EXPECT_EQ(c.handler, video.fccHandler);
    EXPECT_EQ(c.scale, video.dwScale);
    EXPECT_EQ(c.rate, video.dwRate);
    EXPECT_EQ(0u, video.dwStart);
    EXPECT_EQ(c.frames, video.dwLength);
    EXPECT_EQ(0u, video.dwSampleSize);
    EXPECT_EQ(0, video.rcFrame.left);
    EXPECT_EQ(0, video.rcFrame.top);
    EXPECT_EQ(static_cast<int32_t>(c.width), video.rcFrame.right);
    EXPECT_EQ(static_cast<int32_t>(c.height), video.rcFrame.bottom);
    // ffprobe counts the frames it decodes.
    EXPECT_EQ(std::to_string(c.frames) + "\n",
              qv::test::Capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 " + path));

    const AVISTREAMINFOA audio = Info(Stream(file, streamtypeAUDIO, 0));
    const uint32_t block = 2u * c.channels;
    EXPECT_EQ(streamtypeAUDIO, audio.fccType);
    EXPECT_EQ(block, audio.dwScale);
    EXPECT_EQ(block * c.sampleRate, audio.dwRate);
    EXPECT_EQ(block, audio.dwSampleSize);
    EXPECT_EQ(c.samples, audio.dwLength);
    EXPECT_EQ(c.samples * block, FfmpegDecode(path, "0:a", "-f s16le").size());
  }
}

TEST_F(AviFileTest, FormatBlocksArePcmWaveFormatAndBitmapHeader) {
  PAVIFILE file = Open(Fixture("mjpeg.avi"));
  ASSERT_NE(nullptr, file);
  PAVISTREAM audio = Stream(file, streamtypeAUDIO);
  int32_t size = 0;
  ASSERT_EQ(AVIERR_OK, AVIStreamReadFormat(audio, 0, nullptr, &size));
  ASSERT_EQ(16, size);  // PCMWAVEFORMAT: no size word for plain PCM
  PCMWAVEFORMAT pcm{};
  ASSERT_EQ(AVIERR_OK, AVIStreamReadFormat(audio, 0, &pcm, &size));
  EXPECT_EQ(WAVE_FORMAT_PCM, pcm.wf.wFormatTag);
  EXPECT_EQ(2, pcm.wf.nChannels);
  EXPECT_EQ(48000u, pcm.wf.nSamplesPerSec);
  EXPECT_EQ(192000u, pcm.wf.nAvgBytesPerSec);
  EXPECT_EQ(4, pcm.wf.nBlockAlign);
  EXPECT_EQ(16, pcm.wBitsPerSample);
  // A buffer shorter than the block gets what fits.
  WAVEFORMAT head{};
  size = sizeof head;
  ASSERT_EQ(AVIERR_OK, AVIStreamReadFormat(audio, 0, &head, &size));
  EXPECT_EQ(14, size);
  EXPECT_EQ(4, head.nBlockAlign);

  PAVISTREAM video = Stream(file, streamtypeVIDEO);
  ASSERT_EQ(AVIERR_OK, AVIStreamReadFormat(video, 0, nullptr, &size));
  ASSERT_GE(size, 40);
  Bytes format(static_cast<size_t>(size));
  ASSERT_EQ(AVIERR_OK, AVIStreamReadFormat(video, 0, format.data(), &size));
  BITMAPINFOHEADER bih{};
  std::memcpy(&bih, format.data(), sizeof bih);
  EXPECT_EQ(320, bih.biWidth);
  EXPECT_EQ(240, bih.biHeight);
  EXPECT_EQ(MakeFourCC('M', 'J', 'P', 'G'), bih.biCompression);
  EXPECT_EQ(24, bih.biBitCount);
}

/// The largest difference between our DIB (bottom-up, `stride`-byte rows) and ffmpeg's top-down frame of
/// `rowBytes`-byte rows.
int MaxDifference(const BITMAPINFOHEADER* dib, const uint8_t* ffmpegFrame, uint32_t rowBytes) {
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
  const uint32_t stride = DibStride(dib->biWidth, dib->biBitCount);
  int worst = 0;
  for (int32_t row = 0; row < dib->biHeight; ++row) {
    const uint8_t* ours = bits + static_cast<size_t>(dib->biHeight - 1 - row) * stride;
    const uint8_t* theirs = ffmpegFrame + static_cast<size_t>(row) * rowBytes;
    for (uint32_t i = 0; i < rowBytes; ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
  }
  return worst;
}

TEST_F(AviFileTest, FramesEqualFfmpegsDecodeInAnyOrder) {
  struct Depth {
    uint16_t bits;
    const char* pixFmt;
  };
  for (const MovieCase& c : kMovies) {
    for (const Depth depth : {Depth{24, "bgr24"}, Depth{32, "bgr0"}}) {
      SCOPED_TRACE(std::string(c.name) + " " + depth.pixFmt);
      const std::string path = Fixture(c.name);
      const Bytes reference = FfmpegDecode(path, "0:v", std::string("-fps_mode passthrough -f rawvideo -pix_fmt ") +
                                                            depth.pixFmt);
      const uint32_t rowBytes = c.width * depth.bits / 8;
      const size_t frameBytes = size_t{rowBytes} * c.height;
      ASSERT_EQ(frameBytes * c.frames, reference.size());

      PAVIFILE file = Open(path);
      ASSERT_NE(nullptr, file);
      const BITMAPINFOHEADER wanted = RgbFormat(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height),
                                                depth.bits);
      PGETFRAME frames = Decoder(Stream(file, streamtypeVIDEO), &wanted);
      ASSERT_NE(nullptr, frames);

      // In order, then in a shuffled order (every jump backwards and forwards seeks), then the same frame twice.
      std::vector<int32_t> order(c.frames);
      for (uint32_t i = 0; i < c.frames; ++i) order[i] = static_cast<int32_t>(i);
      std::vector<int32_t> shuffled = order;
      std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
      order.insert(order.end(), shuffled.begin(), shuffled.end());
      order.push_back(order.back());
      for (int32_t n : order) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, n));
        ASSERT_NE(nullptr, dib);
        EXPECT_EQ(40u, dib->biSize);
        EXPECT_EQ(static_cast<int32_t>(c.width), dib->biWidth);
        EXPECT_EQ(static_cast<int32_t>(c.height), dib->biHeight);
        EXPECT_EQ(depth.bits, dib->biBitCount);
        EXPECT_EQ(BI_RGB, dib->biCompression);
        EXPECT_EQ(DibStride(dib->biWidth, depth.bits) * c.height, dib->biSizeImage);
        // The same converter with the same settings as ffmpeg's: byte for byte.
        ASSERT_EQ(0, MaxDifference(dib, reference.data() + frameBytes * static_cast<size_t>(n), rowBytes));
      }
    }
  }
}

TEST_F(AviFileTest, DibRowsArePaddedToFourBytes) {
  const std::string path = Fixture("odd.avi");
  const Bytes reference = FfmpegDecode(path, "0:v", "-f rawvideo -pix_fmt bgr24");
  ASSERT_EQ(size_t{175} * 3 * 143 * 5, reference.size());
  PAVIFILE file = Open(path);
  ASSERT_NE(nullptr, file);
  const BITMAPINFOHEADER wanted = RgbFormat(175, 143, 24);
  PGETFRAME frames = Decoder(Stream(file, streamtypeVIDEO), &wanted);
  ASSERT_NE(nullptr, frames);
  for (int32_t n : {0, 4, 2}) {
    SCOPED_TRACE(n);
    const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, n));
    ASSERT_NE(nullptr, dib);
    EXPECT_EQ(528u * 143, dib->biSizeImage);  // 525 bytes of pixels, 3 of padding a row
    EXPECT_EQ(0, MaxDifference(dib, reference.data() + size_t{175} * 3 * 143 * static_cast<size_t>(n), 525));
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + 40;
    for (int row = 0; row < 143; ++row) {
      for (int pad = 525; pad < 528; ++pad) ASSERT_EQ(0, bits[row * 528 + pad]) << row;
    }
  }
}

TEST_F(AviFileTest, DroppedFramesShowThePictureBefore) {
  // The stored pictures are frames 0-2 and 5-9; an empty chunk repeats the picture before it.
  const std::string path = Fixture("dropped.avi");
  const Bytes stored = FfmpegDecode(path, "0:v", "-fps_mode passthrough -f rawvideo -pix_fmt bgr24");
  const size_t frameBytes = size_t{160} * 3 * 120;
  ASSERT_EQ(frameBytes * 8, stored.size());
  const size_t picture[10] = {0, 1, 2, 2, 2, 3, 4, 5, 6, 7};  // frame -> stored picture
  PAVIFILE file = Open(path);
  ASSERT_NE(nullptr, file);
  PAVISTREAM video = Stream(file, streamtypeVIDEO);
  EXPECT_EQ(10u, Info(video).dwLength);
  const BITMAPINFOHEADER wanted = RgbFormat(160, 120, 24);
  PGETFRAME frames = Decoder(video, &wanted);
  ASSERT_NE(nullptr, frames);
  for (int32_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 3, 9, 2, 5, 4}) {
    SCOPED_TRACE(n);
    const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, n));
    ASSERT_NE(nullptr, dib);
    ASSERT_EQ(0, MaxDifference(dib, stored.data() + frameBytes * picture[n], 160 * 3));
  }
}

TEST_F(AviFileTest, DefaultFormatIs24BitRgb) {
  PAVIFILE file = Open(Fixture("mjpeg.avi"));
  ASSERT_NE(nullptr, file);
  PGETFRAME frames = Decoder(Stream(file, streamtypeVIDEO), nullptr);
  ASSERT_NE(nullptr, frames);
  const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, 0));
  ASSERT_NE(nullptr, dib);
  EXPECT_EQ(24, dib->biBitCount);
  EXPECT_EQ(320, dib->biWidth);
}

TEST_F(AviFileTest, RefusedFramesAndPositions) {
  PAVIFILE file = Open(Fixture("mjpeg.avi"));
  ASSERT_NE(nullptr, file);
  PAVISTREAM video = Stream(file, streamtypeVIDEO);
  struct Refused {
    const char* what;
    BITMAPINFOHEADER format;
  };
  Refused refused[] = {{"16 bits", RgbFormat(320, 240, 16)},
                       {"other size", RgbFormat(352, 240, 24)},
                       {"top-down", RgbFormat(320, -240, 24)},
                       {"compressed", RgbFormat(320, 240, 24)},
                       {"two planes", RgbFormat(320, 240, 24)}};
  refused[3].format.biCompression = MakeFourCC('M', 'J', 'P', 'G');
  refused[4].format.biPlanes = 2;
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(nullptr, Decoder(video, &r.format));
  }
  PGETFRAME frames = Decoder(video, nullptr);
  ASSERT_NE(nullptr, frames);
  EXPECT_EQ(nullptr, AVIStreamGetFrame(frames, -1));
  EXPECT_EQ(nullptr, AVIStreamGetFrame(frames, 30));
  EXPECT_NE(nullptr, AVIStreamGetFrame(frames, 29));
  // Sound has no frames.
  EXPECT_EQ(nullptr, Decoder(Stream(file, streamtypeAUDIO), nullptr));
}

TEST_F(AviFileTest, NoDecoderForUnknownCodec) {
  PAVIFILE file = Open(Fixture("unknown.avi"));
  ASSERT_NE(nullptr, file);
  PAVISTREAM video = Stream(file, streamtypeVIDEO);
  EXPECT_EQ(MakeFourCC('Q', 'V', 'Z', 'Z'), Info(video).fccHandler);
  EXPECT_EQ(nullptr, Decoder(video, nullptr));
}

TEST_F(AviFileTest, PcmSamplesEqualTheFilesFromAnyPosition) {
  for (const MovieCase& c : kMovies) {
    SCOPED_TRACE(c.name);
    const std::string path = Fixture(c.name);
    const Bytes reference = FfmpegDecode(path, "0:a", "-f s16le");
    const int32_t block = 2 * c.channels;
    ASSERT_EQ(size_t{c.samples} * static_cast<size_t>(block), reference.size());
    PAVIFILE file = Open(path);
    ASSERT_NE(nullptr, file);
    PAVISTREAM audio = Stream(file, streamtypeAUDIO);

    auto check = [&](int32_t first, int32_t count) {
      SCOPED_TRACE("samples " + std::to_string(first) + " + " + std::to_string(count));
      Bytes got(static_cast<size_t>(count * block));
      int32_t bytes = -1, samples = -1;
      ASSERT_EQ(AVIERR_OK, AVIStreamRead(audio, first, count, got.data(), static_cast<int32_t>(got.size()), &bytes,
                                         &samples));
      ASSERT_EQ(count, samples);
      ASSERT_EQ(count * block, bytes);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + first * block));
    };
    // Packets of 1536 samples from the start, as an encoder asks for them.
    for (int32_t first = 0; first + 1536 <= static_cast<int32_t>(c.samples); first += 1536) check(first, 1536);
    // Any positions, back and forth.
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i) {
      const int32_t first = static_cast<int32_t>(random() % c.samples);
      const int32_t count = std::min<int32_t>(static_cast<int32_t>(random() % 5000) + 1,
                                              static_cast<int32_t>(c.samples) - first);
      check(first, count);
    }
    check(static_cast<int32_t>(c.samples) - 1, 1);
  }
}

TEST_F(AviFileTest, ReadsAreCutAtTheEndAndTheBuffer) {
  PAVIFILE file = Open(Fixture("mjpeg.avi"));
  ASSERT_NE(nullptr, file);
  PAVISTREAM audio = Stream(file, streamtypeAUDIO);
  Bytes buffer(4000 * 4);
  int32_t bytes = -1, samples = -1;
  // Past the end: what there is.
  ASSERT_EQ(AVIERR_OK, AVIStreamRead(audio, 47000, 4000, buffer.data(), 16000, &bytes, &samples));
  EXPECT_EQ(1000, samples);
  EXPECT_EQ(4000, bytes);
  // At the end: nothing; beyond it: no data.
  ASSERT_EQ(AVIERR_OK, AVIStreamRead(audio, 48000, 10, buffer.data(), 16000, &bytes, &samples));
  EXPECT_EQ(0, samples);
  EXPECT_EQ(AVIERR_NODATA, AVIStreamRead(audio, 48001, 10, buffer.data(), 16000, &bytes, &samples));
  EXPECT_EQ(AVIERR_NODATA, AVIStreamRead(audio, -1, 10, buffer.data(), 16000, &bytes, &samples));
  EXPECT_EQ(AVIERR_BADPARAM, AVIStreamRead(audio, 0, -1, buffer.data(), 16000, &bytes, &samples));
  // As many whole samples as the buffer holds; less than one sample is too small.
  ASSERT_EQ(AVIERR_OK, AVIStreamRead(audio, 0, 100, buffer.data(), 10, &bytes, &samples));
  EXPECT_EQ(2, samples);
  EXPECT_EQ(AVIERR_BUFFERTOOSMALL, AVIStreamRead(audio, 0, 100, buffer.data(), 3, &bytes, &samples));
  // No buffer: the size a read would take.
  ASSERT_EQ(AVIERR_OK, AVIStreamRead(audio, 100, 1536, nullptr, 0, &bytes, &samples));
  EXPECT_EQ(1536, samples);
  EXPECT_EQ(6144, bytes);
  // Video samples are compressed data: not offered.
  EXPECT_EQ(AVIERR_UNSUPPORTED,
            AVIStreamRead(Stream(file, streamtypeVIDEO), 0, 1, buffer.data(), 16000, &bytes, &samples));
}

TEST_F(AviFileTest, WavFilesReadThroughTheWaveHandler) {
  const std::string path = Fixture("list.wav");
  PAVIFILE file = Open(path);
  ASSERT_NE(nullptr, file);
  AVIFILEINFOA fi{};
  ASSERT_EQ(AVIERR_OK, AVIFileInfoA(file, &fi, sizeof fi));
  EXPECT_EQ(1u, fi.dwStreams);
  EXPECT_EQ(0u, fi.dwWidth);
  PAVISTREAM audio = Stream(file, 0);
  const AVISTREAMINFOA info = Info(audio);
  EXPECT_EQ(streamtypeAUDIO, info.fccType);
  EXPECT_EQ(4u, info.dwScale);
  EXPECT_EQ(4u * 22050, info.dwRate);
  EXPECT_EQ(11025u, info.dwLength);
  const Bytes reference = FfmpegDecode(path, "0:a", "-f s16le");
  Bytes got(reference.size());
  int32_t samples = 0;
  ASSERT_EQ(AVIERR_OK, AVIStreamRead(audio, 5000, 6025, got.data(), static_cast<int32_t>(got.size()), nullptr,
                                     &samples));
  ASSERT_EQ(6025, samples);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 6025 * 4, reference.begin() + 5000 * 4));
  ASSERT_EQ(AVIERR_OK, AVIStreamRead(audio, 0, 11025, got.data(), static_cast<int32_t>(got.size()), nullptr,
                                     &samples));
  EXPECT_EQ(reference, got);

  PAVIFILE floats = Open(Fixture("float.wav"));
  ASSERT_NE(nullptr, floats);
  WAVEFORMATEX wfx{};
  int32_t size = sizeof wfx;
  ASSERT_EQ(AVIERR_OK, AVIStreamReadFormat(Stream(floats, streamtypeAUDIO), 0, &wfx, &size));
  EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, wfx.wFormatTag);
  EXPECT_EQ(32, wfx.wBitsPerSample);
}

TEST_F(AviFileTest, OpenFailures) {
  PAVIFILE file = reinterpret_cast<PAVIFILE>(this);
  EXPECT_EQ(AVIERR_FILEOPEN, AVIFileOpenA(&file, (m_root.root() + "/missing.avi").c_str(), OF_READ, nullptr));
  EXPECT_EQ(nullptr, file);
  const std::string text = m_root.root() + "/text.avi";
  ASSERT_TRUE(qv::test::WriteFileBytes(text, Bytes(4096, 'x')));
  EXPECT_EQ(AVIERR_BADFORMAT, AVIFileOpenA(&file, text.c_str(), OF_READ, nullptr));
  EXPECT_EQ(AVIERR_BADFORMAT, AVIFileOpenA(&file, Fixture("clip.mp4").c_str(), OF_READ, nullptr));
  EXPECT_EQ(AVIERR_READONLY, AVIFileOpenA(&file, Fixture("mjpeg.avi").c_str(), OF_WRITE, nullptr));
  EXPECT_EQ(AVIERR_BADPARAM, AVIFileOpenA(&file, nullptr, OF_READ, nullptr));
  EXPECT_EQ(AVIERR_BADPARAM, AVIFileOpenA(nullptr, text.c_str(), OF_READ, nullptr));
}

TEST_F(AviFileTest, DriveNamesMapToTheRoot) {
  const std::string drive = qv::sys::ToNativePath("c:\\temp\\clip.avi");
  ASSERT_EQ(m_root.root() + "/drives/c/temp/clip.avi", drive);
  ASSERT_TRUE(qv::test::WriteFileBytes(drive, qv::test::ReadFileBytes(Fixture("mjpeg.avi"))));
  EXPECT_NE(nullptr, Open("c:\\temp\\clip.avi"));
}

TEST_F(AviFileTest, StreamsByTypeAndNumber) {
  PAVIFILE file = Open(Fixture("mjpeg.avi"));
  ASSERT_NE(nullptr, file);
  PAVISTREAM s = nullptr;
  EXPECT_EQ(AVIERR_NODATA, AVIFileGetStream(file, &s, streamtypeAUDIO, 1));
  EXPECT_EQ(AVIERR_NODATA, AVIFileGetStream(file, &s, streamtypeTEXT, 0));
  EXPECT_EQ(AVIERR_NODATA, AVIFileGetStream(file, &s, 0, 2));
  EXPECT_EQ(nullptr, s);
  EXPECT_EQ(streamtypeAUDIO, Info(Stream(file, 0, 1)).fccType);
  // A stream keeps its file's description after the file handle is gone.
  PAVISTREAM audio = Stream(file, streamtypeAUDIO);
  AVIFileRelease(file);
  m_files.clear();
  EXPECT_EQ(48000u, Info(audio).dwLength);
  Bytes buffer(64);
  int32_t samples = 0;
  EXPECT_EQ(AVIERR_OK, AVIStreamRead(audio, 0, 16, buffer.data(), 64, nullptr, &samples));
  EXPECT_EQ(16, samples);
}

TEST_F(AviFileTest, ClosedHandlesAreRefused) {
  PAVIFILE file = Open(Fixture("mjpeg.avi"));
  ASSERT_NE(nullptr, file);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIERR_OK, AVIFileGetStream(file, &stream, streamtypeVIDEO, 0));
  PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(nullptr, frames);
  EXPECT_EQ(AVIERR_OK, AVIStreamGetFrameClose(frames));
  EXPECT_EQ(AVIERR_BADHANDLE, AVIStreamGetFrameClose(frames));
  EXPECT_EQ(nullptr, AVIStreamGetFrame(frames, 0));
  AVIStreamRelease(stream);
  AVISTREAMINFOA info{};
  EXPECT_EQ(AVIERR_BADHANDLE, AVIStreamInfoA(stream, &info, sizeof info));
  EXPECT_EQ(nullptr, AVIStreamGetFrameOpen(stream, nullptr));
  AVIFileRelease(file);
  m_files.clear();
  AVIFILEINFOA fi{};
  EXPECT_EQ(AVIERR_BADHANDLE, AVIFileInfoA(file, &fi, sizeof fi));
  EXPECT_EQ(AVIERR_BADHANDLE, AVIFileGetStream(file, &stream, 0, 0));
}

}  // namespace
