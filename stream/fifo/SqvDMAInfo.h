#pragma once
// The 192-byte header that the board writes at the start of every encode block, and the rules that find the
// audio, video and picture headers in the block body behind it. The host only reads it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the board writes its header little-endian");

struct SqvDMAInfo {
  static constexpr uint32_t kSize = 192;
  static constexpr uint32_t kPictureHeaderSize = 32;

  // Flag bits (udwFlags).
  static constexpr uint32_t kEndOfAudio = 0x01;
  static constexpr uint32_t kTimeCodeInvalid = 0x02;
  static constexpr uint32_t kAudioStuffing = 0x10;
  static constexpr uint32_t kEndOfVideo = 0x20;

  uint32_t udwReserved0;
  uint32_t udwFlags;            // 4: low byte used
  uint32_t udwTcHours;          // 8..20: time code, low byte of each word used
  uint32_t udwTcMinutes;
  uint32_t udwTcSeconds;
  uint32_t udwTcFrames;
  uint32_t udwVideoStatus;      // 24: bit 0 field buffer overflow, bit 1 no input video, bit 2 real-time crash
  uint32_t udwReserved28;
  uint32_t udwGlobalWarning;    // 32: low 16 bits used
  uint32_t udwReserved36[7];
  uint32_t udwAudioSize;        // 64: low 16 bits field length with stuffing, high 16 bits stuffing size
  uint32_t udwAudioError;       // 68: bit 0 input unlocked, bit 1 real-time crash
  uint32_t udwAudioWarning;     // 72: bit 0 sampling missed, bit 1 emphasis missed
  uint32_t udwAudioStatus;      // 76: 0 standby, 1 started, 2 stopped
  uint32_t udwLeftPeak;         // 80
  uint32_t udwRightPeak;        // 84
  uint32_t udwReserved88[6];
  uint32_t udwAudioAttributes;  // 112: low byte used
  uint32_t udwReserved116[3];
  uint32_t udwVideoSize;        // 128
  uint32_t Vhd1ErrorData;       // 132
  uint32_t Vhd2WarnData;        // 136
  uint32_t Vhd3Status1;         // 140
  uint32_t Vhd4Status2;         // 144
  uint32_t udwPictureCount;     // 148: 32-byte picture headers
  uint32_t udwReserved152[10];

  /// Copies the header from the start of a block (which need not be aligned for this record).
  static SqvDMAInfo Read(const void* block) {
    SqvDMAInfo info;
    std::memcpy(&info, block, sizeof info);
    return info;
  }

  uint8_t Flags() const { return static_cast<uint8_t>(udwFlags); }
  bool IsEndOfAudio() const { return Flags() & kEndOfAudio; }
  bool IsEndOfVideo() const { return Flags() & kEndOfVideo; }
  bool IsTimeCodeValid() const { return !(Flags() & kTimeCodeInvalid); }
  bool HasAudioStuffing() const { return Flags() & kAudioStuffing; }
  uint16_t GlobalWarning() const { return static_cast<uint16_t>(udwGlobalWarning); }

  /// Bytes of the audio field, stuffing included: where the video data begins behind the header.
  uint32_t AudioFieldSize() const { return udwAudioSize & 0xFFFF; }
  /// Stuffing at the end of the audio field; a zero high half means 2 bytes.
  uint32_t AudioStuffingSize() const {
    uint32_t stuffing = udwAudioSize >> 16;
    return stuffing == 0 ? 2 : stuffing;
  }
  /// Audio bytes that belong to the stream: the stuffing is taken off only when flagged and not longer than the
  /// field.
  uint32_t AudioDataSize() const {
    uint32_t field = AudioFieldSize();
    if (HasAudioStuffing() && field >= AudioStuffingSize()) return field - AudioStuffingSize();
    return field;
  }
  uint32_t VideoOffset() const { return kSize + AudioFieldSize(); }
  /// The picture headers start after the video data rounded up to a multiple of 4.
  uint64_t PictureOffset() const { return uint64_t{VideoOffset()} + ((uint64_t{udwVideoSize} + 3) & ~uint64_t{3}); }
  uint64_t PictureBytes() const { return uint64_t{udwPictureCount} * kPictureHeaderSize; }

  /// Bytes of the block that the sizes claim, header included, in 64 bits so that no board value wraps.
  uint64_t UsedSize() const {
    if (udwPictureCount == 0) return uint64_t{VideoOffset()} + udwVideoSize;
    return PictureOffset() + PictureBytes();
  }
  /// True when the header and everything the sizes claim lie within a block of `blockSize` bytes.
  bool FitsIn(uint64_t blockSize) const { return blockSize >= kSize && UsedSize() <= blockSize; }

  /// Nothing for any medium and no end: the board had nothing to say yet.
  bool IsEmpty() const {
    return AudioFieldSize() == 0 && udwVideoSize == 0 && udwPictureCount == 0 && !IsEndOfAudio() && !IsEndOfVideo();
  }
};

static_assert(sizeof(SqvDMAInfo) == SqvDMAInfo::kSize);
static_assert(offsetof(SqvDMAInfo, udwFlags) == 4);
static_assert(offsetof(SqvDMAInfo, udwTcHours) == 8);
static_assert(offsetof(SqvDMAInfo, udwTcFrames) == 20);
static_assert(offsetof(SqvDMAInfo, udwVideoStatus) == 24);
static_assert(offsetof(SqvDMAInfo, udwGlobalWarning) == 32);
static_assert(offsetof(SqvDMAInfo, udwAudioSize) == 64);
static_assert(offsetof(SqvDMAInfo, udwAudioError) == 68);
static_assert(offsetof(SqvDMAInfo, udwAudioWarning) == 72);
static_assert(offsetof(SqvDMAInfo, udwAudioStatus) == 76);
static_assert(offsetof(SqvDMAInfo, udwLeftPeak) == 80);
static_assert(offsetof(SqvDMAInfo, udwRightPeak) == 84);
static_assert(offsetof(SqvDMAInfo, udwAudioAttributes) == 112);
static_assert(offsetof(SqvDMAInfo, udwVideoSize) == 128);
static_assert(offsetof(SqvDMAInfo, Vhd1ErrorData) == 132);
static_assert(offsetof(SqvDMAInfo, Vhd2WarnData) == 136);
static_assert(offsetof(SqvDMAInfo, Vhd3Status1) == 140);
static_assert(offsetof(SqvDMAInfo, Vhd4Status2) == 144);
static_assert(offsetof(SqvDMAInfo, udwPictureCount) == 148);
