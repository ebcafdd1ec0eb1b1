/*
 * Reads an MPEG audio frame header, turns it into the stream's rate, channel count and frame size,
 * and builds the packer that cuts the stream by those values. ParseHeader has to succeed before
 * CreatePacker, because the packer is made from the sample rate and samples per frame it stores.
 * The tables handed to the base class carry the codec's error codes, messages and probe size for
 * both read forms.
 */
#include "stream/es/CMPEG1AudioES.h"

#include <memory>
#include <new>

#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kMPEG1SamplesPerFrame = 1152;
// Layer II bit rates in kbit/s by bitrate_index; 0 is free format.
constexpr uint16_t kLayer2BitRate[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};

/// The two reads share every code and text but their banner.
constexpr CAudioES::ReadForm MPEG1ReadForm(const char* banner) {
  return {.banner = banner,
          .writeModeCode = kErrMPEG1AudioReadInWriteMode,
          .writeModeText = "MPEG1-Audio Read called in write mode\n",
          .tooSmallCode = kErrMPEG1AudioTooSmallStream,
          .invalidCode = kErrMPEG1AudioInvalidAudio,
          .probeSize = 4,
          .checkBits = false,
          .only48kHz = true,
          .dumpAfterLastPacket = true};
}

constexpr CAudioES::CodecTexts kMPEG1Texts = {
    .className = "CMPEG1AudioES",
    .writeInfoInReadModeCode = kErrMPEG1AudioWriteInfoInReadMode,
    .writeInfoInReadModeText = "MPEG1Audio WriteInfo called in read mode\n",
    .read = MPEG1ReadForm("== CMPEG1AudioES::Read ================\n"),
    .readForPS = MPEG1ReadForm("== CMPEG1AudioES::Read (for PS) ================\n"),
};

}  // namespace

CMPEG1AudioES::CMPEG1AudioES() : CAudioES(kMPEG1Texts) {}

int32_t CMPEG1AudioES::GetMPEG1AudioProperty(const uint8_t* h, uint32_t size, SMPEG1AudioProperty* out) {
  if (size < 4) return LogError(kErrMPEG1AudioTooSmallStream, "Too small stream\n");
  out->udwSampleOfFrame = kMPEG1SamplesPerFrame;
  // All twelve sync bits must be set: the whole first byte and the high half of the second.
  if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0)
    return LogError(kErrMPEG1AudioFormat, "Illegal MPEG1Audio format(0x{%02X, %02X})\n", h[0], h[1]);
  const uint32_t fs = (h[2] >> 2) & 0x03;
  if (fs == 3) return LogError(kErrMPEG1AudioFscod, "Illegal fscod (%d)\n", fs);
  const uint32_t index = h[2] >> 4;
  if (index == 15 || index == 0) return LogError(kErrMPEG1AudioFrmsizecod, "Illegal frmsizecod (0x%02X)\n", index);
  static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
  out->udwSampleRate = kRates[fs];
  out->udwNumChannel = (h[3] >> 6) == 3 ? 1 : 2;
  out->udwBitRate = kLayer2BitRate[index];
  // With h[2] = 0xA4 the index is 10 (192 kbit/s) and fs is 1 (48000 Hz), so a frame is 1152 * 192
  // * 1000 / 8 / 48000 = 576 bytes. The largest product, 1152 * 384 * 1000, still fits in 32 bits.
  out->udwByteOfFrame = out->udwSampleOfFrame * out->udwBitRate * 1000 / 8 / out->udwSampleRate;
  return 0;
}

int32_t CMPEG1AudioES::ParseHeader(const uint8_t* header, uint32_t size) {
  SMPEG1AudioProperty p;
  // Parsed into a local first, so a refused header leaves the stream's members as they were.
  const int32_t status = GetMPEG1AudioProperty(header, size, &p);
  if (status < 0) return status;
  udwSampleRate = p.udwSampleRate;
  udwNumChannel = p.udwNumChannel;
  m_udwByteOfFrame = p.udwByteOfFrame;
  m_udwSampleOfFrame = p.udwSampleOfFrame;
  m_udwBitRate = p.udwBitRate;
  return 0;
}

int32_t CMPEG1AudioES::CreatePacker(qv::stream::PSMuxPort* mux,
                                    std::unique_ptr<qv::stream::AudioVOBPacker>* packer) {
  int32_t status = 0;
  // A constructor cannot return a code, so a refusal comes back through `status`; `made` then
  // frees the object and `*packer` stays untouched.
  std::unique_ptr<CMPEG1VOBSrc> made(
      new (std::nothrow) CMPEG1VOBSrc(udwSampleRate, m_udwSampleOfFrame, m_VOBParam, mux, &status));
  if (!made) return LogError(kErrMPEG1AudioVOBSrcAlloc, "Cannot alloc memory for VOB Src Obj.\n");
  if (status < 0) return status;
  *packer = std::move(made);
  return 0;
}

void CMPEG1AudioES::DumpProperties() const {
  g_LogObject.PrintTrace("== CMPEG1AudioES Object Property ==\n");
  g_LogObject.PrintTrace("udwSampleRate = %d\n", udwSampleRate);
  g_LogObject.PrintTrace("udwNumChannel = %d\n", udwNumChannel);
  g_LogObject.PrintTrace("m_isReadMode = %d\n", m_isReadMode);
  g_LogObject.PrintTrace("m_udwByteOfFrame = %d\n", m_udwByteOfFrame);
  g_LogObject.PrintTrace("m_udwSampleOfFrame = %d\n", m_udwSampleOfFrame);
  g_LogObject.PrintTrace("m_udwBitRate = %d\n", m_udwBitRate);
}
