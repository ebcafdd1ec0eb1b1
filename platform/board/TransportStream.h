#pragma once
// The fixed-form packets of the board's transport stream: the program association table (transport_stream_id 100,
// program 1), the program map table of its one program (the video and one audio stream), the PCR-only packet on
// the video PID and the null packet, each 188 bytes as ISO/IEC 13818-1 has them. Table sections end with the
// CRC-32 of MPEG-2 systems.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/board/EncoderSettings.h"

namespace qv::board {

inline constexpr size_t kTsPacketBytes = 188;
inline constexpr uint16_t kNullPid = 0x1FFF;
using TsPacket = std::array<uint8_t, kTsPacketBytes>;

/// The CRC-32 of MPEG-2 systems sections: polynomial 0x04C11DB7 taken most significant bit first, preset all ones,
/// no final inversion ("123456789" gives 0x0376E6E7). Not the board's reflected Crc32.
[[nodiscard]] uint32_t Crc32Mpeg2(std::span<const uint8_t> bytes);

/// The one program of the stream, as its map table describes it.
struct TsProgram {
  uint16_t pmtPid = 0, videoPid = 0, audioPid = 0;  // 13 bits each
  bool pal = false;                                   // 25 Hz, else 29.97 Hz
  AudioCoder audio = AudioCoder::kAc3;                // kAc3 or kMpeg1
  // AC-3 (the audio descriptor's fields): fscod, frmsizecod / 2, dsurmod, bsmod, acmod.
  uint32_t sampleRateCode = 0, bitRateCode = 0, surroundMode = 0, bitStreamMode = 0, codingMode = 0;
};

/// The PAT packet with continuity counter `counter` (0 to 15).
TsPacket PatPacket(const TsProgram& program, uint8_t counter);
/// The PMT packet: PCR on the video PID, no program descriptors, version 0; MPEG-2 video (stream_type 0x02 with its
/// video_stream_descriptor), then AC-3 (0x81 with the registration descriptor "AC-3" and the AC-3 audio descriptor)
/// or MPEG-1 Layer II (0x03 with its audio_stream_descriptor).
TsPacket PmtPacket(const TsProgram& program, uint8_t counter);
/// An adaptation-field-only packet on `pid` carrying the PCR `base` (33 bits, 90 kHz) and `extension` (0 to 299);
/// `counter` is the PID's last, which such a packet does not advance.
TsPacket PcrPacket(uint16_t pid, uint8_t counter, uint64_t base, uint32_t extension);
/// The null packet (PID 0x1FFF).
TsPacket NullPacket();

/// One PES packet (stream `streamId`, PTS and, when it differs, DTS, both 90 kHz; PES_packet_length 0 for video, whose
/// packets may outgrow 16 bits) cut into packets on `pid`, the first with the unit start; the last is filled out
/// with adaptation-field stuffing. `counter` is the PID's continuity counter, advanced a packet.
std::vector<TsPacket> PesPackets(uint16_t pid, uint8_t streamId, uint64_t pts, uint64_t dts,
                                 std::span<const uint8_t> payload, uint8_t* counter);

}  // namespace qv::board
