// The AVI/WAV reader on files that ffmpeg makes: which files go which way, the stream descriptions, frames and
// samples against ffmpeg's own decode, converted sound against the converter run on the same samples, and the
// reader's results.

#include "controller/input/CAviWaveReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "controller/input/ReaderResult.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"
#include "MemoryTrace.h"

namespace {

namespace media = qv::media;
using Bytes = std::vector<uint8_t>;

qv::test::SharedFixtures& Fixtures() {
  auto ffmpeg = [](const std::string& arguments) {
    return [arguments](const std::string& path) { return qv::test::Ffmpeg(arguments + " " + path); };
  };
  using qv::test::TestPattern;
  using qv::test::Tone;
  static qv::test::SharedFixtures fixtures({
      // The canonical 44-byte header: bit-exact and without metadata, ffmpeg writes no other chunk.
      {"canonical.wav", ffmpeg(Tone(44100, 2) + " -t 1.3 -c:a pcm_s16le -bitexact -map_metadata -1")},
      {"list.wav", ffmpeg(Tone(22050, 1) + " -t 0.7 -c:a pcm_s16le")},
      {"float.wav", ffmpeg(Tone(44100, 2) + " -t 0.2 -c:a pcm_f32le")},
      {"48k.wav", ffmpeg(Tone(48000, 2) + " -t 0.2 -c:a pcm_s16le -bitexact -map_metadata -1")},
      // 29.97 Hz MJPEG with 48 kHz stereo, 25 Hz uncompressed with 44.1 kHz mono, 29.97 Hz MPEG-4 with B
      // pictures and 32 kHz stereo.
      {"mjpeg.avi", ffmpeg(TestPattern("320x240", "30000/1001") + " " + Tone(48000, 2) +
                           " -t 1 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le")},
      {"raw.avi", ffmpeg(TestPattern("176x144", "25") + " " + Tone(44100, 1) +
                         " -t 0.8 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le")},
      {"mpeg4.avi", ffmpeg(TestPattern("352x240", "30000/1001") + " " + Tone(32000, 2) +
                           " -t 1 -c:v mpeg4 -vtag XVID -q:v 4 -bf 2 -g 12 -c:a pcm_s16le")},
      {"unknown.avi", ffmpeg(TestPattern("160x120", "25") + " -t 0.2 -c:v mjpeg -vtag QVZZ -strict unofficial")},
      {"u8.avi", ffmpeg(TestPattern("160x120", "25") + " " + Tone(22050, 1) +
                        " -t 0.2 -c:v mjpeg -c:a pcm_u8")},
      {"mp2.avi", ffmpeg(TestPattern("160x120", "25") + " " + Tone(44100, 2) + " -t 0.2 -c:v mjpeg -c:a mp2")},
  });
  return fixtures;
}

/// What ffmpeg decodes of a stream of `path` (`map`), as raw bytes in the form its options `format` ask for.
Bytes FfmpegDecode(const std::string& path, const std::string& map, const std::string& format) {
  const std::string out =
      qv::test::ShellOutput("ffmpeg -nostdin -v error -i " + path + " -map " + map + " " + format + " -");
  return Bytes(out.begin(), out.end());
}

using Trace = qv::controller::testing::MemoryTrace;

class CAviWaveReaderTest : public qv::test::RootedTest {
 protected:
  void SetUp() override { QV_REQUIRE_ORACLES("ffmpeg"); }

  std::string Fixture(const char* name) {
    const std::string path = Fixtures().Path(name);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << name;
    return path;
  }

  Trace m_trace;
};

/// Reads `count` samples of stream `n` from `first` and checks them against `reference` (block-align bytes each).
void ExpectSamples(CAviWaveReader& reader, uint32_t n, uint32_t first, uint32_t count, uint32_t align,
                   const Bytes& reference) {
  SCOPED_TRACE("samples " + std::to_string(first) + " + " + std::to_string(count));
  Bytes got(size_t{count} * align);
  uint32_t bytes = 0, samples = 0;
  ASSERT_EQ(kReaderOk, reader.ReadAudio(n, first, count, got.data(), static_cast<uint32_t>(got.size()), &bytes,
                                        &samples));
  ASSERT_EQ(count, samples);
  ASSERT_EQ(count * align, bytes);
  ASSERT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + size_t{first} * align));
}

