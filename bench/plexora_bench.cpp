// Times Plexora (the built program, as a child process) against `ffmpeg -fflags +genpts ... -c copy -f mpegts`
// on the same inputs, alternately in one run, and prints the medians, their ratio and the program's peak memory.
// Inputs: bench/make-plexora-fixture, which also writes the job's INI file.
//
//   plexora_bench <job.ini> [runs]

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

/// Runs the program with its console thrown away; the wall time in *seconds, false when it failed.
bool Run(const std::vector<std::string>& args, const std::string& dir, double* seconds) {
  return qv::bench::RunProgram(args, {dir, true, seconds});
}

/// The job's keys (the first line of a key wins, as in the program's profile reading).
std::map<std::string, std::string> ReadJob(const std::string& path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) keys.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return keys;
}

long ChildrenPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <job.ini> [runs]\n", argv[0]);
    return 2;
  }
  const std::string job = std::filesystem::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  auto keys = ReadJob(job);
  const std::string video = keys["szInputVideoFileName"], ac3 = keys["szInputAudio1FileName"],
                    mp2 = keys["szInputAudio2FileName"], ours = keys["szOutputFileName"];
  if (video.empty() || ac3.empty() || mp2.empty() || ours.empty()) {
    std::fprintf(stderr, "%s: the job names no video, audio or output file\n", job.c_str());
    return 2;
  }

  // A root of our own, so the runs leave the user's settings and logs alone.
  char tmpl[] = "/tmp/qv-plexora-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  setenv("QV_ROOT", dir.c_str(), 1);
  const std::string theirs = dir + "/ffmpeg.ts";
  const std::vector<std::string> plexora = {QV_PLEXORA_PATH, job};
  const std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-fflags", "+genpts",
                                           "-i", video, "-i", ac3, "-i", mp2, "-map", "0", "-map", "1",
                                           "-map", "2", "-c", "copy", "-f", "mpegts", theirs};

  // Alternately, so a change of the machine's load falls on both. The peak of the children is read after the
  // first Plexora run, before any ffmpeg has run.
  std::vector<double> ourTimes, theirTimes;
  bool ok = true;
  long ourPeak = 0;
  for (int i = 0; i < runs && ok; ++i) {
    double t = 0;
    ok = Run(plexora, dir, &t);
    ourTimes.push_back(t);
    if (i == 0) ourPeak = ChildrenPeakKiB();
    ok = ok && Run(ffmpeg, dir, &t);
    theirTimes.push_back(t);
  }
  if (!ok) std::fprintf(stderr, "a run failed\n");
  if (ok) {
    const double us = qv::bench::Median(ourTimes), them = qv::bench::Median(theirTimes);
    std::printf("runs                %d\n", runs);
    std::printf("plexora             %.3f s (median), %ju bytes\n", us,
                static_cast<uintmax_t>(std::filesystem::file_size(ours)));
    std::printf("ffmpeg -f mpegts    %.3f s (median), %ju bytes\n", them,
                static_cast<uintmax_t>(std::filesystem::file_size(theirs)));
    std::printf("ratio ffmpeg / ours %.2f\n", them / us);
    std::printf("our peak memory     %.1f MiB (maximum resident set)\n", ourPeak / 1024.0);
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
