// The direct WAV reader on headers written byte by byte: what it takes, what it leaves to AVIFile, and its reads.

#include "controller/input/CWaveFileReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "controller/input/ReaderResult.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

/// A canonical 44-byte header for `frames` sample frames of 16-bit PCM, then the samples 0, 1, 2, ...
Bytes Wave(uint16_t channels, uint32_t rate, uint32_t frames) {
  const uint16_t align = static_cast<uint16_t>(2 * channels);
  Bytes b(44 + size_t{frames} * align);
  std::memcpy(&b[0], "RIFF", 4);
  Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
  std::memcpy(&b[8], "WAVE", 4);
  std::memcpy(&b[12], "fmt ", 4);
  Put32(b, 16, 16);            // format chunk size
  Put16(b, 20, 1);             // format tag: PCM
  Put16(b, 22, channels);
  Put32(b, 24, rate);
  Put32(b, 28, rate * align);  // average bytes per second
  Put16(b, 32, align);         // block align
  Put16(b, 34, 16);            // bits per sample
  std::memcpy(&b[36], "data", 4);
  Put32(b, 40, frames * align);
  for (size_t i = 0; i < size_t{frames} * channels; ++i) Put16(b, 44 + 2 * i, static_cast<uint16_t>(i));
  return b;
}

class CWaveFileReaderTest : public qv::test::RootedTest {
 protected:
  std::string Write(const Bytes& bytes, const std::string& name = "in.wav") {
    const std::string path = m_root.root() + "/" + name;
    EXPECT_TRUE(qv::test::WriteFileBytes(path, bytes));
    return path;
  }
};

TEST_F(CWaveFileReaderTest, CanonicalFileIsTakenAndDescribed) {
  CWaveFileReader wave;
  ASSERT_EQ(kReaderOk, wave.Open(Write(Wave(2, 44100, 1000)).c_str()));
  EXPECT_TRUE(wave.IsOpen());
  EXPECT_EQ(1, wave.FormatTag());
  EXPECT_EQ(2, wave.Channels());
  EXPECT_EQ(44100u, wave.SamplesPerSec());
  EXPECT_EQ(4, wave.BlockAlign());
  EXPECT_EQ(16, wave.BitsPerSample());
  EXPECT_EQ(4000u, wave.DataBytes());
  EXPECT_EQ(1000u, wave.Length());

  SMediaStreamInfo info;
  std::memset(&info, 0xAA, sizeof info);
  wave.Describe(&info);
  EXPECT_EQ(qv::media::streamtypeAUDIO, info.fccType);
  EXPECT_EQ(0u, info.fccHandler);
  EXPECT_EQ(4u, info.dwScale);
  EXPECT_EQ(4u * 44100, info.dwRate);
  EXPECT_EQ(0u, info.dwStart);
  EXPECT_EQ(1000u, info.dwLength);
  EXPECT_EQ(0u, info.dwInitialFrames);
  EXPECT_EQ(4u, info.dwSampleSize);
  EXPECT_EQ(0, info.rcFrame.right);
  EXPECT_EQ(1, info.wfFormat.wf.wFormatTag);
  EXPECT_EQ(2, info.wfFormat.wf.nChannels);
  EXPECT_EQ(44100u, info.wfFormat.wf.nSamplesPerSec);
  EXPECT_EQ(176400u, info.wfFormat.wf.nAvgBytesPerSec);
  EXPECT_EQ(4, info.wfFormat.wf.nBlockAlign);
  EXPECT_EQ(16, info.wfFormat.wBitsPerSample);
  EXPECT_STREQ("", info.szName);
  EXPECT_EQ(0u, info.dwBitsPerPixel);

  EXPECT_EQ(kReaderBadArgument, wave.Open(Write(Wave(1, 8000, 10), "other.wav").c_str()));
  EXPECT_EQ(kReaderOk, wave.Close());
  EXPECT_FALSE(wave.IsOpen());
  EXPECT_EQ(kReaderBadArgument, wave.Close());
}