TEST_F(CAviWaveReaderTest, CanonicalWavIsReadDirectly) {
  const std::string path = Fixture("canonical.wav");
  const Bytes file = qv::test::ReadFileBytes(path);
  ASSERT_EQ(44u + 57330u * 4, file.size());  // 1.3 s of 44.1 kHz stereo after the canonical header
  const Bytes samples(file.begin() + 44, file.end());

  CAviWaveReader reader(path.c_str(), m_trace.File());
  uint32_t kind = 0;
  ASSERT_EQ(kReaderOk, reader.Open(nullptr, &kind));
  EXPECT_EQ(CAviWaveReader::kKindWave, kind);
  SMediaFileInfo fi;
  std::memset(&fi, 0xAA, sizeof fi);
  ASSERT_EQ(kReaderOk, reader.GetInfo(&fi));
  EXPECT_EQ(1u, fi.dwStreams);
  EXPECT_EQ(0u, fi.dwWidth);
  EXPECT_EQ(0u, fi.dwHeight);
  EXPECT_STREQ("", fi.szFileType);

  SMediaStreamInfo info{};
  ASSERT_EQ(kReaderOk, reader.GetStreamInfo(0, &info));
  EXPECT_EQ(media::streamtypeAUDIO, info.fccType);
  EXPECT_EQ(4u, info.dwScale);
  EXPECT_EQ(4u * 44100, info.dwRate);
  EXPECT_EQ(57330u, info.dwLength);
  EXPECT_EQ(4u, info.dwSampleSize);
  EXPECT_EQ(2, info.wfFormat.wf.nChannels);
  EXPECT_EQ(16, info.wfFormat.wBitsPerSample);

  uint32_t bytes = 0, count = 0;
  Bytes buffer(6144);
  EXPECT_EQ(kReaderBadArgument, reader.ReadAudio(0, 0, 1536, buffer.data(), 6144, &bytes, &count));  // not open
  ASSERT_EQ(kReaderOk, reader.OpenStream(0, 24));
  for (uint32_t first = 0; first + 1536 <= 57330; first += 1536) ExpectSamples(reader, 0, first, 1536, 4, samples);
  std::mt19937 random(5);
  for (int i = 0; i < 20; ++i) {
    const uint32_t first = random() % 57330;
    ExpectSamples(reader, 0, first, std::min<uint32_t>(random() % 3000 + 1, 57330 - first), 4, samples);
  }
  // Outside the data, and a buffer too small.
  EXPECT_EQ(kReaderBadArgument, reader.ReadAudio(0, 57000, 1536, buffer.data(), 6144, &bytes, &count));
  EXPECT_EQ(kReaderBadArgument, reader.ReadAudio(0, 0, 1537, buffer.data(), 6144, &bytes, &count));
  const void* dib = nullptr;
  EXPECT_EQ(kReaderBadArgument, reader.ReadFrame(0, 0, &dib));
  EXPECT_EQ(kReaderBadArgument, reader.OpenStream(1, 24));

  EXPECT_EQ(kReaderOk, reader.Close());
  EXPECT_EQ(kReaderBadArgument, reader.Close());
  EXPECT_EQ(kReaderBadArgument, reader.GetInfo(&fi));
}

