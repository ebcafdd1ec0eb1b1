// The audio file readers against files made by ffmpeg and hand-built headers: WAVE chunk walks, frame
// delivery across reads, skipped garbage, swapped words, and the frame-size tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stream/files/CNAC3AudioFileStream.h"
#include "stream/files/CNMPEG1AudioFileStream.h"
#include "stream/files/CNPCMAudioFileStream.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/Files.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Shell.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qv::test::Le32;
using qv::test::PutLe32;

// Handed unchanged to every Open in the tests, so the readers differ only in file content and
// attribute.
const uint32_t kNoSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};

// Exchanges the two bytes of each 16-bit word, so 0B 77 becomes 77 0B. The last byte of an
// odd-sized input stays where it is. The argument is a copy, so the caller's bytes are untouched,
// and applying it twice restores them.
Bytes Swapped(Bytes b) {
  for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The range is not checked: from + n must not exceed b.size().
Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

// Offset of the chunk id `id` in a RIFF file, walking the chunks after "WAVE".
size_t ChunkAt(const Bytes& wav, const char* id) {
  // Twelve bytes are "RIFF", the 32-bit size and "WAVE"; the first chunk id follows them.
  size_t at = 12;
  // Goes on only while a whole 8-byte chunk header is left, which keeps the id comparison and the
  // size read inside the vector.
  while (at + 8 <= wav.size()) {
    if (std::equal(id, id + 4, wav.begin() + at)) return at;
    uint32_t size = Le32(wav, at + 4);
    // RIFF bodies are padded to an even length and the pad byte is not counted in the size. A size
    // of 3 advances by 8 + 3 + 1 = 12.
    at += 8 + size + (size & 1);
  }
  // The callers compare with npos to prove that a chunk is absent.
  return std::string::npos;
}

class AudioFileReadersTest : public qv::test::LoggedTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the qvman file layer lives entirely
    // inside it.
    LoggedTest::SetUp();
    ASSERT_EQ(0, qvmanFInit());
  }
  void TearDown() override {
    (void)qvmanFExit();
    LoggedTest::TearDown();
  }

  std::string Path(const std::string& name) const { return m_root.dir() + "/" + name; }

  // A 48 kHz (unless told) sine through ffmpeg with the given output options; returns the file's bytes.
  Bytes Make(const std::string& name, const std::string& options, int rate = 48000, double seconds = 0.5) {
    // The options stand after the input and before the output path, so ffmpeg applies them to the
    // output file.
    const std::string arguments = "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
                                  ":duration=" + std::to_string(seconds) + " " + options + " '" + Path(name) + "'";
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(qv::test::Ffmpeg(arguments)) << arguments;
    return qv::test::ReadFileBytes(Path(name));
  }

  // With csv=p=0 the section names are left out, so the output is just the values, one line per
  // packet when packet entries are asked for.
  std::string Probe(const std::string& name, const std::string& entries) {
    return qv::test::ShellOutput("ffprobe -v error -select_streams a:0 -show_entries " + entries + " -of csv=p=0 '" +
                                 Path(name) + "'");
  }

  // A fatal assertion here leaves only this helper, not the test that called it. The file is
  // written under the fixture's directory and replaced when a name is used again.
  template <typename Stream>
  void OpenFile(Stream& s, const std::string& name, const Bytes& content, uint32_t attribute) {
    ASSERT_TRUE(qv::test::WriteFileBytes(Path(name), content));
    ASSERT_EQ(0, s.Open(Path(name).c_str(), kNoSplit, kFileStreamInput, attribute));
  }

  // Reads `chunk` bytes at a time until the end flag; every read must succeed.
  static Bytes ReadToEnd(CNFileStream& s, uint32_t chunk, size_t* reads = nullptr) {
    Bytes all;
    // The bound ends the test even if a reader never raises its end flag.
    for (int i = 0; i < 100000; ++i) {
      CPluralArea* area = nullptr;
      uint32_t got = 0, end = 0;
      int32_t status = s.Read(&area, chunk, &got, &end);
      EXPECT_EQ(0, status);
      if (status != 0) break;
      // Read hands over the area, and the caller has to delete it; the unique_ptr does so on each
      // pass.
      std::unique_ptr<CPluralArea> owned(area);
      Bytes piece = qv::test::Bytes(*owned);
      // The reported count has to agree with the bytes actually held by the area.
      EXPECT_EQ(got, piece.size());
      all.insert(all.end(), piece.begin(), piece.end());
      if (reads) ++*reads;
      if (end) break;
    }
    return all;
  }

  static Bytes ReadOnce(CNFileStream& s, uint32_t size, uint32_t* endOut = nullptr) {
    CPluralArea* area = nullptr;
    uint32_t got = 0, end = 0;
    EXPECT_EQ(0, s.Read(&area, size, &got, &end));
    // Copied out before the null check, so a read that brings no area still reports its end flag.
    if (endOut) *endOut = end;
    if (!area) return {};
    std::unique_ptr<CPluralArea> owned(area);
    return qv::test::Bytes(*owned);
  }

  // The status of the first Read of a file with the given content.
  template <typename Stream>
  int32_t FirstReadStatus(const Bytes& content, uint32_t attribute) {
    // OpenFile requires Open to return 0 even for bad content, so format errors are expected from
    // the first Read, not from Open.
    Stream s;
    OpenFile(s, "case.bin", content, attribute);
    CPluralArea* area = nullptr;
    // Starts at a value other than 0, so the check below proves that the failing Read cleared it.
    uint32_t got = 7, end = 0;
    int32_t status = s.Read(&area, 64, &got, &end);
    EXPECT_EQ(nullptr, area);
    EXPECT_EQ(0u, got);
    // Has an effect only when the null expectation above has failed; deleting a null pointer does
    // nothing.
    delete area;
    return status;
  }
};

