#include "manager/RawConvert.h"

#include <algorithm>
#include <cstring>

#include "QvOutput.h"
#include "manager/CEncObject.h"
#include "manager/ManagerLog.h"
#include "manager/ManagerStatus.h"
#include "stream/fifo/CRawBlock.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;

namespace {

constexpr uint32_t kPacketYuv = 2;
constexpr uint16_t kPixelBgr24 = 2;
constexpr uint16_t kLineOrderBottomUp = 2;
constexpr uint16_t kFieldTopFirst = 1;

uint32_t BytesPerPixel(uint16_t pixelType) { return pixelType == kPixelBgr24 ? 3 : 4; }

int64_t FrameBytes(const SqvVideoInfo& info) { return int64_t{info.wNumPixelOfLine} * info.wNumLine * 2; }

// The geometry every RGB converter needs, checked before anything is read or written.
int32_t CheckRgbLayout(const SqvVideoInfo& info, size_t sourceBytes) {
  const int64_t width = info.wNumPixelOfLine;
  const int64_t lines = info.wNumLine;
  // An odd width is taken: the kernel gives the last pixel, which has no partner, its Y and Cb within the line.
  if (width <= 0 || lines <= 0) return LogFailure(kErrRawVideoSize, "Illegal Size of Video! (Rgb2Yuv)");
  const int64_t lineBytes = width * BytesPerPixel(info.fuwPixelType);
  if (info.wByteOfLineAlign < lineBytes) return LogFailure(kErrRawLineAlign, "Illegal Line Align! (Rgb2Yuv)");
  if (int64_t{info.wByteOfLineAlign} * (lines - 1) + lineBytes > static_cast<int64_t>(sourceBytes))
    return LogFailure(kErrRawSourceShort, "Short of Size(Raw Data)! (Rgb2Yuv)");
  return kOk;
}

enum class Shift { kNone, kUp, kDown };

// Writes the picture's rows field by field. With a shift the picture moves one line (up: to top field first,
// repeating the last line; down: to bottom field first, repeating the first), so the field that comes first in
// time changes its parity while the temporal order of the fields stays.
int32_t ConvertFields(const SqvVideoInfo& info, bool bottomUp, Shift shift, std::span<const uint8_t> source,
                      std::span<uint8_t> dest, uint32_t* written) {
  *written = 0;
  if (int32_t rc = CheckRgbLayout(info, source.size()); rc != kOk) return rc;
  const int32_t width = info.wNumPixelOfLine;
  const int32_t lines = info.wNumLine;
  if (FrameBytes(info) > static_cast<int64_t>(dest.size()))
    return LogFailure(kErrRgbBlockOverflow, "Raw-Block Data Overflow! (Rgb2Yuv)");

  const bool topFirst = shift == Shift::kUp || (shift == Shift::kNone && info.fuwFieldType == kFieldTopFirst);
  uint32_t n = 0;
  for (int32_t field : {topFirst ? 0 : 1, topFirst ? 1 : 0}) {
    for (int32_t r = field; r < lines; r += 2) {
      int32_t row = r;
      if (shift == Shift::kUp) row = std::min(r + 1, lines - 1);
      if (shift == Shift::kDown) row = std::max(r - 1, 0);
      const int32_t line = bottomUp ? lines - 1 - row : row;
      Rgb2YuvPixelPairs(static_cast<uint32_t>(width), n, source.data() + size_t(info.wByteOfLineAlign) * line,
                        dest.data(), info.fuwPixelType);
      n += static_cast<uint32_t>(width) * 2;
    }
  }
  *written = n;
  return kOk;
}

uint8_t LumaOf(int32_t s) {
  int32_t y = s / 1000;
  // 0 and 255 are kept out of the luma the board takes.
  if (y == 0) y = 1;
  if (y == 255) y = 254;
  return static_cast<uint8_t>(y);
}

void Warn(const char* message) {
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning("%s\n", message);
}

}  // namespace

// ---- video --------------------------------------------------------------------------------------------------------