TEST_F(CAviWaveReaderTest, WavWithMoreChunksGoesThroughAviFile) {
  const std::string path = Fixture("list.wav");
  ASSERT_NE(std::string::npos, qv::test::ReadFileText(path).find("LIST"));
  CAviWaveReader reader(nullptr, m_trace.File());
  uint32_t kind = 0;
  ASSERT_EQ(kReaderOk, reader.Open(path.c_str(), &kind));
  EXPECT_EQ(CAviWaveReader::kKindAvi, kind);
  SMediaFileInfo fi{};
  ASSERT_EQ(kReaderOk, reader.GetInfo(&fi));
  EXPECT_EQ(1u, fi.dwStreams);
  SMediaStreamInfo info{};
  EXPECT_EQ(kReaderBadArgument, reader.GetStreamInfo(0, &info));  // an AVI stream is described once open
  ASSERT_EQ(kReaderOk, reader.OpenStream(0, 24));
  ASSERT_EQ(kReaderOk, reader.GetStreamInfo(0, &info));
  EXPECT_EQ(media::streamtypeAUDIO, info.fccType);
  EXPECT_EQ(2u, info.dwScale);
  EXPECT_EQ(2u * 22050, info.dwRate);
  EXPECT_EQ(15435u, info.dwLength);
  EXPECT_EQ(1, info.wfFormat.wf.wFormatTag);
  EXPECT_EQ(16, info.wfFormat.wBitsPerSample);
  const Bytes reference = FfmpegDecode(path, "0:a", "-f s16le");
  ASSERT_EQ(15435u * 2, reference.size());
  ExpectSamples(reader, 0, 0, 15435, 2, reference);
  ExpectSamples(reader, 0, 7000, 100, 2, reference);
}

TEST_F(CAviWaveReaderTest, FloatingPointWavIsNotPcm) {
  // ffmpeg writes floating point with the extensible header: AVIFile reads it and finds the format.
  CAviWaveReader reader(Fixture("float.wav").c_str(), m_trace.File());
  uint32_t kind = 0;
  ASSERT_EQ(kReaderOk, reader.Open(nullptr, &kind));
  EXPECT_EQ(CAviWaveReader::kKindAvi, kind);
  ASSERT_EQ(kReaderOk, reader.OpenStream(0, 24));
  SMediaStreamInfo info{};
  EXPECT_EQ(kReaderNotPcm, reader.GetStreamInfo(0, &info));
  EXPECT_EQ(kReaderNotPcm, reader.SetupConversion(0, '0', '8'));

  // The canonical header with format tag 3 stops at the direct reader.
  Bytes canonical = qv::test::ReadFileBytes(Fixture("48k.wav"));
  ASSERT_GT(canonical.size(), 44u);
  canonical[20] = 3;
  const std::string path = m_root.root() + "/float3.wav";
  ASSERT_TRUE(qv::test::WriteFileBytes(path, canonical));
  CAviWaveReader direct(path.c_str(), m_trace.File());
  EXPECT_EQ(kReaderNotPcm, direct.Open(nullptr, &kind));
  EXPECT_EQ(kReaderBadArgument, direct.GetInfo(nullptr));
}

/// Frames of the video stream, read through the reader, against ffmpeg's frames at `bits` (24 or 32).
void ExpectFrames(CAviWaveReader& reader, const std::string& path, uint32_t bits, uint32_t width, uint32_t height,
                  const std::vector<uint32_t>& order) {
  const Bytes reference = FfmpegDecode(path, "0:v", std::string("-fps_mode passthrough -f rawvideo -pix_fmt ") +
                                                        (bits == 24 ? "bgr24" : "bgr0"));
  const size_t row = size_t{width} * bits / 8, frameBytes = row * height;
  for (uint32_t n : order) {
    SCOPED_TRACE("frame " + std::to_string(n));
    ASSERT_LE((n + 1) * frameBytes, reference.size());
    const void* dib = nullptr;
    ASSERT_EQ(kReaderOk, reader.ReadFrame(0, n, &dib));
    const auto* header = static_cast<const media::BITMAPINFOHEADER*>(dib);
    ASSERT_EQ(40u, header->biSize);
    ASSERT_EQ(bits, header->biBitCount);
    const uint8_t* rows = static_cast<const uint8_t*>(dib) + 40;
    const size_t stride = media::DibStride(header->biWidth, header->biBitCount);
    for (uint32_t y = 0; y < height; ++y) {
      // Bottom-up: the picture's first row is the DIB's last.
      ASSERT_EQ(0, std::memcmp(rows + (height - 1 - y) * stride, reference.data() + n * frameBytes + y * row, row))
          << "row " << y;
    }
  }
}

