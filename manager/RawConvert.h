#pragma once
// Conversion of an off-line job's raw packets into the layout the board takes: video as 8-bit YUV 4:2:2 (Y0 Cb Y1
// Cr per pixel pair) with the first field in time first, then the second; audio as two-channel frames of the
// coder's frame length, or big-endian samples for linear PCM. Each call writes one packet into one raw block and is
// made on the application's thread.
//
// Every size is checked before the first byte is written: a refused packet leaves the block as it was, and no
// byte outside the packet's data or the block is ever read or written.

#include <cstddef>
#include <cstdint>
#include <span>

#include "QvMpgRecords.h"

class CEncObject;
class CRawBlock;

namespace qv::manager {

enum RawConvertStatus : int32_t {
  kErrRawVideoSize = -31830,       // width or line count not positive
  kErrRawLineAlign = -31831,       // a source line shorter than its pixels
  kErrRawSourceShort = -31832,     // the packet holds fewer bytes than its lines span
  kErrRawAudioInfo = -31833,       // channels or bits per sample not positive
  kErrRgbShortPacket = -31834,
  kErrRgbShortBlock = -31835,
  kErrRgbBlockOverflow = -31836,
  kErrVideoNoEncObject = -31838,
  kErrVideoNoPacket = -31839,
  kErrVideoNoBlock = -31840,
  kErrAudioNoEncObject = -31850,
  kErrAudioNoPacket = -31851,
  kErrAudioNoBlock = -31852,
  kErrAudioPacketSize = -31853,
  kErrAudioShortBlock = -31854,
  kErrYuvShortPacket = -31857,
  kErrYuvShortBlock = -31858,
  kErrRgbBothForceOptions = -31859,
};

/// `SqvVideoInfo::fuwOption` bits.
constexpr uint16_t kForceToTopFieldFirst = 0x0001;
constexpr uint16_t kForceToBottomFieldFirst = 0x0002;

/// One line converter: converts the picture of `info` from `source` into `dest` in field order and writes the
/// bytes written (width × lines × 2) into `written`. Refuses (with the codes above, before writing) a geometry it
/// cannot convert, a source shorter than its lines span, or a destination shorter than the frame.
using LineConverter = int32_t (*)(SqvVideoInfo info, std::span<const uint8_t> source, std::span<uint8_t> dest,
                                  uint32_t* written);

// The six converters, by source line order (top line first in memory, or bottom line first) and by what they do
// with the field order: keep it (the field type says which field comes first: 1 top, else bottom), or move the
// picture one line up (to top field first) or down (to bottom field first), repeating the last or first line.
int32_t Rgb2YuvTopDown(SqvVideoInfo info, std::span<const uint8_t> source, std::span<uint8_t> dest, uint32_t* written);
int32_t Rgb2YuvTopDownToTopFirst(SqvVideoInfo info, std::span<const uint8_t> source, std::span<uint8_t> dest,
                                 uint32_t* written);
int32_t Rgb2YuvTopDownToBottomFirst(SqvVideoInfo info, std::span<const uint8_t> source, std::span<uint8_t> dest,
                                    uint32_t* written);
int32_t Rgb2YuvBottomUp(SqvVideoInfo info, std::span<const uint8_t> source, std::span<uint8_t> dest,
                        uint32_t* written);
int32_t Rgb2YuvBottomUpToTopFirst(SqvVideoInfo info, std::span<const uint8_t> source, std::span<uint8_t> dest,
                                  uint32_t* written);
int32_t Rgb2YuvBottomUpToBottomFirst(SqvVideoInfo info, std::span<const uint8_t> source, std::span<uint8_t> dest,
                                     uint32_t* written);

/// The converter Rgb2Yuv uses for `info` (the option bits must not both be set).
LineConverter SelectLineConverter(const SqvVideoInfo& info);

/// The pixel-pair kernel: converts `pixels` pixels of one source line (pixel type 2: 3 bytes B G R; else 4 bytes B
/// G R and one unread) into pixels × 2 bytes at dest + destOffset, chroma from the even pixel of each pair. With
/// an odd count the last pixel gives its Y and Cb only, so exactly pixels × 2 bytes are written. The caller
/// guarantees both ranges.
void Rgb2YuvPixelPairs(uint32_t pixels, uint32_t destOffset, const uint8_t* sourceLine, uint8_t* dest,
                       uint16_t pixelType);

/// The video and audio conversions on the job's records, behind QVRawVideoConvert and QVRawAudioConvert.
[[nodiscard]] int32_t ConvertRawVideo(const SqvVideoInfo& info, const SqvPacket* packet, CRawBlock* block);
/// `lpcmChannels`: the channels of the job's LPCM output (its WAV header's), 0 for the input's. LPCM of 8 or 16
/// bits in another channel count than the input's is converted to it: mono doubled, stereo's left channel kept
/// (as the board codes a mono plan).
[[nodiscard]] int32_t ConvertRawAudio(const SqvAudioInfo& info, uint16_t outFormat, const SqvPacket* packet,
                                      CRawBlock* block, int lpcmChannels = 0);

/// The channels of an LPCM output by its channel configuration: 0 or 1 mono, otherwise stereo.
inline int LPCMChannels(uint16_t channelConfig) { return channelConfig <= 1 ? 1 : 2; }

}  // namespace qv::manager

/// Converts one video packet into `block`: type 2 is YUV already in the board's layout and is copied; any other
/// type is RGB and goes through Rgb2Yuv. The job's SqvVideoInfo comes from the encoder object.
[[nodiscard]] int32_t QVRawVideoConvert(CEncObject* encObject, const SqvPacket* packet, CRawBlock* block);

/// Converts the RGB frame at `data` (the packet's data, `packet->udwByteOfData` bytes) into `block`.
[[nodiscard]] int32_t Rgb2Yuv(SqvVideoInfo info, const uint8_t* data, const SqvPacket* packet, CRawBlock* block);

/// Converts one audio frame into `block`: LPCM 16-bit samples byte-swapped to big-endian, mono 16-bit input for
/// MPEG-1 audio or AC-3 doubled to two channels, anything else copied; a format without audio leaves zeros.
[[nodiscard]] int32_t QVRawAudioConvert(CEncObject* encObject, const SqvPacket* packet, CRawBlock* block);