// ---- WAVE ------------------------------------------------------------------------------------------------------

TEST_F(AudioFileReadersTest, WaveSamplesComeOutBigEndianUpToTheEndOfTheDataChunk) {
  const std::string pcm = "-ac 2 -c:a pcm_s16le";
  // These options keep ffmpeg from writing its LIST chunk, which the assertion below confirms. The
  // first chunk walk is thus the simple one, and the default file covers skipping.
  Bytes plain = Make("plain.wav", pcm + " -bitexact -map_metadata -1");
  Bytes listed = Make("listed.wav", pcm);
  ASSERT_EQ(std::string::npos, ChunkAt(plain, "LIST"));
  ASSERT_LT(ChunkAt(listed, "LIST"), ChunkAt(listed, "data")) << "ffmpeg's default WAV carries a LIST chunk";
  // ffmpeg's own big-endian decode of the same file is what the reader must deliver.
  ASSERT_TRUE(qv::test::Ffmpeg("-i '" + Path("plain.wav") + "' -f s16be '" + Path("plain.raw") + "'"));
  const Bytes samples = qv::test::ReadFileBytes(Path("plain.raw"));
  // 48000 samples a second, 2 channels, 2 bytes each, for half a second: 96000 bytes.
  ASSERT_EQ(48000u * 2 * 2 / 2, samples.size());

  // An odd-sized chunk with its pad byte before "data".
  Bytes odd = plain;
  // Size 3 little-endian, three body bytes, then the pad byte 00. A reader that forgot the pad
  // would look for the next id one byte too early.
  const Bytes oddChunk = {'o', 'd', 'd', ' ', 3, 0, 0, 0, 0x0B, 0x77, 0xFF, 0x00};
  odd.insert(odd.begin() + ChunkAt(plain, "data"), oddChunk.begin(), oddChunk.end());
  // The RIFF size at offset 4 counts everything after its own 8-byte header, so it has to grow
  // with the inserted chunk.
  PutLe32(odd, 4, static_cast<uint32_t>(odd.size() - 8));
  // A chunk after the data chunk.
  Bytes trailing = Cat({plain, Bytes{'I', 'D', '3', ' ', 4, 0, 0, 0, 1, 2, 3, 4}});
  // Cut inside the data chunk: the header still claims all samples.
  const size_t dataStart = ChunkAt(plain, "data") + 8;
  // Keeps the header and 1000 data bytes. The reader must stop at the real end of the file; with
  // one more byte, 1001, the half sample is dropped and 1000 are still expected.
  Bytes cut = Slice(plain, 0, dataStart + 1000);

  struct Case {
    const char* name;
    Bytes file;
    Bytes expected;
  } cases[] = {
      {"plain", plain, samples},
      {"LIST chunk", listed, samples},
      {"odd-sized chunk", odd, samples},
      {"chunk after data", trailing, samples},
      {"cut short", cut, Slice(samples, 0, 1000)},
      {"cut inside a sample", Cat({cut, {0x12}}), Slice(samples, 0, 1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CNPCMAudioFileStream s;
    OpenFile(s, "case.wav", c.file, 1);
    // 96000 bytes in reads of 30000 make three full reads and a last one of 6000, so the final
    // read is a short one.
    EXPECT_EQ(c.expected, ReadToEnd(s, 30000));
    EXPECT_TRUE(Logged("CNPCMAudioFileStream::Read -- Prepare --------\n"));
    EXPECT_TRUE(Logged("stat = 0\n"));
    // Further reads stay at the end.
    uint32_t end = 0;
    EXPECT_TRUE(ReadOnce(s, 100, &end).empty());
    EXPECT_EQ(1u, end);
  }
  char in[64];
  // The position is logged as two 32-bit halves, high first. The plain file's data offset is
  // expected here, and the log was not cleared between the cases.
  std::snprintf(in, sizeof in, "In Position = 0x{%08X : %08X}\n", 0u, static_cast<uint32_t>(dataStart));
  EXPECT_TRUE(Logged(in));
}

TEST_F(AudioFileReadersTest, WaveReadEndingExactlyAtTheDataEndSetsTheEndFlag) {
  Bytes wav = Make("a.wav", "-ac 1 -c:a pcm_s16le -bitexact -map_metadata -1", 48000, 0.01);
  const uint32_t dataSize = Le32(wav, ChunkAt(wav, "data") + 4);
  // 0.01 s at 48 kHz is 480 mono samples of 2 bytes, 960 bytes, which the two reads below split
  // into 400 + 560.
  ASSERT_EQ(960u, dataSize);
  CNPCMAudioFileStream s;
  // The 100 bytes after the data chunk mean the end flag has to come from the chunk size, not from
  // reaching the end of the file.
  OpenFile(s, "a.wav", Cat({wav, Bytes(100, 0)}), 1);
  uint32_t end = 0;
  EXPECT_EQ(400u, ReadOnce(s, 400, &end).size());
  EXPECT_EQ(0u, end);
  EXPECT_EQ(560u, ReadOnce(s, 560, &end).size());
  EXPECT_EQ(1u, end);
}

TEST_F(AudioFileReadersTest, WaveHeaderFailures) {
  // A complete chunk with a 2-byte body, so the walk passes it properly and then finds no further
  // header.
  const Bytes fmt = {'f', 'm', 't', ' ', 2, 0, 0, 0, 1, 0};
  // The two missing-data cases share code -31536 and differ only in message: one runs out of chunk
  // headers, the other has a chunk claiming 256 bytes (0, 1, 0, 0 little-endian) with none
  // present. The RIFF size is 0 in several cases, and none expects an error for that.
  struct Case {
    const char* name;
    Bytes file;
    int32_t code;
    const char* message;
  } cases[] = {
      {"empty", {}, -31542, "Cannot find key \"RIFF\"\n"},
      {"short of RIFF", {'R', 'I', 'F', 'F', 0, 0}, -31542, "Cannot find key \"RIFF\"\n"},
      {"RIFX", Cat({{'R', 'I', 'F', 'X', 0, 0, 0, 0}, {'W', 'A', 'V', 'E'}}), -31534, "Not RIFF file\n"},
      {"no form type", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, -31543, "Cannot find key \"WAVE\"\n"},
      {"AVI", Cat({{'R', 'I', 'F', 'F', 0, 0, 0, 0}, {'A', 'V', 'I', ' '}}), -31535, "Not WAVE file\n"},
      {"no data chunk", Cat({{'R', 'I', 'F', 'F', 0, 0, 0, 0}, {'W', 'A', 'V', 'E'}, fmt}), -31536,
       "Cannot find key \"data\"\n"},
      {"chunk runs past the end", Cat({{'R', 'I', 'F', 'F', 0, 0, 0, 0}, {'W', 'A', 'V', 'E'},
                                       {'f', 'm', 't', ' ', 0, 1, 0, 0}}),
       -31536, "Cannot found data chunk\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neighbouring cases can share code and message, as the first two do, so an old log entry must
    // not satisfy the next case.
    ClearLog();
    EXPECT_EQ(c.code, FirstReadStatus<CNPCMAudioFileStream>(c.file, 1));
    EXPECT_TRUE(Logged("# Error: " + std::to_string(c.code) + " : "));
    EXPECT_TRUE(Logged(c.message)) << Log();
    EXPECT_TRUE(Logged("stat = " + std::to_string(c.code) + "\n"));
  }
}

// ---- Frame readers ---------------------------------------------------------------------------------------------

struct Format {
  const char* name;
  // A factory, because a stream keeps its position and detected format; each layout and read size
  // needs a fresh one.
  std::function<std::unique_ptr<qv::stream::CNSyncFrameFileStream>()> make;
  const char* options;      // ffmpeg output options
  const char* file;
  int16_t frameBytes;       // for the bit rate chosen
  Bytes oddLead;            // garbage holding the swapped sync word at an odd position
};

// The frame sizes follow from the bit rates at 48 kHz: 1536 samples at 448 kbit/s give 1792 bytes,
// 1152 samples at 384 kbit/s give 1152. Each oddLead has the swapped sync at offset 1 and is 5
// bytes long, so the true first frame also starts at an odd offset.
const Format kFormats[] = {
    {"AC-3", [] { return std::make_unique<CNAC3AudioFileStream>(); }, "-ac 2 -c:a ac3 -b:a 448k", "a.ac3", 1792,
     {0x00, 0x77, 0x0B, 0x00, 0x00}},
    {"MPEG-1 Layer II", [] { return std::make_unique<CNMPEG1AudioFileStream>(); }, "-ac 2 -c:a mp2 -b:a 384k",
     "a.mp2", 1152, {0x00, 0xF0, 0xFF, 0x00, 0x00}},
};

TEST_F(AudioFileReadersTest, FramesComeOutContiguousWhateverTheLayoutOfTheFile) {
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.name);
    const Bytes file = Make(f.file, f.options);
    // ffprobe's packets are the frames: their size is the frame length the reader must find.
    EXPECT_EQ(std::to_string(f.frameBytes), Probe(f.file, "packet=size").substr(0, 4));
    // Whole frames only, so the slices below cut exactly at frame boundaries.
    ASSERT_EQ(0u, file.size() % f.frameBytes);
    ASSERT_GE(file.size() / f.frameBytes, 3u);
    const Bytes f0 = Slice(file, 0, f.frameBytes);
    const Bytes f1 = Slice(file, f.frameBytes, f.frameBytes);
    const Bytes rest = Slice(file, 2 * f.frameBytes, file.size() - 2 * f.frameBytes);

    // The swapped layouts use gaps of even length (4 and 2), so every frame stays aligned to the
    // 16-bit words being swapped. Mode is the expected ReadMode: 0 for bytes in order, 1 for
    // swapped words.
    struct Layout {
      const char* name;
      Bytes content;
      uint32_t mode;
    } layouts[] = {
        {"plain", file, 0},
        // The first sync word at an odd offset, three bytes between the first two frames.
        {"garbage", Cat({f.oddLead, f0, {0, 0, 0}, f1, rest}), 0},
        {"swapped", Swapped(file), 1},
        {"swapped with garbage", Swapped(Cat({{0, 0, 0, 0}, f0, {0, 0}, f1, rest})), 1},
    };
    for (const auto& l : layouts) {
      // 1000 and 777 are shorter than either frame, so reads end inside frames; 777 is odd and
      // also splits a swapped word. Three frames at once make a single read cross the gap.
      for (uint32_t chunk : {1000u, 777u, 3u * f.frameBytes}) {
        SCOPED_TRACE(std::string(l.name) + " in reads of " + std::to_string(chunk));
        auto s = f.make();
        OpenFile(*s, "case.bin", l.content, 0);
        // The expected bytes are the original file for every layout: gaps vanish and swapped words
        // come back in order.
        EXPECT_EQ(file, ReadToEnd(*s, chunk));
        EXPECT_EQ(f.frameBytes, s->ByteOfFrame());
        EXPECT_EQ(l.mode, s->ReadMode());
      }
    }
  }
}

TEST_F(AudioFileReadersTest, AReadEndingInsideAFrameIsCompletedByTheNext) {
  const Format& f = kFormats[0];
  const Bytes file = Make(f.file, f.options);
  const Bytes f0 = Slice(file, 0, 1792);
  auto s = f.make();
  OpenFile(*s, "gap.ac3", Cat({f0, {0, 0, 0, 0, 0}, Slice(file, 1792, file.size() - 1792)}), 0);
  // Starts at 1, so the 0 expected after the first read must have been written by it.
  uint32_t end = 1;
  EXPECT_EQ(Slice(file, 0, 1000), ReadOnce(*s, 1000, &end));
  EXPECT_EQ(0u, end);
  EXPECT_EQ(Slice(file, 1000, 1000), ReadOnce(*s, 1000, &end)) << "792 bytes of frame 1, 208 of frame 2";
  EXPECT_TRUE(Logged("CNAC3AudioFileStream::Read -- Prepare --------\n"));
  EXPECT_TRUE(Logged("fscod = 0x00\n"));
  // 0x1E is 30, which the 48 kHz table maps to 896 words, the 1792 bytes logged below.
  EXPECT_TRUE(Logged("frmsizecod = 0x001E\n"));
  EXPECT_TRUE(Logged("*pwByteOfFrame = 1792\n"));
  EXPECT_TRUE(Logged("*pfudwReadMode = 0\n"));
}

TEST_F(AudioFileReadersTest, UnreadGivesBackBytesAcrossFramesAndGaps) {
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.name);
    const Bytes file = Make(f.file, f.options);
    const uint32_t n = static_cast<uint32_t>(f.frameBytes);
    const Bytes gapped = Cat({f.oddLead, Slice(file, 0, n), {0, 0, 0}, Slice(file, n, file.size() - n)});
    // Even gaps again, to keep the frames on word boundaries before the swap.
    const Bytes swapped = Swapped(Cat({{0, 0}, Slice(file, 0, n), {0, 0}, Slice(file, n, file.size() - n)}));
    for (const Bytes& content : {gapped, swapped}) {
      auto s = f.make();
      OpenFile(*s, "case.bin", content, 0);
      // The properties probe: the first bytes read and given back whole.
      CPluralArea* area = nullptr;
      uint32_t got = 0, end = 0;
      ASSERT_EQ(0, s->Read(&area, 8, &got, &end));
      // The second argument of Unread is how many bytes the area keeps, not how many go back; 0
      // returns everything. The area still belongs to the caller, who deletes it.
      ASSERT_EQ(0, s->Unread(area, 0));
      delete area;
      // A read over a frame boundary, partly given back, twice.
      ASSERT_EQ(0, s->Read(&area, n + 400, &got, &end));
      std::unique_ptr<CPluralArea> owned(area);
      // For n = 1792 the read brought 2192 bytes. Keeping 1892 returns 300 from inside the second
      // frame; keeping 1741 then steps back over the gap into the first frame, to an odd position.
      ASSERT_EQ(0, s->Unread(area, n + 100));
      ASSERT_EQ(0, s->Unread(area, n - 51));
      EXPECT_EQ(Slice(file, 0, n - 51), qv::test::Bytes(*owned));
      // Only n - 51 bytes are left in the area, so keeping n must be refused. The next read
      // starting at n - 51 shows that the refusal did not move the position.
      EXPECT_EQ(-31469, s->Unread(area, n)) << "keep beyond what is left";
      EXPECT_EQ(Slice(file, n - 51, 2 * n), ReadOnce(*s, 2 * n));
      // Continues where the previous read stopped, n - 51 + 2n = 3n - 51, which checks the
      // position after the replayed bytes.
      EXPECT_EQ(Slice(file, 3 * n - 51, 10), ReadOnce(*s, 10));
    }
  }
}