struct AviCase {
  const char* name;
  uint32_t width, height, scale, rate, frames;
  media::FOURCC handler;
  uint32_t ownBits;
  uint16_t channels;
  uint32_t sampleRate, samples;
};
const AviCase kAvis[] = {
    {"mjpeg.avi", 320, 240, 1001, 30000, 30, media::MakeFourCC('M', 'J', 'P', 'G'), 24, 2, 48000, 48000},
    {"raw.avi", 176, 144, 1, 25, 20, 0, 24, 1, 44100, 35280},
    {"mpeg4.avi", 352, 240, 1001, 30000, 30, media::MakeFourCC('X', 'V', 'I', 'D'), 24, 2, 32000, 32000},
};

TEST_F(CAviWaveReaderTest, AviStreamsFramesAndSamples) {
  for (const AviCase& c : kAvis) {
    for (uint32_t bits : {24u, 32u}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bits) + " bits");
      const std::string path = Fixture(c.name);
      CAviWaveReader reader(path.c_str(), m_trace.File());
      uint32_t kind = 0;
      ASSERT_EQ(kReaderOk, reader.Open(nullptr, &kind));
      EXPECT_EQ(CAviWaveReader::kKindAvi, kind);
      SMediaFileInfo fi{};
      ASSERT_EQ(kReaderOk, reader.GetInfo(&fi));
      EXPECT_EQ(2u, fi.dwStreams);
      EXPECT_EQ(c.width, fi.dwWidth);
      EXPECT_EQ(c.height, fi.dwHeight);
      EXPECT_STRNE("", fi.szFileType);

      ASSERT_EQ(kReaderOk, reader.OpenStream(0, bits));
      EXPECT_EQ(kReaderBadArgument, reader.OpenStream(0, bits));  // already open
      SMediaStreamInfo video{};
      ASSERT_EQ(kReaderOk, reader.GetStreamInfo(0, &video));
      EXPECT_EQ(media::streamtypeVIDEO, video.fccType);
      EXPECT_EQ(c.handler, video.fccHandler);
      EXPECT_EQ(c.scale, video.dwScale);
      EXPECT_EQ(c.rate, video.dwRate);
      EXPECT_EQ(c.frames, video.dwLength);
      EXPECT_EQ(static_cast<int32_t>(c.width), video.rcFrame.right);
      EXPECT_EQ(static_cast<int32_t>(c.height), video.rcFrame.bottom);
      EXPECT_EQ(0, video.wfFormat.wf.wFormatTag);
      EXPECT_EQ(c.ownBits, video.dwBitsPerPixel);  // the stream's own depth, whatever was asked for

      std::vector<uint32_t> order;
      for (uint32_t n = 0; n < c.frames; ++n) order.push_back(n);
      for (uint32_t n : {c.frames - 1, 0u, c.frames / 2, 3u, c.frames / 2}) order.push_back(n);
      ExpectFrames(reader, path, bits, c.width, c.height, order);
      const void* dib = nullptr;
      EXPECT_EQ(kReaderAviFileFailed, reader.ReadFrame(0, c.frames, &dib));
      EXPECT_EQ(static_cast<uint32_t>(media::AVIERR_ERROR), reader.LastInterfaceError());

      ASSERT_EQ(kReaderOk, reader.OpenStream(1, bits));
      SMediaStreamInfo audio{};
      ASSERT_EQ(kReaderOk, reader.GetStreamInfo(1, &audio));
      const uint32_t align = 2u * c.channels;
      EXPECT_EQ(media::streamtypeAUDIO, audio.fccType);
      EXPECT_EQ(align, audio.dwScale);
      EXPECT_EQ(align * c.sampleRate, audio.dwRate);
      EXPECT_EQ(c.samples, audio.dwLength);
      EXPECT_EQ(c.channels, audio.wfFormat.wf.nChannels);
      EXPECT_EQ(c.sampleRate, audio.wfFormat.wf.nSamplesPerSec);
      EXPECT_EQ(16, audio.wfFormat.wBitsPerSample);
      EXPECT_EQ(0u, audio.dwBitsPerPixel);
      EXPECT_EQ(kReaderBadArgument, reader.ReadFrame(1, 0, &dib));
      const Bytes reference = FfmpegDecode(path, "0:a", "-f s16le");
      ASSERT_EQ(size_t{c.samples} * align, reference.size());
      for (uint32_t first = 0; first + 1536 <= c.samples; first += 1536) {
        ExpectSamples(reader, 1, first, 1536, align, reference);
      }
      ExpectSamples(reader, 1, c.samples - 10, 10, align, reference);
      ExpectSamples(reader, 1, 100, 1000, align, reference);

      EXPECT_EQ(kReaderOk, reader.ReleaseStream(0));
      EXPECT_EQ(kReaderBadArgument, reader.ReleaseStream(0));
      EXPECT_EQ(kReaderBadArgument, reader.ReadFrame(0, 0, &dib));
      // Stream 1 stays open: Close releases it.
      EXPECT_EQ(kReaderOk, reader.Close());
    }
  }
}

