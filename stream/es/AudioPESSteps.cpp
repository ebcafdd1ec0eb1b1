/*
 * Traces a finished private-stream header, and wraps header and payload into the record the caller
 * receives. The two functions do not call each other: a packer builds its header, may trace it,
 * then hands it over with the payload. The trace finds its way by the flag bits in the header
 * itself, so these must match the fields that were written.
 */
#include "stream/es/AudioPESSteps.h"

#include <new>

#include "stream/areas/CPESArea.h"
#include "stream/es/CAudioVOB_PES.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace qv::stream {

void TracePrivateStreamHeader(const uint8_t* header, uint32_t size, uint32_t privateBytes) {
  g_LogObject.PrintTrace("const_packer_start_code_prefix = 0x{%02X %02X %02X}\n", header[0], header[1], header[2]);
  g_LogObject.PrintTrace("const_stream_id = 0x%02X\n", header[3]);
  g_LogObject.PrintTrace("const_PES_packer_length = 0x{%02X %02X}\n", header[4], header[5]);
  g_LogObject.PrintTrace("PES_property = 0x{%02X %02X}\n", header[6], header[7]);
  g_LogObject.PrintTrace("PES_header_data_length = %d\n", header[8]);
  // The optional fields lie back to back, so each flag moves the start of what follows. A 22-byte
  // header with both flags and 4 private bytes goes 9, 14, 17; byte 17 is traced as stuffing and
  // the sub-stream id stands at 22 - 4 = 18.
  uint32_t at = 9;
  if (header[7] & 0x80) {
    g_LogObject.PrintTrace("PTS = 0x{%02X %02X %02X %02X %02X}\n", header[9], header[10], header[11], header[12],
                           header[13]);
    at += 5;
  }
  if (header[7] & 0x01) {
    g_LogObject.PrintTrace("Ext = 0x{%02X %02X %02X}\n", header[at], header[at + 1], header[at + 2]);
    at += 3;
  }
  // size must not be below privateBytes, or the unsigned difference wraps.
  const uint32_t own = size - privateBytes;
  for (; at < own; ++at) g_LogObject.PrintTrace("stuffing = 0x%02X\n", header[at]);
  g_LogObject.PrintTrace("sub_stream_id = 0x%02X\n", header[own]);
  g_LogObject.PrintTrace("number_of_frame_headers = %d\n", header[own + 1]);
  g_LogObject.PrintTrace("first_access_unit_pointer = 0x{%02X %02X}\n", header[own + 2], header[own + 3]);
}

int32_t HandOverAudioPES(CAudioVOB_PES* pes, const uint8_t* header, uint32_t headerSize, CPluralArea* payload,
                         uint32_t stuffing, uint32_t samples, uint32_t frames, uint32_t pts, int32_t allocCode) {
  auto* area = new (std::nothrow) CPESArea;
  if (!area) {
    delete payload;
    return LogError(allocCode, "Cannot alloc memory for Audio PES\n");
  }
  g_LogObject.PrintTrace("udwByteOfHeader = %d\n", headerSize);
  g_LogObject.PrintTrace("udwByteOfStuffing = %d\n", stuffing);
  // A failed Open leaves payload with this function, so both objects are freed here; after success
  // payload is not touched again.
  if (int32_t status = area->Open(header, headerSize, payload, stuffing); status < 0) {
    delete area;
    delete payload;
    return status;
  }
  (void)pes->Set(area, samples, pts, frames);
  g_LogObject.PrintTrace("PES data set ---\n");
  g_LogObject.PrintTrace("Number of Sample = %d\n", samples);
  g_LogObject.PrintTrace("Number of Frame = %d\n", frames);
  g_LogObject.PrintTrace("PTS of Top Frame = %d\n", pts);
  return 0;
}

}  // namespace qv::stream
