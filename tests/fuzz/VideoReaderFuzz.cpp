// The MPEG-2 video input of the file multiplex and of the transport-stream multiplexer: the file's pictures
// found by their start codes, then cut into DVD and transport-stream PES packets.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "manager/jobs/MultiplexThread.h"
#include "stream/areas/CPESArea.h"
#include "stream/es/CMPEG2VideoES.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/files/CNVideoFileStream.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tsmux/CMPEG2VideoES.h"
#include "tsmux/CVideoPES.h"

namespace {

// Stores the input once, probes it for its video information, then cuts it into packets twice, as
// DVD and as transport-stream PES. Each pass opens its own file stream and ends quietly at a
// refusal, so one pass's failure does not stop the next.
constexpr uint32_t kNoSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};

void ReadVOB(const std::string& path, uint32_t frameRate) {
  CNVideoFileStream in;
  if (in.Open(path.c_str(), kNoSplit, kFileStreamInput, 0) != 0) return;
  // Declared after the stream it is opened on, so it is destroyed first, while that stream still
  // exists.
  CMPEG2VideoES es;
  if (es.SetFrameRate(frameRate) != 0 || es.Open(&in, nullptr) != 0) return;
  for (int i = 0; i < qv::fuzz::kMaxCalls; ++i) {
    CVideoVOB_PES pes;
    uint32_t isEnd = 0;
    if (es.Read(&pes, &isEnd) < 0) break;
    CPESArea* area = nullptr;
    (void)pes.GetPESArea(&area);
    // The caller owns the area; it stays null, and the delete does nothing, if none was handed
    // out.
    delete area;
    if (isEnd) break;
  }
}

void ReadTS(const std::string& path, uint32_t frameRate) {
  CNVideoFileStream in;
  if (in.Open(path.c_str(), kNoSplit, kFileStreamInput, 0) != 0) return;
  qv::tsmux::CMPEG2VideoES es;
  if (es.SetFrameRate(frameRate) != 0 || es.Open(&in, nullptr) != 0) return;
  for (int i = 0; i < qv::fuzz::kMaxCalls; ++i) {
    CVideoPES pes;
    uint32_t isEnd = 0;
    if (es.ReadForTS(&pes, &isEnd) < 0) break;
    pes.Close();
    if (isEnd) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qv::fuzz::WriteInput("input.m2v", data, size);
  uint32_t probed = 0;
  (void)GetVideoInfoFromMPEG2(path.c_str(), kNoSplit, &probed);
  // The lowest bit of the first byte picks the rate, and the byte stays part of the file: 0x01
  // gives 250000, 0x00 or an empty input 299700.
  const uint32_t frameRate = size > 0 && (data[0] & 1) ? 250000 : 299700;
  ReadVOB(path, frameRate);
  ReadTS(path, frameRate);
  return 0;
}
