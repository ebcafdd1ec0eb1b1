// The AC-3 input of the file multiplex and of the transport-stream multiplexer: syncframes found by their sync
// word, in either byte order, then cut into PES packets.

#include <cstddef>
#include <cstdint>

#include "manager/jobs/MultiplexThread.h"
#include "plexora/AudioHeaders.h"
#include "stream/es/CAC3AudioES.h"
#include "stream/files/CNAC3AudioFileStream.h"
#include "tests/fuzz/AudioReaderFuzz.h"
#include "tsmux/CAC3AudioES.h"
#include "tsmux/CNAC3AudioFileStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qv::fuzz::WriteInput("input.ac3", data, size);
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0, bitRate = 0;
  (void)GetAudioInfoFromAC3(path.c_str(), &channels, &rate, &bits, &bitRate);
  qv::plexora::AudioInfo info;
  STSParam param{};
  (void)qv::plexora::GetAudioInfoFromAC3(path.c_str(), &info, &param);
  qv::fuzz::ReadDVDPackets<CNAC3AudioFileStream, CAC3AudioES>(path);
  qv::fuzz::ReadTSPackets<qv::tsmux::CNAC3AudioFileStream, qv::tsmux::CAC3AudioES>(path);
  return 0;
}
