// The WAV input of the file multiplex: the probe of the format chunk, then the sample bytes of the data chunk.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "manager/jobs/MultiplexThread.h"
#include "stream/areas/CPluralArea.h"
#include "stream/files/CNPCMAudioFileStream.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr uint32_t kNoSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qv::fuzz::WriteInput("input.wav", data, size);
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0, bitRate = 0;
  (void)GetAudioInfoFromPCMWAV(path.c_str(), &channels, &rate, &bits, &bitRate);
  CNPCMAudioFileStream in;
  if (in.Open(path.c_str(), kNoSplit, kFileStreamInput, 1) != 0) return 0;
  const uint32_t chunk = size > 0 ? 1 + data[0] * 16u : 2048;  // odd sizes too: the reader swaps whole words
  for (int i = 0; i < qv::fuzz::kMaxCalls; ++i) {
    CPluralArea* raw = nullptr;
    uint32_t got = 0;
    uint32_t end = 0;
    const int32_t status = in.Read(&raw, chunk, &got, &end);
    std::unique_ptr<CPluralArea> area(raw);
    if (status != 0 || end) break;
  }
  return 0;
}