void qv::manager::Rgb2YuvPixelPairs(uint32_t pixels, uint32_t destOffset, const uint8_t* sourceLine, uint8_t* dest,
                                    uint16_t pixelType) {
  const uint32_t bpp = BytesPerPixel(pixelType);
  uint8_t* out = dest + destOffset;
  for (uint32_t i = 0; i < pixels; i += 2) {
    const uint8_t* p0 = sourceLine + size_t(i) * bpp;
    const int32_t b0 = p0[0], g0 = p0[1], r0 = p0[2];
    const int32_t s0 = 299 * r0 + 587 * g0 + 114 * b0;
    *out++ = LumaOf(s0);
    // Integer division truncates toward zero, which keeps Cb and Cr within 1..255 without clipping.
    *out++ = static_cast<uint8_t>((1000 * b0 - s0) * 127 / 225930 + 128);
    if (i + 1 == pixels) break;  // an odd last pixel: its line has room for Y and Cb only
    const uint8_t* p1 = p0 + bpp;
    *out++ = LumaOf(299 * p1[2] + 587 * p1[1] + 114 * p1[0]);
    *out++ = static_cast<uint8_t>((1000 * r0 - s0) * 127 / 178755 + 128);
  }
}

int32_t qv::manager::Rgb2YuvTopDown(SqvVideoInfo info, std::span<const uint8_t> source, std::span<uint8_t> dest,
                                    uint32_t* written) {
  return ConvertFields(info, false, Shift::kNone, source, dest, written);
}
int32_t qv::manager::Rgb2YuvTopDownToTopFirst(SqvVideoInfo info, std::span<const uint8_t> source,
                                              std::span<uint8_t> dest, uint32_t* written) {
  return ConvertFields(info, false, Shift::kUp, source, dest, written);
}
int32_t qv::manager::Rgb2YuvTopDownToBottomFirst(SqvVideoInfo info, std::span<const uint8_t> source,
                                                 std::span<uint8_t> dest, uint32_t* written) {
  return ConvertFields(info, false, Shift::kDown, source, dest, written);
}
int32_t qv::manager::Rgb2YuvBottomUp(SqvVideoInfo info, std::span<const uint8_t> source, std::span<uint8_t> dest,
                                     uint32_t* written) {
  return ConvertFields(info, true, Shift::kNone, source, dest, written);
}
int32_t qv::manager::Rgb2YuvBottomUpToTopFirst(SqvVideoInfo info, std::span<const uint8_t> source,
                                               std::span<uint8_t> dest, uint32_t* written) {
  return ConvertFields(info, true, Shift::kUp, source, dest, written);
}
int32_t qv::manager::Rgb2YuvBottomUpToBottomFirst(SqvVideoInfo info, std::span<const uint8_t> source,
                                                  std::span<uint8_t> dest, uint32_t* written) {
  return ConvertFields(info, true, Shift::kDown, source, dest, written);
}

LineConverter qv::manager::SelectLineConverter(const SqvVideoInfo& info) {
  const bool bottomUp = info.fuwLineOrderType == kLineOrderBottomUp;
  if (info.fuwFieldType == 2 && (info.fuwOption & kForceToTopFieldFirst))
    return bottomUp ? Rgb2YuvBottomUpToTopFirst : Rgb2YuvTopDownToTopFirst;
  if (info.fuwFieldType == 1 && (info.fuwOption & kForceToBottomFieldFirst))
    return bottomUp ? Rgb2YuvBottomUpToBottomFirst : Rgb2YuvTopDownToBottomFirst;
  return bottomUp ? Rgb2YuvBottomUp : Rgb2YuvTopDown;
}