TEST_F(CAviWaveReaderTest, RefusedDepthIsOpenedAgainAtAnother) {
  CAviWaveReader reader(Fixture("mjpeg.avi").c_str(), m_trace.File());
  ASSERT_EQ(kReaderOk, reader.Open(nullptr, nullptr));
  EXPECT_EQ(kReaderDepthRefused, reader.OpenStream(0, 16));
  // The stream stays open until released, as the encode start expects before it tries 32 bits.
  EXPECT_EQ(kReaderBadArgument, reader.OpenStream(0, 32));
  ASSERT_EQ(kReaderOk, reader.ReleaseStream(0));
  ASSERT_EQ(kReaderOk, reader.OpenStream(0, 32));
  const void* dib = nullptr;
  ASSERT_EQ(kReaderOk, reader.ReadFrame(0, 5, &dib));
  EXPECT_EQ(32, static_cast<const media::BITMAPINFOHEADER*>(dib)->biBitCount);
}

TEST_F(CAviWaveReaderTest, MissingDecoder) {
  CAviWaveReader reader(Fixture("unknown.avi").c_str(), m_trace.File());
  ASSERT_EQ(kReaderOk, reader.Open(nullptr, nullptr));
  EXPECT_EQ(kReaderNoDecompressor, reader.OpenStream(0, 24));
  SMediaStreamInfo video{};
  ASSERT_EQ(kReaderOk, reader.GetStreamInfo(0, &video));
  EXPECT_EQ(media::MakeFourCC('Q', 'V', 'Z', 'Z'), video.fccHandler);
  ASSERT_EQ(kReaderOk, reader.ReleaseStream(0));
  EXPECT_EQ(kReaderNoDecompressor, reader.OpenStream(0, 32));
}

/// What the converter makes of all of `source` (interleaved, `channels`), taking `packet` samples at a time.
Bytes ConvertDirectly(char rate, char quality, int channels, const Bytes& source, uint32_t* length) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  CSampleRateConverter src(sink);
  const uint32_t frames = static_cast<uint32_t>(source.size() / (2 * static_cast<size_t>(channels)));
  uint32_t block = 0;
  EXPECT_EQ(kReaderOk, src.Setup(rate, '8', 16, channels, quality, &block, frames, length));
  const auto* samples = reinterpret_cast<const int16_t*>(source.data());
  for (uint32_t at = 0; at < frames; at += block) {
    EXPECT_EQ(kReaderOk, src.Feed(std::min(block, frames - at), samples + size_t{at} * channels));
  }
  EXPECT_EQ(kReaderOk, src.Flush());
  Bytes out(size_t{*length} * 2 * channels);
  EXPECT_EQ(kReaderOk, src.Take(*length, reinterpret_cast<int16_t*>(out.data())));
  std::fclose(sink);
  return out;
}

