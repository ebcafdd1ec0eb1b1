#pragma once
// Status codes of the transport-stream packetisers and packet writers.

#include <cstdint>

enum TsStatus : int32_t {
  // packet writers
  kErrTsPATAlloc = -21423,
  kErrTsPMTAlloc = -21224,  // also the PCR-only packet
  kErrTsNullAlloc = -21229,

  // video packetiser
  kErrVideoPESAlreadyOpen = -21434,
  kErrVideoPESNotSet = -21435,
  kErrVideoPESPartAlloc = -21436,
  kErrVideoPESReadSize1 = -21437,
  kErrVideoPESReadPoint = -21438,
  kErrVideoPESReadSize2 = -21439,
  kErrVideoPESReadSize3 = -21447,
  kErrVideoPESPacketOpen = -21448,
  kErrVideoPESPacketAlloc = -21450,
  kErrVideoPESAdaptationControl = -21451,
  kErrVideoPESTail = -31870,

  // audio packetiser
  kErrAudioPESAlreadyOpen = -21452,
  kErrAudioPESNotSet = -21453,
  kErrAudioPESPartAlloc = -21454,
  kErrAudioPESReadSize1 = -21455,
  kErrAudioPESReadPoint = -21456,
  kErrAudioPESReadSize2 = -21457,
  kErrAudioPESReadSize3 = -21458,
  kErrAudioPESPacketOpen = -21459,
  kErrAudioPESPacketAlloc = -21461,
  kErrAudioPESAdaptationControl = -21462,
  kErrAudioPESTail = -31871,

  // part area
  kErrPartAreaRegisterNotInit = -21463,
  kErrPartAreaIndexNotInit = -21464,
  kErrPartAreaAlreadyOpen = -21465,
  kErrPartAreaAlloc = -21466,
  kErrPartAreaOverflow = -21467,
  kErrPartAreaIndexRange = -31872,

  // transport packet
  kErrTsPacketAlloc = -21468,
  kErrTsPacketRegister = -21469,
  kErrTsPacketIndexCount = -21470,
  kErrTsPacketIndex = -21471,
  kErrTsPacketNoPCR = -21472,
};

/// Bytes of one transport packet and of its payload room after the 4-byte header.
constexpr uint32_t kTsPacketSize = 188;
constexpr uint32_t kTsPayloadRoom = 184;