TEST_F(AudioFileReadersTest, AC3FrameSizesFollowTheA52TableAt48kHz) {
  // ATSC A/52 Table 5.18, 16-bit words per syncframe at 48 kHz for frmsizecod 0-37.
  const int kWords[38] = {64,  64,  80,  80,  96,  96,  112, 112, 128,  128,  160,  160,  192,
                          192, 224, 224, 256, 256, 320, 320, 384, 384,  448,  448,  512,  512,
                          640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280};
  for (uint32_t code = 0; code < 38; ++code) {
    SCOPED_TRACE(code);
    // The table counts 16-bit words, hence the doubling: code 0 gives 128 bytes, code 37 gives
    // 2560.
    EXPECT_EQ(2 * kWords[code], CNAC3AudioFileStream::FrameBytes(code));
    Bytes frame(2 * kWords[code], 0);
    frame[0] = 0x0B;
    frame[1] = 0x77;
    // This byte holds fscod in its top two bits and frmsizecod in the lower six. Codes up to 37
    // leave the top bits 0, which means 48 kHz.
    frame[4] = static_cast<uint8_t>(code);
    CNAC3AudioFileStream s;
    OpenFile(s, "one.ac3", Cat({frame, frame}), 0);
    EXPECT_EQ(Cat({frame, {0x0B}}), ReadOnce(s, 2 * kWords[code] + 1)) << "one frame and the first byte of the next";
    EXPECT_EQ(2 * kWords[code], s.ByteOfFrame());
  }
}

