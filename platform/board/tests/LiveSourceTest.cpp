// The board's live inputs: the built-in test picture and tone with their sync marks and burnt-in time code, and a
// media file decoded, scaled and looped; a live source the board cannot open refuses the start.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "BoardFixture.h"
#include "platform/board/MediaFileSource.h"
#include "platform/board/TestPatternSource.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"

namespace qv::board::testing {
namespace {

// Runs live sources directly, rendering frames into planar buffers and sound into interleaved
// stereo vectors, then comparing the results. A Picture owns its planes and View lends out their
// pointers, so a source writes straight into it and the Picture must outlive that use; brightness
// or whole-picture equality then judges the outcome. The last test instead goes through the board,
// where settings must precede the start and a failed open shows up in the handshake and error
// word.
struct Picture {
  uint32_t width, height;
  std::vector<uint8_t> y, cb, cr;
  // Each chroma plane has half the width and half the height: 128x96 gives 12288 luma and 3072
  // bytes per chroma plane. The planes start zeroed, so an unwritten picture has a mean luma of 0.
  Picture(uint32_t w, uint32_t h) : width(w), height(h), y(w * h), cb(w * h / 4), cr(w * h / 4) {}
  PictureView View() {
    PictureView v;
    v.plane[0] = y.data();
    v.plane[1] = cb.data();
    v.plane[2] = cr.data();
    v.stride[0] = static_cast<int>(width);
    v.stride[1] = v.stride[2] = static_cast<int>(width / 2);
    v.width = width;
    v.height = height;
    return v;
  }
  double MeanLuma() const {
    double sum = 0;
    for (uint8_t v : y) sum += v;
    return sum / static_cast<double>(y.size());
  }
  bool operator==(const Picture&) const = default;
};

TEST(TestPatternSourceTest, OnceATimeCodeSecondThePictureFlashesAndTheToneBursts) {
  for (const bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "25 Hz" : "29.97 Hz");
    TestPatternSource source(720, pal ? 576 : 480, pal ? 25 : 30000, pal ? 1 : 1001);
    const uint64_t perSecond = pal ? 25 : 30;
    // At 29.97 Hz, 30 frames last 30 * 1001 / 30000 = 1.001 s, which is 48048 samples at 48 kHz.
    const uint64_t markPeriod = pal ? 48000 : 48048;  // samples in a time-code second
    EXPECT_EQ(markPeriod, source.MarkPeriodSamples());
    for (const uint64_t frame : {uint64_t{0}, perSecond, 2 * perSecond}) {
      Picture mark(720, pal ? 576 : 480), after(720, pal ? 576 : 480);
      source.Picture(frame, {}, mark.View());
      source.Picture(frame + 1, {}, after.View());
      EXPECT_GT(mark.MeanLuma(), 200) << "frame " << frame << " flashes";
      EXPECT_LT(after.MeanLuma(), 150) << "frame " << frame + 1 << " shows the bars";
    }
    // The burst at the start of each mark period for a frame period's length, the tone in between.
    std::vector<int16_t> sound(2 * (markPeriod + 4000));
    source.Sound(0, sound.size() / 2, sound.data());
    const auto peak = [&](uint64_t from, uint64_t to) {
      int peakValue = 0;
      // Only the left channel is scanned; the comparison of both channels below extends the result
      // to the right.
      for (uint64_t i = from; i < to; ++i) peakValue = std::max(peakValue, std::abs(int{sound[2 * i]}));
      return peakValue;
    };
    EXPECT_GT(peak(0, source.BurstSamples()), 15000);
    EXPECT_LE(peak(source.BurstSamples() + 1, markPeriod), TestPatternSource::kToneAmplitude);
    // With the limit above, this pins the tone's peak to within 10 of its nominal amplitude, so
    // silence would fail.
    EXPECT_GT(peak(source.BurstSamples() + 1, markPeriod), TestPatternSource::kToneAmplitude - 10);
    EXPECT_GT(peak(markPeriod, markPeriod + source.BurstSamples()), 15000);
    for (size_t i = 0; i < sound.size(); i += 2) ASSERT_EQ(sound[i], sound[i + 1]) << "both channels alike";
    // A sample range read in two parts is the range read at once.
    std::vector<int16_t> part(2 * 1000);
    // The range straddles the mark, 500 samples of tone and then 500 of burst, and is read after a
    // longer call, so the sound must depend on the requested position and not on earlier reads.
    source.Sound(markPeriod - 500, 1000, part.data());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), sound.begin() + 2 * (markPeriod - 500)));
  }
}

TEST(TestPatternSourceTest, ItsTimeCodeCountsAFrameAPeriodFromItsFirst) {
  const TestPatternSource source(176, 128, 30000, 1001, TimeCode{0, 0, 59, 28}, true);
  EXPECT_TRUE(source.DropFrame());
  // An absent time code becomes an empty vector, so a missing code fails the comparison instead of
  // being dereferenced.
  const auto codes = [](const LiveSource& from, uint64_t frame) {
    const std::optional<TimeCode> tc = from.TimeCodeAt(frame);
    return tc ? std::vector<int>{tc->hours, tc->minutes, tc->seconds, tc->frames} : std::vector<int>{};
  };
  const auto at = [&](uint64_t frame) { return codes(source, frame); };
  EXPECT_EQ((std::vector<int>{0, 0, 59, 28}), at(0));
  EXPECT_EQ((std::vector<int>{0, 0, 59, 29}), at(1));
  EXPECT_EQ((std::vector<int>{0, 1, 0, 2}), at(2)) << "frames 0 and 1 of the minute are skipped";
  const TestPatternSource none(176, 128, 25, 1, std::nullopt, true);
  EXPECT_FALSE(none.TimeCodeAt(0));
  EXPECT_FALSE(none.DropFrame()) << "never at 25 Hz";
  const TestPatternSource plain(176, 128, 25, 1);
  // Frame 26 at 25 Hz is one full second plus one frame.
  EXPECT_EQ((std::vector<int>{0, 0, 1, 1}), codes(plain, 26)) << "by default from 00:00:00:00";
}

