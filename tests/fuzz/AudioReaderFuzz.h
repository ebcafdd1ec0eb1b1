#pragma once
// The read loop that the AC-3 and MPEG audio targets share: a file reader under a coded audio elementary stream,
// in the DVD form of the file multiplex and the transport-stream form of the multiplexer.

#include <string>

#include "stream/areas/CPESArea.h"
#include "stream/es/CAudioVOB_PES.h"
#include "stream/files/CNFileStream.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tsmux/CAudioPES.h"

namespace qv::fuzz {

constexpr uint32_t kNoSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};

/// Opens `Reader` on the file and reads DVD packets through `ES` until the end, an error or the bound.
template <class Reader, class ES>
void ReadDVDPackets(const std::string& path) {
  Reader in;
  if (in.Open(path.c_str(), kNoSplit, kFileStreamInput, 0) != 0) return;
  ES es;
  if (es.Open(&in, nullptr) != 0) return;
  for (int i = 0; i < kMaxCalls; ++i) {
    CAudioVOB_PES pes;
    uint32_t isEnd = 0;
    if (es.Read(&pes, &isEnd) < 0) break;
    CPESArea* area = nullptr;
    (void)pes.GetPESArea(&area);
    delete area;
    if (isEnd) break;
  }
}

/// The same through the transport-stream form.
template <class Reader, class ES>
void ReadTSPackets(const std::string& path) {
  Reader in;
  if (in.Open(path.c_str(), kNoSplit, kFileStreamInput, 0) != 0) return;
  ES es;
  if (es.Open(&in, nullptr) != 0) return;
  for (int i = 0; i < kMaxCalls; ++i) {
    CAudioPES pes;
    uint32_t isEnd = 0;
    if (es.ReadForTS(&pes, &isEnd) < 0) break;
    pes.Close();
    if (isEnd) break;
  }
}

}  // namespace qv::fuzz
