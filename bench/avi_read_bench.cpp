// Times reading every frame of an AVI file as 24-bit RGB through the off-line encode's reader against
// `ffmpeg -f rawvideo -pix_fmt bgr24` decoding the same file to /dev/null, alternately in one run, and prints the
// medians, their ratio and this process's peak memory. Input: bench/make-avi-fixture.
//
//   avi_read_bench <file.avi> [runs]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controller/input/CAviWaveReader.h"
#include "controller/input/ReaderResult.h"
#include "BenchSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

/// Every frame of the file's first video stream through the reader, as the off-line encode reads them; the
/// number of frames, or -1 when a call failed.
long RunOurs(const std::string& path, uint32_t* checksum) {
  CAviWaveReader reader(path.c_str());
  if (uint16_t rc = reader.Open(nullptr, nullptr); rc != kReaderOk) {
    std::fprintf(stderr, "Open: 0x%x\n", rc);
    return -1;
  }
  SMediaFileInfo info{};
  if (reader.GetInfo(&info) != kReaderOk) return -1;
  for (uint32_t n = 0; n < info.dwStreams; ++n) {
    SMediaStreamInfo stream{};
    if (reader.OpenStream(n, 24) != kReaderOk || reader.GetStreamInfo(n, &stream) != kReaderOk) return -1;
    if (stream.fccType != qv::media::streamtypeVIDEO) {
      (void)reader.ReleaseStream(n);
      continue;
    }
    for (uint32_t frame = 0; frame < stream.dwLength; ++frame) {
      const void* dib = nullptr;
      if (uint16_t rc = reader.ReadFrame(n, frame, &dib); rc != kReaderOk) {
        std::fprintf(stderr, "ReadFrame %u: 0x%x\n", frame, rc);
        return -1;
      }
      // Touch the picture, as the encoder's copy would.
      *checksum += static_cast<const uint8_t*>(dib)[40 + frame % (stream.rcFrame.right * 3)];
    }
    return static_cast<long>(stream.dwLength);
  }
  std::fprintf(stderr, "no video stream\n");
  return -1;
}

bool RunFFmpeg(const std::string& path) {
  return qv::bench::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-map", "0:v:0", "-f",
                                "rawvideo", "-pix_fmt", "bgr24", "/dev/null"});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file.avi> [runs]\n", argv[0]);
    return 2;
  }
  const std::string path = std::filesystem::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<double> ourTimes, theirTimes;
  long frames = 0;
  uint32_t checksum = 0;
  bool ok = true;
  for (int i = 0; i < runs && ok; ++i) {
    auto start = Clock::now();
    frames = RunOurs(path, &checksum);
    ourTimes.push_back(Seconds(start));
    start = Clock::now();
    ok = frames > 0 && RunFFmpeg(path);
    theirTimes.push_back(Seconds(start));
  }
  if (!ok) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double us = qv::bench::Median(ourTimes), them = qv::bench::Median(theirTimes);
  std::printf("runs                %d\n", runs);
  std::printf("frames              %ld (checksum %u)\n", frames, checksum);
  std::printf("reader, 24-bit RGB  %.3f s (median), %.1f frames/s\n", us, frames / us);
  std::printf("ffmpeg -f rawvideo  %.3f s (median), %.1f frames/s\n", them, frames / them);
  std::printf("speed ours / ffmpeg %.2f\n", them / us);
  std::printf("our peak memory     %.1f MiB (maximum resident set)\n", usage.ru_maxrss / 1024.0);
  return 0;
}