TEST(TestPatternSourceTest, TheTimeCodeIsBurntInAndTheBoxMoves) {
  TestPatternSource source(720, 480, 30000, 1001);
  Picture a(720, 480), b(720, 480), c(720, 480);
  // a and b share the frame number and differ in time code; a and c share the time code and differ
  // in frame number, so each comparison isolates one cause.
  source.Picture(5, {1, 2, 3, 5}, a.View());
  source.Picture(5, {1, 2, 3, 6}, b.View());
  source.Picture(6, {1, 2, 3, 5}, c.View());
  EXPECT_NE(a.y, b.y) << "another time code, another picture";
  // Only the time code's corner differs between the two time codes.
  for (uint32_t row = 60; row < 480; ++row) {
    for (uint32_t x = 0; x < 720; ++x) ASSERT_EQ(a.y[row * 720 + x], b.y[row * 720 + x]) << row << "," << x;
  }
  EXPECT_NE(a.y, c.y) << "the box moves from frame to frame";
}

class MediaFileSourceTest : public qv::test::RootedTest {};

TEST_F(MediaFileSourceTest, AFileIsScaledAndLoopedInPictureAndSound) {
  QV_REQUIRE_ORACLES("ffmpeg");
  // Ten pictures of 64x48 at 25 Hz and 0.4 s of a tone, stored without loss.
  const std::string clip = m_root.root() + "/clip.mkv";
  ASSERT_TRUE(qv::test::Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 "
                               "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=0.4 -c:v ffv1 -c:a pcm_s16le " +
                               clip));
  std::string why;
  std::unique_ptr<MediaFileSource> source = MediaFileSource::Open(clip, 128, 96, 25, 1, &why);
  ASSERT_NE(nullptr, source) << why;
  std::vector<Picture> pictures;
  // Frames 0 to 20 cover two passes over the ten pictures and the first picture of a third.
  for (uint64_t frame = 0; frame < 21; ++frame) {
    pictures.emplace_back(128, 96);
    source->Picture(frame, {}, pictures.back().View());
  }
  EXPECT_NE(pictures[0], pictures[5]) << "the pictures follow the file";
  EXPECT_EQ(pictures[0], pictures[10]) << "and begin again after its tenth";
  EXPECT_EQ(pictures[3], pictures[13]);
  EXPECT_EQ(pictures[0], pictures[20]);
  EXPECT_GT(pictures[0].MeanLuma(), 20) << "scaled into the whole picture";

  // Two passes of 0.4 s * 48000 = 19200 samples, with two channels each.
  std::vector<int16_t> sound(2 * 19200 * 2);
  source->Sound(0, sound.size() / 2, sound.data());
  int peak = 0;
  // Without this check, silence would also pass the repeat comparison below.
  for (int16_t s : sound) peak = std::max(peak, std::abs(int{s}));
  EXPECT_GT(peak, 1000) << "the tone";
  EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + 2 * 19200, sound.begin() + 2 * 19200))
      << "the second 0.4 s repeat the first";
}

TEST_F(MediaFileSourceTest, AFileWithoutPicturesOrSoundIsRefused) {
  std::string why;
  EXPECT_EQ(nullptr, MediaFileSource::Open(m_root.root() + "/missing.mkv", 720, 480, 25, 1, &why));
  EXPECT_NE(std::string::npos, why.find("missing.mkv")) << why;
}

class LiveSourceBoardTest : public LoadedBoardTest {};

TEST_F(LiveSourceBoardTest, AStartWhoseLiveSourceCannotBeOpenedFails) {
  BoardConfig config = ManualConfig();
  std::string error;
  // Parsing accepts a file name without opening it; the missing file only matters at the start
  // command.
  ASSERT_TRUE(ParseBoardConfig({{"pacing", "manual"}, {"livesource", "no-such-file.avi"}}, &config, &error)) << error;
  EXPECT_EQ("no-such-file.avi", config.liveSource);
  Rebuild(config);
  BoardHost host = Host();
  std::vector<uint32_t> controls(48, 0);
  // Bit 2 switches audio off; bit 0 stays clear, so the job is not off-line and needs the live
  // source.
  controls[1] = 1 << 2;  // video alone
  ASSERT_EQ(kBoardOk, host.Command('C', controls).status);
  host.HostCommand(kHostStart);
  uint32_t cause = 0;
  ASSERT_TRUE(host.Handshake(&cause));
  // Comparing all the host flags, not just testing one bit, also proves that no other flag is
  // raised.
  EXPECT_EQ(kHstrHf5, cause & kHstrHostFlags);
  EXPECT_EQ((std::vector<uint32_t>{kBoardErrLiveSource}), host.Command('E').data);

  BoardConfig pattern;
  // The keyword is matched with its surrounding blanks trimmed and its case ignored, while a value
  // of blanks alone is refused below.
  ASSERT_TRUE(ParseBoardConfig({{"livesource", " Pattern "}}, &pattern, &error)) << error;
  EXPECT_EQ("", pattern.liveSource) << "the built-in test picture";
  EXPECT_FALSE(ParseBoardConfig({{"livesource", " "}}, &pattern, &error));
}

}  // namespace
}  // namespace qv::board::testing
