// Times an off-line encode of two minutes of 720x480 video with AC-3 through the whole stack (the exports, the
// send and receive threads, the driver and the board model's encoder, into elementary streams) against
// `ffmpeg -c:v mpeg2video` with the same settings on the same input, alternately in one run, and prints the
// medians, their ratio and this process's peak memory. Input: bench/make-encode-fixture.
//
//   offline_encode_bench <fixture dir> [runs]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "BenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720, kHeight = 480;
constexpr char kMode[] = "Bench-R1-KR540";  // the download mode of the firmware the bench installs

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

/// The encode through the exports; the number of pictures, or -1 when a call failed.
long RunOurs(HQV hqv, const std::string& dir, const std::string& out) {
  std::ifstream clip(dir + "/clip.yuv", std::ios::binary), tone(dir + "/tone.raw", std::ios::binary);
  if (!clip || !tone) return -1;
  std::string video = out + "/ours.m2v", audio = out + "/ours.ac3";
  SqvEncCondition cond{};
  cond.fuwMethod = kQvMethodOffline;
  SqvEncConditionOFF& off = cond.off;
  std::strcpy(off.szDownloadMode, kMode);
  off.fuwOutFormat = kQvOutVideoES | kQvOutAC3;
  off.fuwOutType = 2;
  off.pOut[0] = audio.data();
  off.pOut[1] = video.data();
  off.videoInfo.udwFramePer10000Second = 299700;
  off.videoInfo.wNumPixelOfLine = kWidth;
  off.videoInfo.wNumLine = kHeight;
  off.videoInfo.wByteOfLineAlign = kWidth * 2;
  off.videoInfo.fuwFieldType = 1;
  off.audioInfo.udwSamplePerSec = 48000;
  off.audioInfo.wNumChannel = 2;
  off.audioInfo.wBitPerSample = 16;
  SqvQVVideoParam& v = off.encParam.videoParam;
  v.udwBitRate = 8'000'000;
  v.wNumOfMBH = kWidth / 16;
  v.wNumOfMBV = kHeight / 16;
  v.wNumOfN = 15;
  v.wNumOfM = 3;
  v.fuwAspectRatio = 2;
  v.udwVBVSize = 229376;
  off.encParam.ac3Param.fuwBitRate = 10;  // 192 kbit/s
  off.encParam.ac3Param.fuwAudioCodingMode = 2;
  HEOBJ obj = nullptr;
  if (int32_t rc = qvCreateEncObject(hqv, &cond, &obj); rc != 0) {
    std::fprintf(stderr, "qvCreateEncObject: %d\n", rc);
    return -1;
  }
  // Frames in the board's layout (the top field's lines, then the bottom field's), audio frames of 1536 samples,
  // in the order the job asks for them.
  const size_t line = kWidth * 2;
  std::vector<uint8_t> frame(line * kHeight), fields(frame.size()), pcm(1536 * 4);
  bool videoEnded = false, audioEnded = false;
  long frames = 0;
  uint16_t request = 0;
  SqvStatus status{};
  while (!(videoEnded && audioEnded)) {
    const bool wantVideo = request != 2 ? !videoEnded : audioEnded;
    SqvPacket packet{};
    packet.fudwType = wantVideo ? kQvPacketVideoYUV : kQvPacketAudio;
    if (wantVideo && clip.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()))) {
      for (int row = 0; row < kHeight; ++row) {
        std::memcpy(fields.data() + ((row % 2) * (kHeight / 2) + row / 2) * line, frame.data() + row * line, line);
      }
      packet.udwByteOfData = static_cast<uint32_t>(fields.size());
      packet.pData = fields.data();
      ++frames;
    } else if (!wantVideo && tone.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()))) {
      packet.udwByteOfData = static_cast<uint32_t>(pcm.size());
      packet.pData = pcm.data();
    } else {
      (wantVideo ? videoEnded : audioEnded) = true;
    }
    if (int32_t rc = qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr); rc != 0) {
      std::fprintf(stderr, "qvAddPacketOFFEnc: %d\n", rc);
      (void)qvEndEnc(obj, &status);
      return -1;
    }
  }
  SqvStatus final{};
  if (int32_t rc = qvEndEnc(obj, &final); rc != 0 || final.dwErrorCode != 0) {
    std::fprintf(stderr, "qvEndEnc: %d, job status %d\n", rc, final.dwErrorCode);
    return -1;
  }
  return frames;
}

bool RunFFmpeg(const std::string& dir, const std::string& out) {
  return qv::bench::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuyv422",
                                "-s", "720x480", "-r", "30000/1001", "-i", dir + "/clip.yuv", "-f", "s16le", "-ar",
                                "48000", "-ac", "2", "-i", dir + "/tone.raw", "-map", "0:v", "-c:v", "mpeg2video",
                                "-b:v", "8M", "-minrate", "8M", "-maxrate", "8M", "-bufsize", "1835008", "-g", "15",
                                "-bf", "2", "-flags", "+ildct", "-top", "1", "-sc_threshold", "1000000000",
                                "-pix_fmt", "yuv420p", out + "/ffmpeg.m2v", "-map", "1:a", "-c:a", "ac3", "-b:a",
                                "192k", out + "/ffmpeg.ac3"});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <fixture dir> [runs]\n", argv[0]);
    return 2;
  }
  const std::string dir = std::filesystem::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // A root of our own with one board of the board model behind the driver, and its firmware.
  const std::string out = dir + "/out";
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out + "/root");
  setenv("QV_ROOT", (out + "/root").c_str(), 1);
  qv::bench::RunOptions quiet;
  quiet.discardStdout = true;
  if (!qv::bench::RunProgram({QV_FIRMWARE_PATH, "--install", kMode}, quiet)) {
    std::fprintf(stderr, "qvfirmware failed\n");
    return 1;
  }
  SqvInit init{};
  SqvInitQV open{};
  std::strcpy(open.szDownloadMode, kMode);
  open.param.system.wNumOfTransBufInit = 8;
  open.param.system.wNumOfTransBufMax = 32;
  HQV hqv = nullptr;
  if (const int32_t rc = qvInitManager(&init, nullptr); rc != 0) {
    std::fprintf(stderr, "the manager did not start: status %d\n", rc);
    return 1;
  }
  if (const int32_t rc = qvOpenQV(&open, nullptr, &hqv); rc != 0) {
    std::fprintf(stderr, "the board did not open: status %d\n", rc);
    return 1;
  }
  std::vector<double> ourTimes, theirTimes;
  long frames = 0;
  bool ok = true;
  for (int i = 0; i < runs && ok; ++i) {
    auto start = Clock::now();
    frames = RunOurs(hqv, dir, out);
    ourTimes.push_back(Seconds(start));
    start = Clock::now();
    ok = frames > 0 && RunFFmpeg(dir, out);
    theirTimes.push_back(Seconds(start));
  }
  (void)qvCloseQV(hqv);
  (void)qvExitManager();
  if (!ok) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double us = qv::bench::Median(ourTimes), them = qv::bench::Median(theirTimes);
  std::printf("runs                      %d\n", runs);
  std::printf("frames                    %ld (720x480, 8 Mbit/s, AC-3 192 kbit/s)\n", frames);
  std::printf("exports, driver, board    %.3f s (median), %.1f frames/s\n", us, frames / us);
  std::printf("ffmpeg -c:v mpeg2video    %.3f s (median), %.1f frames/s\n", them, frames / them);
  std::printf("speed ours / ffmpeg       %.2f\n", them / us);
  std::printf("our peak memory           %.1f MiB (maximum resident set)\n", usage.ru_maxrss / 1024.0);
  return 0;
}
