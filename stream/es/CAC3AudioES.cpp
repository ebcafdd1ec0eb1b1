/*
 * Decodes a syncframe header into rate, channels and frame size, and supplies them to the shared
 * read of the base class. The base probes 8 bytes, calls ParseHeader, checks the members it filled
 * and then calls CreatePacker, so the packer is built from the header just checked. While that
 * packer lives no further header is parsed, and the frame size found first is used for each
 * packet.
 */
#include "stream/es/CAC3AudioES.h"

#include <memory>
#include <new>

#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kAC3SamplesPerFrame = 1536;
constexpr uint32_t kAC3FrmsizecodCount = 38;

// Nominal bit rate (kbit/s) per frmsizecod pair, and the 44.1 kHz frame sizes in 16-bit words, which are not a
// multiple of the rate as the 48 and 32 kHz sizes are (2 and 3 words per kbit/s).
constexpr uint16_t kAC3BitRate[kAC3FrmsizecodCount / 2] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                           192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint16_t kAC3Words44k[kAC3FrmsizecodCount] = {
    69,  70,  87,  88,  104, 105, 121, 122, 139, 140, 174, 175, 208, 209, 243,  244,  278,  279,  348,
    349, 417, 418, 487, 488, 557, 558, 696, 697, 835, 836, 975, 976, 1114, 1115, 1253, 1254, 1393, 1394};
constexpr uint32_t kAC3ChannelsOfAcmod[8] = {2, 1, 2, 3, 3, 4, 4, 5};

/// The two reads share every code and text but their banner.
constexpr CAudioES::ReadForm AC3ReadForm(const char* banner) {
  // Both forms refuse 44.1 and 32 kHz, although GetAC3Property decodes them, because the packer
  // takes 48 kHz alone.
  return {.banner = banner,
          .writeModeCode = kErrAC3ReadInWriteMode,
          .writeModeText = "AC3ES Read called in write mode\n",
          .tooSmallCode = kErrAC3TooSmallStream,
          .invalidCode = kErrAC3InvalidAudio,
          .probeSize = 8,
          .checkBits = true,
          .only48kHz = true,
          .dumpAfterLastPacket = true};
}

constexpr CAudioES::CodecTexts kAC3Texts = {
    .className = "CAC3AudioES",
    .writeInfoInReadModeCode = kErrAC3WriteInfoInReadMode,
    .writeInfoInReadModeText = "AC3ES WriteInfo called in read mode\n",
    .read = AC3ReadForm("== CAC3AudioES::Read ================\n"),
    .readForPS = AC3ReadForm("== CAC3AudioES::Read (for PS)==========\n"),
};

}  // namespace

CAC3AudioES::CAC3AudioES() : CAudioES(kAC3Texts) {}

int32_t CAC3AudioES::GetAC3Property(const uint8_t* h, uint32_t size, SAC3Property* out) {
  // Byte 6 is the highest one read below, so seven bytes are enough.
  if (size < 7) return LogError(kErrAC3TooSmallStream, "Too small stream\n");
  out->udwSampleOfFrame = kAC3SamplesPerFrame;
  out->udwBitPerSample = 16;
  if (h[0] != 0x0B || h[1] != 0x77)
    return LogError(kErrAC3Format, "Illegal AC-3 format(0x{%02X, %02X})\n", h[0], h[1]);
  const uint32_t fscod = h[4] >> 6;
  const uint32_t frmsizecod = h[4] & 0x3F;
  // fscod 3 has no rate and would index past kRates; the bound on frmsizecod does the same for the
  // two size tables.
  if (fscod == 3) return LogError(kErrAC3Fscod, "Illegal fscod (%d)\n", fscod);
  if (frmsizecod >= kAC3FrmsizecodCount)
    return LogError(kErrAC3Frmsizecod, "Illegal frmsizecod (0x%02X)\n", frmsizecod);
  // Two neighbouring codes share a rate; they differ in size only at 44.1 kHz, by one word.
  const uint32_t kbps = kAC3BitRate[frmsizecod / 2];
  static constexpr uint32_t kRates[3] = {48000, 44100, 32000};
  out->udwSampleRate = kRates[fscod];
  // With h[4] = 0x1E, fscod is 0 and frmsizecod 30, so 448 kbit/s gives 896 words, 1792 bytes.
  // With 0x5E the rate is 44.1 kHz and the table gives 975 words, 1950 bytes.
  const uint32_t words = fscod == 0 ? 2 * kbps : fscod == 2 ? 3 * kbps : kAC3Words44k[frmsizecod];
  out->udwByteOfFrame = 2 * words;
  out->udwBitRate = kbps;
  // Three bits cannot exceed 7, so the lookup needs no check. The count leaves out the
  // low-frequency channel; counts above 2 are decoded here but refused by the common check of the
  // base.
  out->udwChannelType = h[6] >> 5;
  out->udwNumChannel = kAC3ChannelsOfAcmod[out->udwChannelType];
  return 0;
}

