#pragma once
// Streams that the tests make with ffmpeg: its test pattern and a sine tone as inputs, video coded the way the
// board codes it, and a folder of files made on first use and shared by the cases of one test process.

#include <functional>
#include <map>
#include <string>

namespace qv::test {

/// ffmpeg's input: its moving test pattern (testsrc2) of `size` ("720x480") at `rate` ("30000/1001").
std::string TestPattern(const std::string& size, const std::string& rate);

/// ffmpeg's input: a 440 Hz sine at `sampleRate` in `channels` channels.
std::string Tone(int sampleRate, int channels);

/// ffmpeg's output options for an MPEG-2 video elementary stream coded as the board codes: a constant
/// `bitRate` ("6M"), GOPs of `gop` pictures with `bFrames` B pictures, closed when `closedGop`, never cut short
/// by a scene change.
std::string BoardVideo(const std::string& bitRate, int gop, int bFrames, bool closedGop = true);

/// Files made on first use and shared by the cases of one test process, in a temporary folder removed with the
/// object (keep it in a function-local static).
class SharedFixtures {
 public:
  /// Makes the file at the path it is given; true when it did.
  using Recipe = std::function<bool(const std::string& path)>;

  explicit SharedFixtures(std::map<std::string, Recipe> recipes);
  ~SharedFixtures();
  SharedFixtures(const SharedFixtures&) = delete;
  SharedFixtures& operator=(const SharedFixtures&) = delete;

  /// The file's path, made first when it is not there yet; empty when it has no recipe or its recipe failed.
  std::string Path(const std::string& name);

 private:
  std::string m_dir;
  std::map<std::string, Recipe> m_recipes;
};

}  // namespace qv::test
