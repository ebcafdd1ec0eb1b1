#include "platform/board/TransportStream.h"

#include <algorithm>
#include <vector>

namespace qv::board {

namespace {

// A section packet: the header with the unit start, the pointer field, `section` and its CRC, then stuffing.
TsPacket SectionPacket(uint16_t pid, uint8_t counter, const std::vector<uint8_t>& section) {
  TsPacket packet;
  packet.fill(0xFF);
  packet[0] = 0x47;
  packet[1] = static_cast<uint8_t>(0x40 | (pid >> 8 & 0x1F));
  packet[2] = static_cast<uint8_t>(pid);
  packet[3] = static_cast<uint8_t>(0x10 | (counter & 0x0F));  // payload only
  packet[4] = 0x00;                                            // pointer_field
  std::copy(section.begin(), section.end(), packet.begin() + 5);
  const uint32_t crc = Crc32Mpeg2(section);
  for (int i = 0; i < 4; ++i) packet[5 + section.size() + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return packet;
}

void PutPid(std::vector<uint8_t>& out, uint16_t pid) {
  out.push_back(static_cast<uint8_t>(0xE0 | (pid >> 8 & 0x1F)));
  out.push_back(static_cast<uint8_t>(pid));
}

// The section's length field: what follows it, the CRC included.
void PutLength(std::vector<uint8_t>& section) {
  const size_t length = section.size() - 3 + 4;
  section[1] = static_cast<uint8_t>(0xB0 | (length >> 8 & 0x0F));
  section[2] = static_cast<uint8_t>(length);
}

}  // namespace

uint32_t Crc32Mpeg2(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : bytes) {
    crc ^= uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

TsPacket PatPacket(const TsProgram& program, uint8_t counter) {
  std::vector<uint8_t> section = {0x00, 0, 0,  // table_id, length
                                  0x00, 0x64,  // transport_stream_id 100
                                  0xC1,        // version 0, current
                                  0x00, 0x00,  // section_number, last_section_number
                                  0x00, 0x01}; // program_number 1
  PutPid(section, program.pmtPid);
  PutLength(section);
  return SectionPacket(0x0000, counter, section);
}

TsPacket PmtPacket(const TsProgram& program, uint8_t counter) {
  std::vector<uint8_t> section = {0x02, 0, 0,  // table_id, length
                                  0x00, 0x01,  // program_number 1
                                  0xC1, 0x00, 0x00};
  PutPid(section, program.videoPid);  // PCR_PID
  section.insert(section.end(), {0xF0, 0x00});  // program_info_length 0
  // MPEG-2 video: frame_rate_code 4 (29.97) or 3 (25), constrained_parameter_flag; Main Profile at Main Level,
  // 4:2:0.
  section.push_back(0x02);
  PutPid(section, program.videoPid);
  section.insert(section.end(), {0xF0, 0x05, 0x02, 0x03, static_cast<uint8_t>(program.pal ? 0x1A : 0x22), 0x48, 0x5F});
  if (program.audio == AudioCoder::kAc3) {
    section.push_back(0x81);
    PutPid(section, program.audioPid);
    section.insert(section.end(), {0xF0, 0x0E, 0x05, 0x04, 'A', 'C', '-', '3', 0x81, 0x06});
    section.push_back(static_cast<uint8_t>((program.sampleRateCode & 7) << 5 | 0x08));  // bsid 8
    section.push_back(static_cast<uint8_t>((program.bitRateCode & 0x3F) << 2 | (program.surroundMode & 3)));
    section.push_back(static_cast<uint8_t>((program.bitStreamMode & 7) << 5 | (program.codingMode & 0x0F) << 1 | 1));
    section.push_back(0x00);                                           // langcod
    section.push_back(program.bitStreamMode < 2 ? 0x1F : 0x00);       // mainid 0, or asvcflags 0
    section.push_back(0x00);                                           // textlen 0
  } else {
    section.push_back(0x03);
    PutPid(section, program.audioPid);
    section.insert(section.end(), {0xF0, 0x03, 0x03, 0x01, 0x67});  // ID 1, Layer II
  }
  PutLength(section);
  return SectionPacket(program.pmtPid, counter, section);
}

TsPacket PcrPacket(uint16_t pid, uint8_t counter, uint64_t base, uint32_t extension) {
  TsPacket packet;
  packet.fill(0xFF);
  packet[0] = 0x47;
  packet[1] = static_cast<uint8_t>(pid >> 8 & 0x1F);
  packet[2] = static_cast<uint8_t>(pid);
  packet[3] = static_cast<uint8_t>(0x20 | (counter & 0x0F));  // adaptation field only
  packet[4] = 183;                                             // adaptation_field_length
  packet[5] = 0x10;                                            // PCR_flag
  packet[6] = static_cast<uint8_t>(base >> 25);
  packet[7] = static_cast<uint8_t>(base >> 17);
  packet[8] = static_cast<uint8_t>(base >> 9);
  packet[9] = static_cast<uint8_t>(base >> 1);
  packet[10] = static_cast<uint8_t>((base & 1) << 7 | 0x7E | (extension >> 8 & 1));
  packet[11] = static_cast<uint8_t>(extension);
  return packet;
}

TsPacket NullPacket() {
  TsPacket packet;
  packet.fill(0xFF);
  packet[0] = 0x47;
  packet[1] = 0x1F;
  packet[2] = 0xFF;
  packet[3] = 0x10;
  return packet;
}

std::vector<TsPacket> PesPackets(uint16_t pid, uint8_t streamId, uint64_t pts, uint64_t dts,
                                 std::span<const uint8_t> payload, uint8_t* counter) {
  // The PES header: start code, stream id, length, '10' and the flags, the header data length, the time stamps.
  const bool withDts = dts != pts;
  std::vector<uint8_t> pes = {0x00, 0x00, 0x01, streamId, 0x00, 0x00, 0x80,
                              static_cast<uint8_t>(withDts ? 0xC0 : 0x80), static_cast<uint8_t>(withDts ? 10 : 5)};
  const auto putStamp = [&](uint8_t prefix, uint64_t stamp) {
    pes.push_back(static_cast<uint8_t>(prefix << 4 | (stamp >> 29 & 0x0E) | 1));
    pes.push_back(static_cast<uint8_t>(stamp >> 22));
    pes.push_back(static_cast<uint8_t>((stamp >> 14 & 0xFE) | 1));
    pes.push_back(static_cast<uint8_t>(stamp >> 7));
    pes.push_back(static_cast<uint8_t>((stamp << 1 & 0xFE) | 1));
  };
  putStamp(withDts ? 0x3 : 0x2, pts);
  if (withDts) putStamp(0x1, dts);
  const size_t length = pes.size() - 6 + payload.size();
  if (streamId != 0xE0 && length <= 0xFFFF) {
    pes[4] = static_cast<uint8_t>(length >> 8);
    pes[5] = static_cast<uint8_t>(length);
  }
  pes.insert(pes.end(), payload.begin(), payload.end());

  std::vector<TsPacket> packets;
  for (size_t at = 0; at < pes.size();) {
    TsPacket packet;
    packet.fill(0xFF);
    packet[0] = 0x47;
    packet[1] = static_cast<uint8_t>((at == 0 ? 0x40 : 0x00) | (pid >> 8 & 0x1F));
    packet[2] = static_cast<uint8_t>(pid);
    const size_t left = pes.size() - at;
    size_t header = 4;
    if (left < kTsPacketBytes - 4) {
      // An adaptation field of stuffing bytes fills the room the last piece leaves.
      const size_t field = kTsPacketBytes - 4 - left;  // bytes of the field, its length byte included
      packet[3] = static_cast<uint8_t>(0x30 | (*counter & 0x0F));
      packet[4] = static_cast<uint8_t>(field - 1);
      if (field > 1) packet[5] = 0x00;  // no flags; 0xFF stuffing follows
      header += field;
    } else {
      packet[3] = static_cast<uint8_t>(0x10 | (*counter & 0x0F));
    }
    const size_t n = kTsPacketBytes - header;
    std::copy(pes.begin() + static_cast<std::ptrdiff_t>(at), pes.begin() + static_cast<std::ptrdiff_t>(at + n),
              packet.begin() + static_cast<std::ptrdiff_t>(header));
    at += n;
    *counter = static_cast<uint8_t>((*counter + 1) & 0x0F);
    packets.push_back(packet);
  }
  return packets;
}

}  // namespace qv::board
