// A real-time encode of the board's live input through the whole stack (the exports, the receive thread, the
// driver and the board model, paced at the frame rate as a camera delivers it) into a VOB with AC-3, for the
// given number of seconds; prints the job's counts and whether the encode kept up with real time.
// $QV_ROOT must hold the board's firmware for the mode (qvfirmware --install).
//
//   live_encode <out.vob> [seconds] [pal] [download mode]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "QvMpgMan.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <out.vob> [seconds] [pal] [download mode]\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const bool pal = argc > 3 && std::strcmp(argv[3], "pal") == 0;
  const char* mode = argc > 4 ? argv[4] : "QV-Ruzozududi-R1-KR540";

  SqvInit init{};
  SqvInitQV open{};
  std::strncpy(open.szDownloadMode, mode, sizeof open.szDownloadMode - 1);
  open.param.system.wNumOfTransBufInit = 8;
  open.param.system.wNumOfTransBufMax = 32;
  HQV hqv = nullptr;
  if (int32_t rc = qvInitManager(&init, nullptr); rc != 0) {
    std::fprintf(stderr, "qvInitManager: %d\n", rc);
    return 1;
  }
  if (int32_t rc = qvOpenQV(&open, nullptr, &hqv); rc != 0) {
    std::fprintf(stderr, "qvOpenQV: %d\n", rc);
    return 1;
  }
  SqvEncCondition cond{};
  cond.fuwMethod = kQvMethodRealtime;
  SqvEncConditionRT& rt = cond.rt;
  std::strcpy(rt.szDownloadMode, open.szDownloadMode);
  rt.fuwOutFormat = kQvOutVOB | kQvOutVideoES | kQvOutAC3;
  rt.fuwOutType = 2;
  rt.pOut[0] = out.data();
  rt.pOut[1] = out.data();
  SqvEncParam& enc = rt.encParam;
  enc.videoParam.udwBitRate = 6'000'000;
  enc.videoParam.fuwType = pal ? 1 : 0;
  enc.videoParam.fuwVideoFlag = pal ? 1 : 0;
  enc.videoParam.wNumOfMBH = 45;
  enc.videoParam.wNumOfMBV = pal ? 36 : 30;
  enc.videoParam.wNumOfN = pal ? 12 : 15;
  enc.videoParam.wNumOfM = 3;
  enc.videoParam.fuwAspectRatio = 2;
  enc.videoParam.udwVBVSize = 229376;
  enc.ac3Param.fuwBitRate = 15;
  enc.ac3Param.fuwAudioCodingMode = 2;
  enc.muxParam.udwSystemBitRate = 10'080'000;
  enc.muxParam.wPackSize = 2048;
  enc.muxParam.udwAudioID = 0xBD;
  enc.muxParam.udwVideoID = 0xE0;
  enc.muxParam.isSystemRateControl = 1;
  HEOBJ obj = nullptr;
  if (int32_t rc = qvCreateEncObject(hqv, &cond, &obj); rc != 0) {
    std::fprintf(stderr, "qvCreateEncObject: %d\n", rc);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  if (int32_t rc = qvStartRTEnc(obj); rc != 0) {
    std::fprintf(stderr, "qvStartRTEnc: %d\n", rc);
    return 1;
  }
  // Poll as the controller does, until the time has passed or the job fails.
  SqvStatus status{};
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
    if (qvReadEncStatus(obj, &status, nullptr) != 0 || status.dwErrorCode < 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  SqvStatus final{};
  const int32_t rc = qvEndEnc(obj, &final);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  (void)qvCloseQV(hqv);
  (void)qvExitManager();
  const double rate = pal ? 25.0 : 30000.0 / 1001;
  std::printf("encoded            %s, %.1f s at %s\n", out.c_str(), elapsed, pal ? "25 Hz" : "29.97 Hz");
  std::printf("pictures           %u (%.1f s of video)\n", final.udwNumVideoFrame, final.udwNumVideoFrame / rate);
  std::printf("bytes              %u\n", final.udwByteOfData[0]);
  std::printf("job status         %d (module %u, detail %d)\n", final.dwErrorCode, final.fudwErrorModule,
              final.dwErrorCodeDetail);
  return rc == 0 && final.dwErrorCode == 0 ? 0 : 1;
}