TEST_F(CAviWaveReaderTest, ConvertedSoundIsTheConvertersOutput) {
  struct Case {
    const char* name;
    uint32_t stream;
    char rate;
    int channels;
    char quality;
    const char* trace;
  };
  const Case cases[] = {
      {"raw.avi", 1, '7', 1, '2', "44.1 -> 48 kHz conversion\nhigh quality conversion\n"},
      {"mpeg4.avi", 1, '6', 2, '0', "32 -> 48 kHz conversion\nlow quality conversion\n"},
      {"list.wav", 0, '4', 1, '3',
       "22.05 -> 44.1 kHz conversion\n44.1 -> 48 kHz conversion\nsuper high quality conversion\n"},
      {"canonical.wav", 0, '7', 2, '1', "44.1 -> 48 kHz conversion\nmoderate quality conversion\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Fixture(c.name);
    uint32_t expectedLength = 0;
    const Bytes expected = ConvertDirectly(c.rate, c.quality, c.channels,
                                           FfmpegDecode(path, "0:a", "-f s16le"), &expectedLength);
    Trace trace;
    CAviWaveReader reader(path.c_str(), trace.File());
    ASSERT_EQ(kReaderOk, reader.Open(nullptr, nullptr));
    ASSERT_EQ(kReaderOk, reader.OpenStream(c.stream, 24));
    SMediaStreamInfo source{}, converted{};
    ASSERT_EQ(kReaderOk, reader.GetStreamInfo(c.stream, &source));
    EXPECT_EQ(kReaderBadArgument, reader.GetConvertedInfo(c.stream, &converted));
    ASSERT_EQ(kReaderOk, reader.SetupConversion(c.stream, c.quality, '8'));
    EXPECT_EQ(0u, trace.Text().find(c.trace)) << trace.Text();
    ASSERT_EQ(kReaderOk, reader.GetConvertedInfo(c.stream, &converted));
    EXPECT_EQ(48000u, converted.dwRate / converted.dwScale);
    EXPECT_EQ(48000u, converted.wfFormat.wf.nSamplesPerSec);
    EXPECT_EQ(48000u * source.wfFormat.wf.nBlockAlign, converted.wfFormat.wf.nAvgBytesPerSec);
    EXPECT_EQ(source.wfFormat.wf.nChannels, converted.wfFormat.wf.nChannels);
    EXPECT_EQ(static_cast<uint32_t>(uint64_t{source.dwLength} * 48000 / (source.dwRate / source.dwScale)),
              converted.dwLength);
    EXPECT_EQ(expectedLength, converted.dwLength);

    // Packets of 1536 as the encoder takes them; the last is cut at the end.
    const uint32_t align = 2u * static_cast<uint32_t>(c.channels);
    Bytes got, packet(1536 * align);
    uint32_t bytes = 0, samples = 0;
    for (uint32_t first = 0; first < converted.dwLength; first += samples) {
      ASSERT_EQ(kReaderOk, reader.ReadAudio(c.stream, first, 1536, packet.data(), 1536 * align, &bytes, &samples));
      ASSERT_EQ(std::min(1536u, converted.dwLength - first), samples);
      ASSERT_EQ(samples * align, bytes);
      got.insert(got.end(), packet.begin(), packet.begin() + bytes);
    }
    EXPECT_EQ(expected, got);
    EXPECT_EQ(kReaderBadArgument,
              reader.ReadAudio(c.stream, converted.dwLength, 1, packet.data(), 1536 * align, &bytes, &samples));
  }
}

TEST_F(CAviWaveReaderTest, ConvertedReadsFollowOnOnly) {
  CAviWaveReader reader(Fixture("raw.avi").c_str(), m_trace.File());
  ASSERT_EQ(kReaderOk, reader.Open(nullptr, nullptr));
  ASSERT_EQ(kReaderOk, reader.OpenStream(1, 24));
  ASSERT_EQ(kReaderOk, reader.SetupConversion(1, '0', '8'));
  Bytes buffer(2 * 4000);
  uint32_t bytes = 0, samples = 0;
  EXPECT_EQ(kReaderOutOfOrder, reader.ReadAudio(1, 1, 100, buffer.data(), 8000, &bytes, &samples));
  ASSERT_EQ(kReaderOk, reader.ReadAudio(1, 0, 100, buffer.data(), 8000, &bytes, &samples));
  EXPECT_EQ(kReaderOutOfOrder, reader.ReadAudio(1, 0, 100, buffer.data(), 8000, &bytes, &samples));
  EXPECT_EQ(kReaderOutOfOrder, reader.ReadAudio(1, 101, 100, buffer.data(), 8000, &bytes, &samples));
  EXPECT_EQ(kReaderBadArgument, reader.ReadAudio(1, 100, 4001, buffer.data(), 8000, &bytes, &samples));
  ASSERT_EQ(kReaderOk, reader.ReadAudio(1, 100, 4000, buffer.data(), 8000, &bytes, &samples));
  EXPECT_EQ(4000u, samples);
  // A new set-up starts from the beginning again.
  ASSERT_EQ(kReaderOk, reader.SetupConversion(1, '0', '8'));
  EXPECT_EQ(kReaderOk, reader.ReadAudio(1, 0, 100, buffer.data(), 8000, &bytes, &samples));
  // Releasing the stream ends its conversion.
  ASSERT_EQ(kReaderOk, reader.ReleaseStream(1));
  SMediaStreamInfo info{};
  EXPECT_EQ(kReaderBadArgument, reader.GetConvertedInfo(1, &info));
}

TEST_F(CAviWaveReaderTest, ConversionRefusals) {
  struct Case {
    const char* name;
    uint32_t stream;
    char quality, target;
    uint16_t result;
  };
  const Case cases[] = {
      {"mjpeg.avi", 0, '0', '8', kReaderCannotConvert},  // video
      {"mjpeg.avi", 1, '0', '8', kReaderCannotConvert},  // 48 kHz is not one of the eight
      {"48k.wav", 0, '0', '8', kReaderCannotConvert},
      {"u8.avi", 1, '0', '8', kReaderCannotConvert},     // 8-bit
      {"mp2.avi", 1, '0', '8', kReaderNotPcm},
      {"raw.avi", 1, '4', '8', kReaderBadQuality},
      {"raw.avi", 1, '/', '8', kReaderBadQuality},
      {"raw.avi", 1, '0', '7', kReaderBadTarget},
      {"raw.avi", 1, '0', '9', kReaderBadTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " stream " + std::to_string(c.stream) + " " + c.quality + c.target);
    CAviWaveReader reader(Fixture(c.name).c_str(), m_trace.File());
    ASSERT_EQ(kReaderOk, reader.Open(nullptr, nullptr));
    ASSERT_EQ(kReaderOk, reader.OpenStream(c.stream, 24));
    EXPECT_EQ(c.result, reader.SetupConversion(c.stream, c.quality, c.target));
    SMediaStreamInfo info{};
    EXPECT_EQ(kReaderBadArgument, reader.GetConvertedInfo(c.stream, &info));
  }
}

TEST_F(CAviWaveReaderTest, ArgumentsAndFilesRefused) {
  CAviWaveReader none(nullptr, m_trace.File());
  uint32_t kind = 7;
  SMediaFileInfo fi{};
  SMediaStreamInfo info{};
  const void* dib = nullptr;
  Bytes buffer(64);
  uint32_t bytes = 0, samples = 0;
  // No file: every call is refused.
  EXPECT_EQ(kReaderBadArgument, none.Open(nullptr, &kind));
  EXPECT_EQ(kReaderBadArgument, none.Open("", &kind));
  EXPECT_EQ(7u, kind);
  EXPECT_EQ(kReaderBadArgument, none.Open(std::string(300, 'x').c_str(), &kind));
  EXPECT_EQ(kReaderBadArgument, none.Close());
  EXPECT_EQ(kReaderBadArgument, none.GetInfo(&fi));
  EXPECT_EQ(kReaderBadArgument, none.OpenStream(0, 24));
  EXPECT_EQ(kReaderBadArgument, none.ReleaseStream(0));
  EXPECT_EQ(kReaderBadArgument, none.GetStreamInfo(0, &info));
  EXPECT_EQ(kReaderBadArgument, none.SetupConversion(0, '0', '8'));
  EXPECT_EQ(kReaderBadArgument, none.GetConvertedInfo(0, &info));
  EXPECT_EQ(kReaderBadArgument, none.ReadFrame(0, 0, &dib));
  EXPECT_EQ(kReaderBadArgument, none.ReadAudio(0, 0, 1, buffer.data(), 64, &bytes, &samples));

  EXPECT_EQ(kReaderWaveOpen, none.Open((m_root.root() + "/missing.avi").c_str(), &kind));
  // Neither WAV nor anything AVIFile reads.
  const std::string text = m_root.root() + "/notes.avi";
  ASSERT_TRUE(qv::test::WriteFileBytes(text, Bytes(1000, 'n')));
  EXPECT_EQ(kReaderAviFileFailed, none.Open(text.c_str(), &kind));
  EXPECT_EQ(static_cast<uint32_t>(media::AVIERR_BADFORMAT), none.LastInterfaceError());

  // A file open: a second one is refused, as are streams that do not exist or are not open.
  CAviWaveReader reader(Fixture("mjpeg.avi").c_str(), m_trace.File());
  ASSERT_EQ(kReaderOk, reader.Open(nullptr, nullptr));
  EXPECT_EQ(kReaderBadArgument, reader.Open(Fixture("raw.avi").c_str(), nullptr));
  EXPECT_EQ(kReaderBadArgument, reader.OpenStream(2, 24));
  EXPECT_EQ(kReaderBadArgument, reader.ReleaseStream(1));
  EXPECT_EQ(kReaderBadArgument, reader.GetStreamInfo(1, &info));
  EXPECT_EQ(kReaderBadArgument, reader.ReadAudio(1, 0, 1, buffer.data(), 64, &bytes, &samples));
  EXPECT_EQ(kReaderBadArgument, reader.ReadFrame(0, 0, &dib));
  // The same reader opens another file once the first is closed.
  ASSERT_EQ(kReaderOk, reader.Close());
  ASSERT_EQ(kReaderOk, reader.Open(Fixture("canonical.wav").c_str(), &kind));
  EXPECT_EQ(CAviWaveReader::kKindWave, kind);
}

TEST_F(CAviWaveReaderTest, SeveralReadersAtOnce) {
  // The encode start examines the file with a reader of its own while another may be open; each converts
  // with its own converter.
  CAviWaveReader first(Fixture("raw.avi").c_str(), m_trace.File());
  CAviWaveReader second(Fixture("raw.avi").c_str(), m_trace.File());
  for (CAviWaveReader* r : {&first, &second}) {
    ASSERT_EQ(kReaderOk, r->Open(nullptr, nullptr));
    ASSERT_EQ(kReaderOk, r->OpenStream(1, 24));
  }
  ASSERT_EQ(kReaderOk, first.SetupConversion(1, '3', '8'));
  ASSERT_EQ(kReaderOk, second.SetupConversion(1, '3', '8'));
  Bytes a(2 * 3000), b(2 * 3000);
  uint32_t bytes = 0, samples = 0;
  for (uint32_t at = 0; at < 9000; at += 3000) {
    ASSERT_EQ(kReaderOk, first.ReadAudio(1, at, 3000, a.data(), 6000, &bytes, &samples));
    ASSERT_EQ(kReaderOk, second.ReadAudio(1, at, 3000, b.data(), 6000, &bytes, &samples));
    ASSERT_EQ(a, b);
  }
}

}  // namespace