int32_t Rgb2Yuv(SqvVideoInfo info, const uint8_t* data, const SqvPacket* packet, CRawBlock* block) {
  if (!packet || !data) return LogFailure(kErrVideoNoPacket, "Not Exist Raw-Data! (Rgb2Yuv)");
  if (!block) return LogFailure(kErrVideoNoBlock, "Not Exist Raw-Block! (Rgb2Yuv)");
  uint32_t blockSize = 0;
  uint8_t* buffer = nullptr;
  if (int32_t rc = block->GetArea(&blockSize, &buffer); rc != kOk) return rc;
  if (info.wNumPixelOfLine <= 0 || info.wNumLine <= 0)
    return LogFailure(kErrRawVideoSize, "Illegal Size of Video! (Rgb2Yuv)");
  const int64_t frame = FrameBytes(info);
  if (packet->udwByteOfData < frame) return LogFailure(kErrRgbShortPacket, "Short of Size(Raw Block)! (Rgb2Yuv)");
  if (blockSize < frame) return LogFailure(kErrRgbShortBlock, "Short of Size(Raw Block)! (Rgb2Yuv)");
  if ((info.fuwOption & kForceToTopFieldFirst) && (info.fuwOption & kForceToBottomFieldFirst))
    return LogFailure(kErrRgbBothForceOptions,
                      "Option Error!(Specifyed Both of\t\t\tForceToBottomFieldFirst & ForceToTopFieldFirst) (Rgb2Yuv)");
  uint32_t written = 0;
  return SelectLineConverter(info)(info, std::span<const uint8_t>(data, packet->udwByteOfData),
                                   std::span<uint8_t>(buffer, blockSize), &written);
}

int32_t qv::manager::ConvertRawVideo(const SqvVideoInfo& info, const SqvPacket* packet, CRawBlock* block) {
  if (!packet || !packet->pData) return LogFailure(kErrVideoNoPacket, "Not Exist Raw-Data! (QVRawVideoConvert)");
  if (!block) return LogFailure(kErrVideoNoBlock, "Not Exist Raw-Block! (QVRawVideoConvert)");
  const auto* data = static_cast<const uint8_t*>(packet->pData);
  if (packet->fudwType != kPacketYuv) return Rgb2Yuv(info, data, packet, block);

  g_LogObject.PrintTrace("Found YUV-Data! \n");
  if (info.wNumPixelOfLine <= 0 || info.wNumLine <= 0)
    return LogFailure(kErrRawVideoSize, "Illegal Size of Video! (QVRawVideoConvert)");
  const int64_t frame = FrameBytes(info);
  if (packet->udwByteOfData < frame)
    return LogFailure(kErrYuvShortPacket, "Short of Size(Raw Block)! (QVRawVideoConvert)");
  uint32_t blockSize = 0;
  uint8_t* buffer = nullptr;
  if (int32_t rc = block->GetArea(&blockSize, &buffer); rc != kOk) return rc;
  if (blockSize < frame) return LogFailure(kErrYuvShortBlock, "Short of Size(Raw Block)! (QVRawVideoConvert)");
  std::memcpy(buffer, data, static_cast<size_t>(frame));
  return kOk;
}

int32_t QVRawVideoConvert(CEncObject* encObject, const SqvPacket* packet, CRawBlock* block) {
  g_LogObject.PrintTrace("--- QVRawVideoConvert ---\n");
  if (!encObject || !encObject->Param())
    return LogFailure(kErrVideoNoEncObject, "Not Exist Encode-Object! (QVRawVideoConvert)");
  if (!packet) return LogFailure(kErrVideoNoPacket, "Not Exist Raw-Data! (QVRawVideoConvert)");
  if (!block) return LogFailure(kErrVideoNoBlock, "Not Exist Raw-Block! (QVRawVideoConvert)");
  SqvVideoInfo info{};
  if (int32_t rc = encObject->Param()->GetVideoInfo(&info); rc != kOk) return rc;
  return ConvertRawVideo(info, packet, block);
}

// ---- audio --------------------------------------------------------------------------------------------------------

