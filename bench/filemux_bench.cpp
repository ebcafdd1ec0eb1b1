// Times a file-multiplex job (an .m2v and an AC-3 file into a VOB, through the exports) against
// `ffmpeg -c copy -f dvd` on the same inputs, alternately in one run, and prints the medians, their ratio and
// this process's peak memory. Inputs: bench/make-filemux-fixture.
//
//   filemux_bench <video.m2v> <audio.ac3> [runs]

#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "BenchSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

/// One file multiplex through the exports; false when the job failed.
bool RunOurs(const std::string& video, const std::string& audio, const std::string& out) {
  SqvEncCondition cond{};
  cond.fuwMethod = kQvMethodMux;
  cond.mux.szInputVideoFile = video.c_str();
  cond.mux.szInputAudioFile = audio.c_str();
  cond.mux.szOutputFile = out.c_str();
  cond.mux.fuwOption = 0x8021;  // VOB with video and AC-3
  HEOBJ obj = nullptr;
  if (int32_t rc = qvCreateEncObject(nullptr, &cond, &obj); rc != 0) {
    std::fprintf(stderr, "qvCreateEncObject: %d\n", rc);
    return false;
  }
  SqvStatus status{};
  const int32_t rc = qvEndEnc(obj, &status);
  if (rc != 0 || status.dwErrorCode != 0) {
    std::fprintf(stderr, "qvEndEnc: %d, job status %d\n", rc, status.dwErrorCode);
    return false;
  }
  return true;
}

bool RunFFmpeg(const std::string& video, const std::string& audio, const std::string& out) {
  return qv::bench::RunProgram(
      {"ffmpeg", "-v", "error", "-y", "-i", video, "-i", audio, "-c", "copy", "-f", "dvd", out});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <video.m2v> <audio.ac3> [runs [copy-of-our-vob]]\n", argv[0]);
    return 2;
  }
  const std::string video = std::filesystem::absolute(argv[1]).string();
  const std::string audio = std::filesystem::absolute(argv[2]).string();
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

  // A root of our own, so the run leaves the user's settings and logs alone.
  char tmpl[] = "/tmp/qv-filemux-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  setenv("QV_ROOT", dir.c_str(), 1);
  const std::string ours = dir + "/ours.vob";
  const std::string theirs = dir + "/ffmpeg.vob";

  SqvInit init{};
  if (int32_t rc = qvInitManager(&init, nullptr); rc != 0) {
    std::fprintf(stderr, "qvInitManager: %d\n", rc);
    return 1;
  }
  std::vector<double> ourTimes, theirTimes;
  bool ok = true;
  for (int i = 0; i < runs && ok; ++i) {
    auto start = Clock::now();
    ok = RunOurs(video, audio, ours);
    ourTimes.push_back(Seconds(start));
    start = Clock::now();
    ok = ok && RunFFmpeg(video, audio, theirs);
    theirTimes.push_back(Seconds(start));
  }
  (void)qvExitManager();
  if (ok) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double us = qv::bench::Median(ourTimes), them = qv::bench::Median(theirTimes);
    std::printf("runs                %d\n", runs);
    std::printf("file multiplex      %.3f s (median), %ju bytes\n", us,
                static_cast<uintmax_t>(std::filesystem::file_size(ours)));
    std::printf("ffmpeg -f dvd       %.3f s (median), %ju bytes\n", them,
                static_cast<uintmax_t>(std::filesystem::file_size(theirs)));
    std::printf("ratio ffmpeg / ours %.2f\n", them / us);
    std::printf("our peak memory     %.1f MiB (maximum resident set)\n", usage.ru_maxrss / 1024.0);
    // A copy of our output, to compare builds byte for byte.
    if (argc > 4) std::filesystem::copy_file(ours, argv[4], std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
