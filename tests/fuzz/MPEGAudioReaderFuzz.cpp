// The MPEG-1 Layer II input of the file multiplex and of the transport-stream multiplexer.

#include <cstddef>
#include <cstdint>

#include "manager/jobs/MultiplexThread.h"
#include "plexora/AudioHeaders.h"
#include "stream/es/CMPEG1AudioES.h"
#include "stream/files/CNMPEG1AudioFileStream.h"
#include "tests/fuzz/AudioReaderFuzz.h"
#include "tsmux/CMPEG1AudioES.h"
#include "tsmux/CNMPEG1AudioFileStream.h"

// Writes the bytes to one file and hands its path to two header probes, then to the DVD and the
// transport-stream packet loops. The probes' results are dropped, so an input that a probe refuses
// still goes through both packet loops.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qv::fuzz::WriteInput("input.mpa", data, size);
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0, bitRate = 0;
  (void)GetAudioInfoFromM1A(path.c_str(), &channels, &rate, &bits, &bitRate);
  qv::plexora::AudioInfo info;
  (void)qv::plexora::GetAudioInfoFromM1A(path.c_str(), &info);
  qv::fuzz::ReadDVDPackets<CNMPEG1AudioFileStream, CMPEG1AudioES>(path);
  qv::fuzz::ReadTSPackets<qv::tsmux::CNMPEG1AudioFileStream, qv::tsmux::CMPEG1AudioES>(path);
  return 0;
}