int32_t qv::manager::ConvertRawAudio(const SqvAudioInfo& info, uint16_t outFormat, const SqvPacket* packet,
                                     CRawBlock* block, int lpcmChannels) {
  if (!packet || !packet->pData) return LogFailure(kErrAudioNoPacket, "Not Exist Raw-Data! (QVRawAudioConvert)");
  if (!block) return LogFailure(kErrAudioNoBlock, "Not Exist Raw-Block! (QVRawAudioConvert)");
  uint32_t blockSize = 0;
  uint8_t* buffer = nullptr;
  if (int32_t rc = block->GetArea(&blockSize, &buffer); rc != kOk) return rc;
  if (info.wNumChannel <= 0 || info.wBitPerSample <= 0)
    return LogFailure(kErrRawAudioInfo, "Illegal Audio-Info! (QVRawAudioConvert)");

  const int64_t samples = (outFormat & kQvOutMPEG1Audio) ? 1152 : 1536;
  const int64_t frame = int64_t{info.wNumChannel} * info.wBitPerSample * samples / 8;
  const bool lpcm = (outFormat & kQvOutLPCM) != 0;
  const bool coded = !lpcm && (outFormat & (kQvOutMPEG1Audio | kQvOutAC3)) != 0;
  const bool sixteen = info.wBitPerSample == 16;
  const bool doubled = coded && sixteen && info.wNumChannel == 1;  // the coders take two channels
  // LPCM goes out in its output's channels, as its WAV header says.
  const int sampleBytes = info.wBitPerSample / 8;
  const bool rechannelled = lpcm && lpcmChannels != 0 && lpcmChannels != info.wNumChannel &&
                            info.wNumChannel <= 2 && (info.wBitPerSample == 8 || sixteen);
  const int64_t outFrame = rechannelled ? int64_t{lpcmChannels} * sampleBytes * samples : doubled ? 2 * frame : frame;
  if (packet->udwByteOfData != frame)
    return LogFailure(kErrAudioPacketSize, "Short of Size(Raw Block)! (QVRawAudioConvert)");
  if (blockSize < outFrame)
    return LogFailure(kErrAudioShortBlock, "Short of Size(Raw Block)! (QVRawAudioConvert)");

  const auto* in = static_cast<const uint8_t*>(packet->pData);
  std::memset(buffer, 0, blockSize);
  if (!lpcm && !coded) return kOk;
  if (rechannelled) {
    const int inChannels = info.wNumChannel;
    for (int64_t i = 0; i < samples; ++i) {
      const uint8_t* from = in + i * inChannels * sampleBytes;  // the left (or only) channel's sample
      for (int ch = 0; ch < lpcmChannels; ++ch) {
        uint8_t* to = buffer + (i * lpcmChannels + ch) * sampleBytes;
        if (sixteen) {  // to big-endian
          to[0] = from[1];
          to[1] = from[0];
        } else {
          to[0] = from[0];
        }
      }
    }
  } else if (lpcm && sixteen) {
    for (int64_t i = 0; i + 1 < frame; i += 2) {  // to big-endian
      buffer[i] = in[i + 1];
      buffer[i + 1] = in[i];
    }
  } else if (doubled) {
    for (int64_t i = 0; i < samples; ++i) {  // each sample as the left and the right one
      std::memcpy(buffer + 4 * i, in + 2 * i, 2);
      std::memcpy(buffer + 4 * i + 2, in + 2 * i, 2);
    }
  } else {
    // 8-bit LPCM and 16-bit multi-channel input go as they are; other sample sizes too, with a warning.
    if (!sixteen && !(lpcm && info.wBitPerSample == 8)) Warn("Illeagal Audio-BitPerSample ! (QVRawAudioConvert)");
    std::memcpy(buffer, in, static_cast<size_t>(frame));
  }
  return kOk;
}

int32_t QVRawAudioConvert(CEncObject* encObject, const SqvPacket* packet, CRawBlock* block) {
  if (!encObject || !encObject->Param())
    return LogFailure(kErrAudioNoEncObject, "Not Exist Encode-Object! (QVRawAudioConvert)");
  if (!packet) return LogFailure(kErrAudioNoPacket, "Not Exist Raw-Data! (QVRawAudioConvert)");
  if (!block) return LogFailure(kErrAudioNoBlock, "Not Exist Raw-Block! (QVRawAudioConvert)");
  SqvAudioInfo info{};
  if (int32_t rc = encObject->Param()->GetAudioInfo(&info); rc != kOk) return rc;
  uint16_t outFormat = 0;
  if (int32_t rc = encObject->Param()->GetOutFormat(&outFormat); rc != kOk) return rc;
  SqvEncParam enc{};
  if (int32_t rc = encObject->Param()->GetEncParam(&enc); rc != kOk) return rc;
  return ConvertRawAudio(info, outFormat, packet, block, LPCMChannels(enc.pcmParam.fuwChannelConfig));
}