int32_t CAC3AudioES::GetAC3Property(CPluralArea* header, SAC3Property* out) {
  uint8_t bytes[8] = {};
  uint32_t copied = 0;
  // An area with too few bytes is no error yet: copied carries the real length, and the other
  // overload refuses it below 7.
  const int32_t status = CopyHead(header, bytes, sizeof bytes, &copied);
  if (status < 0) return status;
  return GetAC3Property(bytes, copied, out);
}

int32_t CAC3AudioES::ParseHeader(const uint8_t* header, uint32_t size) {
  g_LogObject.PrintTrace("SHide : GetAC3Property\n");
  // Decoding into a local keeps the members unchanged when the header is refused.
  SAC3Property p;
  const int32_t status = GetAC3Property(header, size, &p);
  if (status < 0) return status;
  udwSampleRate = p.udwSampleRate;
  udwNumChannel = p.udwNumChannel;
  udwBitPerSample = p.udwBitPerSample;
  m_udwChannelType = p.udwChannelType;
  m_udwByteOfFrame = p.udwByteOfFrame;
  m_udwSampleOfFrame = p.udwSampleOfFrame;
  m_udwBitRate = p.udwBitRate;
  return 0;
}

int32_t CAC3AudioES::CreatePacker(qv::stream::PSMuxPort* mux, std::unique_ptr<qv::stream::AudioVOBPacker>* packer) {
  if (mux) g_LogObject.PrintTrace("SHide : m_pVOBSrc = NULL\n");
  int32_t status = 0;
  // The constructor reports a refusal through status; made then frees the object and *packer stays
  // as it was. m_VOBParam is read at this point, so a later change reaches only the next packer.
  std::unique_ptr<CAC3VOBSrc> made(
      new (std::nothrow) CAC3VOBSrc(udwSampleRate, m_udwSampleOfFrame, m_udwChannelType, m_VOBParam, &status));
  if (!made) return LogError(kErrAC3VOBSrcAlloc, "Cannot alloc memory for VOB Src Obj.\n");
  if (status < 0) return status;
  *packer = std::move(made);
  return 0;
}

void CAC3AudioES::DumpProperties() const {
  g_LogObject.PrintTrace("== CAC3AudioES Object Property ==\n");
  g_LogObject.PrintTrace("udwSampleRate = %d\n", udwSampleRate);
  g_LogObject.PrintTrace("udwNumChannel = %d\n", udwNumChannel);
  g_LogObject.PrintTrace("udwBitPerSample = %d\n", udwBitPerSample);
  g_LogObject.PrintTrace("m_isReadMode = %d\n", m_isReadMode);
  g_LogObject.PrintTrace("m_udwChannelType = %d\n", m_udwChannelType);
  g_LogObject.PrintTrace("m_udwByteOfFrame = %d\n", m_udwByteOfFrame);
  g_LogObject.PrintTrace("m_udwSampleOfFrame = %d\n", m_udwSampleOfFrame);
  g_LogObject.PrintTrace("m_udwBitRate = %d\n", m_udwBitRate);
}