TEST_F(AudioFileReadersTest, MPEG1FrameSizesFollowTheLayerIIBitRatesAt48kHz) {
  // ISO/IEC 11172-3 Layer II bit rates (kbit/s) for bitrate_index 1-14; 1152 samples a frame.
  const int kKbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  // Indexes 0 and 15 carry no table rate; the header failure cases cover them.
  for (uint32_t index = 1; index < 15; ++index) {
    SCOPED_TRACE(index);
    // 1152 samples / 8 bits give the factor 144. Index 1 yields 144 * 32000 / 48000 = 96 bytes,
    // index 14 yields 1152, and each division is exact.
    const int bytes = 144 * kKbps[index] * 1000 / 48000;
    EXPECT_EQ(bytes, CNMPEG1AudioFileStream::FrameBytes(index));
    Bytes frame(bytes, 0);
    frame[0] = 0xFF;
    // After the sync bits, FD says MPEG-1, Layer II, no CRC.
    frame[1] = 0xFD;
    // The bit rate index fills the upper four bits and the sampling code 01, 48 kHz, sits in bits
    // 3 and 2; index 14 gives 0xE4.
    frame[2] = static_cast<uint8_t>(index << 4 | 1 << 2);
    CNMPEG1AudioFileStream s;
    OpenFile(s, "one.mp2", Cat({frame, frame}), 0);
    EXPECT_EQ(Cat({frame, {0xFF}}), ReadOnce(s, bytes + 1));
    EXPECT_EQ(bytes, s.ByteOfFrame());
  }
}