TEST_F(CWaveFileReaderTest, HeaderChecks) {
  struct Case {
    const char* what;
    void (*change)(Bytes&);
    uint16_t result;
  };
  const Case cases[] = {
      {"tags in lower case", [](Bytes& b) { std::memcpy(&b[0], "riff", 4), std::memcpy(&b[36], "DATA", 4); },
       kReaderOk},
      {"no RIFF", [](Bytes& b) { std::memcpy(&b[0], "RIFX", 4); }, kReaderNotCanonicalWave},
      {"no fmt at 12", [](Bytes& b) { std::memcpy(&b[12], "fmx ", 4); }, kReaderNotCanonicalWave},
      {"format chunk of 18 bytes", [](Bytes& b) { Put32(b, 16, 18); }, kReaderNotCanonicalWave},
      // A LIST chunk before the data moves "data" away from 36.
      {"LIST at 36", [](Bytes& b) { std::memcpy(&b[36], "LIST", 4); }, kReaderNotCanonicalWave},
      {"floating point", [](Bytes& b) { Put16(b, 20, 3); }, kReaderNotPcm},
      {"extensible", [](Bytes& b) { Put16(b, 20, 0xFFFE); }, kReaderNotPcm},
      {"block align 0", [](Bytes& b) { Put16(b, 32, 0); }, kReaderNotPcm},
      {"no channel", [](Bytes& b) { Put16(b, 22, 0); }, kReaderNotPcm},
      {"an AVI's RIFF form", [](Bytes& b) { std::memcpy(&b[8], "AVI ", 4); }, kReaderNotCanonicalWave},
      {"rate 0", [](Bytes& b) { Put32(b, 24, 0); }, kReaderNotPcm},
      {"bits 0", [](Bytes& b) { Put16(b, 34, 0); }, kReaderNotPcm},
      {"block align 4 for mono 16-bit", [](Bytes& b) { Put16(b, 32, 4); }, kReaderNotPcm},
      {"block align 1 for mono 16-bit", [](Bytes& b) { Put16(b, 32, 1); }, kReaderNotPcm},
      {"two channels in a mono frame", [](Bytes& b) { Put16(b, 22, 2); }, kReaderNotPcm},
      {"24-bit in a 16-bit frame", [](Bytes& b) { Put16(b, 34, 24); }, kReaderNotPcm},
      {"12-bit in a 16-bit frame", [](Bytes& b) { Put16(b, 34, 12); }, kReaderOk},
      {"43 bytes", [](Bytes& b) { b.resize(43); }, kReaderNotCanonicalWave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = Wave(1, 22050, 100);
    c.change(bytes);
    CWaveFileReader wave;
    EXPECT_EQ(c.result, wave.Open(Write(bytes).c_str()));
    // Refused files are closed again.
    EXPECT_EQ(c.result == kReaderOk, wave.IsOpen());
  }
}

TEST_F(CWaveFileReaderTest, FilesThatCannotBeRead) {
  CWaveFileReader wave;
  EXPECT_EQ(kReaderWaveOpen, wave.Open((m_root.root() + "/missing.wav").c_str()));
  EXPECT_EQ(kReaderWaveOpen, wave.Open(std::string(300, 'a').c_str()));
  // 4 GB (a sparse file).
  const std::string big = Write(Wave(2, 48000, 10), "big.wav");
  ASSERT_EQ(0, ::truncate(big.c_str(), int64_t{1} << 32));
  EXPECT_EQ(kReaderWaveTooLarge, wave.Open(big.c_str()));
  ASSERT_EQ(0, ::truncate(big.c_str(), (int64_t{1} << 32) - 1));
  EXPECT_EQ(kReaderOk, wave.Open(big.c_str()));
}

TEST_F(CWaveFileReaderTest, ReadsFromAnySampleInsideTheData) {
  CWaveFileReader wave;
  ASSERT_EQ(kReaderOk, wave.Open(Write(Wave(2, 48000, 1000)).c_str()));
  std::vector<uint16_t> buffer(2000, 0xFFFF);
  uint32_t bytes = 0, samples = 0;
  // In order, then back, then forward again.
  for (uint32_t first : {0u, 100u, 200u, 50u, 990u, 0u}) {
    SCOPED_TRACE(first);
    const uint32_t count = std::min(100u, 1000 - first);
    ASSERT_EQ(kReaderOk, wave.Read(first, count, buffer.data(), 400, &bytes, &samples));
    EXPECT_EQ(count, samples);
    EXPECT_EQ(4 * count, bytes);
    for (uint32_t i = 0; i < 2 * count; ++i) ASSERT_EQ(2 * first + i, buffer[i]);
  }
  // Up to the end, and nothing at the end itself.
  EXPECT_EQ(kReaderOk, wave.Read(900, 100, buffer.data(), 400, &bytes, &samples));
  EXPECT_EQ(kReaderOk, wave.Read(1000, 0, buffer.data(), 400, &bytes, &samples));
  EXPECT_EQ(0u, samples);
  // Outside the data, or a buffer too small.
  EXPECT_EQ(kReaderBadArgument, wave.Read(901, 100, buffer.data(), 400, &bytes, &samples));
  EXPECT_EQ(kReaderBadArgument, wave.Read(1001, 0, buffer.data(), 400, &bytes, &samples));
  EXPECT_EQ(kReaderBadArgument, wave.Read(0xFFFFFFFF, 2, buffer.data(), 400, &bytes, &samples));
  EXPECT_EQ(kReaderBadArgument, wave.Read(0, 100, buffer.data(), 399, &bytes, &samples));
}

// A header that claims more data than the file holds (0xFFFFFF00 bytes in a 9.6 KB file: a billion frames) gives
// the length of the data that is there.
TEST_F(CWaveFileReaderTest, DataSizeBeyondTheFilesEndGivesTheDataThatIsThere) {
  struct Case {
    uint16_t channels;
    uint32_t frames;
    uint32_t claimed;
    uint32_t length;
  };
  const Case cases[] = {{2, 2400, 0xFFFFFF00, 2400}, {1, 100, 400, 100}, {1, 100, 201, 100}, {1, 100, 150, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimed);
    Bytes bytes = Wave(c.channels, 48000, c.frames);
    Put32(bytes, 40, c.claimed);
    CWaveFileReader wave;
    ASSERT_EQ(kReaderOk, wave.Open(Write(bytes).c_str()));
    EXPECT_EQ(c.length, wave.Length());
    SMediaStreamInfo info{};
    wave.Describe(&info);
    EXPECT_EQ(c.length, info.dwLength);
    std::vector<int16_t> buffer(size_t{c.frames} * c.channels);
    uint32_t bytesRead = 0, samples = 0;
    EXPECT_EQ(kReaderBadArgument,
              wave.Read(0, c.length + 1, buffer.data(), static_cast<uint32_t>(buffer.size() * 2), &bytesRead,
                        &samples));
    ASSERT_EQ(kReaderOk, wave.Read(c.length - 1, 1, buffer.data(), 4, &bytesRead, &samples));
    EXPECT_EQ(static_cast<int16_t>((c.length - 1) * c.channels), buffer[0]);
  }
}

}  // namespace