TEST_F(AudioFileReadersTest, FrameHeaderFailures) {
  // The leading zero puts the sync word at offset 1, so only seven of the eight bytes belong to
  // the frame; that is why the 32 kHz case adds 480 - 7.
  auto ac3 = [](uint8_t b4) { return Bytes{0x00, 0x0B, 0x77, 0x12, 0x34, b4, 0, 0}; };
  // b2 carries the bit rate index and sampling code: 0x14 is index 1 at 48 kHz, 0x18 the same at
  // 32 kHz, 0x1C the reserved rate.
  auto mpa = [](uint8_t b2) { return Bytes{0xFF, 0xFD, b2, 0x00, 0, 0}; };
  const Bytes ac3At44k = Make("b.ac3", "-ac 2 -c:a ac3 -b:a 192k", 44100, 0.1);
  const Bytes mp2At44k = Make("b.mp2", "-ac 2 -c:a mp2 -b:a 192k", 44100, 0.1);
  // Illegal header fields are reported even when only the header is there, while a valid header
  // without its frame counts as no sync word at all (-31537). The unsupported rates therefore need
  // whole frames. The number in the 48kHz message is the sampling code: 44.1 kHz is 1 in AC-3 but
  // 0 in MPEG-1, 32 kHz is 2 in both.
  struct Case {
    const char* name;
    bool isAC3;
    Bytes file;
    int32_t code;
    std::string message;
  } cases[] = {
      {"AC-3 no sync word", true, Bytes(5000, 0x55), -31537, "Invalid data format (cannot find key)\n"},
      {"AC-3 swapped sync at an odd offset only", true, {0, 0x77, 0x0B, 0, 0x1E, 0, 0, 0}, -31537,
       "Invalid data format (cannot find key)\n"},
      {"AC-3 header cut", true, {0x0B, 0x77, 0x12, 0x34, 0x1E}, -31538, "Invalid data format (cannot read fscod)\n"},
      {"AC-3 fscod 3", true, ac3(0xC0), -31539, "Invalid AC-3 data\n"},
      {"AC-3 frmsizecod 38", true, ac3(38), -31539, "Invalid AC-3 data\n"},
      // A whole frame (480 bytes at 32 kHz, 80 kbit/s): a header alone is no frame (below).
      {"AC-3 32 kHz", true, Cat({ac3(0x80 | 10), Bytes(480 - 7, 0)}), -31540, "VOB support only 48kHz (2)\n"},
      {"AC-3 header alone", true, ac3(0x1E), -31537, "Invalid data format (cannot find key)\n"},
      {"AC-3 sync word by chance in other bytes", true, Cat({Bytes(3000, 0x55), ac3(0x1E), Bytes(3000, 0x55)}),
       -31537, "Invalid data format (cannot find key)\n"},
      {"AC-3 44.1 kHz by ffmpeg", true, ac3At44k, -31540, "VOB support only 48kHz (1)\n"},
      {"MPEG-1 no sync word", false, Bytes(5000, 0), -31537, "Invalid data format (cannot find key)\n"},
      {"MPEG-1 header cut", false, {0xFF, 0xFD, 0x14}, -31538, "Invalid data format (cannot read fscod)\n"},
      {"MPEG-1 reserved rate", false, mpa(0x1C), -31539, "Invalid MPEG1-Audio data\n"},
      // A whole frame (144 bytes at 32 kHz, 32 kbit/s).
      {"MPEG-1 32 kHz", false, Cat({mpa(0x18), Bytes(144 - 6, 0)}), -31540, "VOB support only 48kHz (2)\n"},
      {"MPEG-1 header alone", false, mpa(0x14), -31537, "Invalid data format (cannot find key)\n"},
      {"MPEG-1 44.1 kHz by ffmpeg", false, mp2At44k, -31540, "VOB support only 48kHz (0)\n"},
      {"MPEG-1 bitrate_index 15", false, mpa(0xF4), -31148, "Illegal frmsizecod (0x0F)\n"},
      {"MPEG-1 free format", false, mpa(0x04), -31506, "NULL Frame size\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Many cases share codes and messages, so each has to log its own.
    ClearLog();
    int32_t status = c.isAC3 ? FirstReadStatus<CNAC3AudioFileStream>(c.file, 0)
                             : FirstReadStatus<CNMPEG1AudioFileStream>(c.file, 0);
    EXPECT_EQ(c.code, status);
    EXPECT_TRUE(Logged("# Error: " + std::to_string(c.code) + " : "));
    EXPECT_TRUE(Logged(c.message)) << Log();
  }
}

}  // namespace
