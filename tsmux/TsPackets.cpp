#include "tsmux/TsPackets.h"

#include <cstring>
#include <memory>
#include <new>

#include "stream/CAVStream.h"
#include "stream/log/LogError.h"
#include "stream/mux/Crc32.h"
#include "stream/mux/PackBatch.h"
#include "tsmux/CTS_PacketArea.h"
#include "tsmux/TsStatus.h"

namespace qv::tsmux {

namespace {

constexpr uint8_t kSyncByte = 0x47;
constexpr uint32_t kPATEnd = 21;  // header, pointer field, 12-byte section, CRC
constexpr uint32_t kPMTEnd = 58;
constexpr uint32_t kSectionStart = 5;  // table_id follows the 4-byte header and the pointer field

uint8_t PidHigh(uint32_t pid) { return static_cast<uint8_t>((pid >> 8) & 0x1F); }
uint8_t PidLow(uint32_t pid) { return static_cast<uint8_t>(pid & 0xFF); }

void PutCRC(uint8_t* packet, uint32_t crcAt) {
  uint32_t crc = 0;
  (void)MakeCRC32(packet + kSectionStart, crcAt - kSectionStart, &crc);
  packet[crcAt] = static_cast<uint8_t>(crc >> 24);
  packet[crcAt + 1] = static_cast<uint8_t>(crc >> 16);
  packet[crcAt + 2] = static_cast<uint8_t>(crc >> 8);
  packet[crcAt + 3] = static_cast<uint8_t>(crc);
}

/// One elementary-stream loop entry: stream_type, reserved + PID, reserved + ES_info_length.
uint8_t* PutStream(uint8_t* p, uint8_t type, uint32_t pid, uint8_t infoLength) {
  *p++ = type;
  *p++ = static_cast<uint8_t>(0xE0 | PidHigh(pid));
  *p++ = PidLow(pid);
  *p++ = 0xF0;
  *p++ = infoLength;
  return p;
}

}  // namespace

uint8_t VideoDescriptorByte(uint32_t frameRate) {
  // frame_rate_code << 3, constrained_parameter_flag 1
  if (frameRate == 299700) return 0x22;
  if (frameRate == 250000) return 0x1A;
  return 0x02;
}

void BuildPAT(uint8_t* packet, const STSParam& params, uint32_t psiCounter) {
  std::memset(packet, 0xFF, kTsPacketSize);
  const uint8_t head[] = {
      kSyncByte, 0x40, 0x00, static_cast<uint8_t>(0x10 | (psiCounter & 0x0F)),
      0x00,                                      // pointer_field
      0x00, 0xB0, 0x0D,                          // table_id, section_length 13
      0x00, 0x64,                                // transport_stream_id 100
      0xC1, 0x00, 0x00,                          // version 0, current, section 0 of 0
      0x00, 0x01,                                // program_number 1
      static_cast<uint8_t>(0xE0 | PidHigh(params.udwPMTPID)), PidLow(params.udwPMTPID),
  };
  std::memcpy(packet, head, sizeof head);
  PutCRC(packet, kPATEnd - 4);
}

void BuildPMT(uint8_t* packet, const STSParam& params, uint32_t psiCounter) {
  std::memset(packet, 0xFF, kTsPacketSize);
  uint8_t* p = packet;
  *p++ = kSyncByte;
  *p++ = static_cast<uint8_t>(0x40 | PidHigh(params.udwPMTPID));
  *p++ = PidLow(params.udwPMTPID);
  *p++ = static_cast<uint8_t>(0x10 | (psiCounter & 0x0F));
  *p++ = 0x00;  // pointer_field
  const uint8_t section[] = {0x02, 0xB0, 0x32, 0x00, 0x01, 0xC1, 0x00, 0x00};
  std::memcpy(p, section, sizeof section);
  p += sizeof section;
  *p++ = static_cast<uint8_t>(0xE0 | PidHigh(params.udwVideoPID));  // PCR_PID
  *p++ = PidLow(params.udwVideoPID);
  *p++ = 0xF0;  // program_info_length 0
  *p++ = 0x00;

  p = PutStream(p, 0x02, params.udwVideoPID, 5);
  *p++ = 0x02;  // video_stream_descriptor
  *p++ = 0x03;
  *p++ = VideoDescriptorByte(params.dbFrameRate);
  *p++ = 0x48;  // Main Profile at Main Level
  *p++ = 0x5F;  // 4:2:0

  p = PutStream(p, 0x81, params.udwAC3AudioPID, 14);
  *p++ = 0x05;  // registration_descriptor "AC-3"
  *p++ = 0x04;
  *p++ = 'A';
  *p++ = 'C';
  *p++ = '-';
  *p++ = '3';
  *p++ = 0x81;  // AC-3 audio descriptor
  *p++ = 0x06;
  // Codes are masked to their field widths so that a stray value cannot spill into the neighbouring field.
  *p++ = static_cast<uint8_t>(((params.uwSampleRateCode & 0x07) << 5) + 0x08);
  *p++ = static_cast<uint8_t>(((params.uwBitrateCode & 0x3F) << 2) + (params.uwSurroundMode & 3));
  *p++ = static_cast<uint8_t>(((params.uwBitStreamMode & 0x07) << 5) + ((params.uwAudioCodingMode & 0x0F) << 1) + 1);
  *p++ = static_cast<uint8_t>(params.uwLangCode);
  *p++ = params.uwBitStreamMode < 2 ? 0x1F : 0x00;
  *p++ = 0x00;

  p = PutStream(p, 0x03, params.udwMP2AudioPID, 3);
  *p++ = 0x03;  // audio_stream_descriptor: ID 1, Layer II
  *p++ = 0x01;
  *p++ = 0x67;
  PutCRC(packet, static_cast<uint32_t>(p - packet));
}

void BuildPCRPacket(uint8_t* packet, uint32_t videoPID, uint32_t lastVideoCC, uint64_t pcrBase, uint32_t pcrExt) {
  std::memset(packet, 0xFF, kTsPacketSize);
  packet[0] = kSyncByte;
  packet[1] = PidHigh(videoPID);
  packet[2] = PidLow(videoPID);
  packet[3] = static_cast<uint8_t>(0x20 | (lastVideoCC & 0x0F));
  packet[4] = 0xB7;  // adaptation_field_length 183
  packet[5] = 0x10;  // PCR_flag
  PutPCR(packet + 6, pcrBase, pcrExt);
}

void BuildNullPacket(uint8_t* packet) {
  std::memset(packet, 0xFF, kTsPacketSize);
  packet[0] = kSyncByte;
  packet[1] = PidHigh(kNullPID);
  packet[2] = PidLow(kNullPID);
  packet[3] = 0x10;
}

namespace {

/// Builds the packet and queues it as an area of its own.
template <typename Fill>
int32_t WritePacket(CAVStream& out, int32_t allocError, const char* failText, Fill fill) {
  uint8_t packet[kTsPacketSize];
  fill(packet);
  return qv::stream::WriteCopy(&out, packet, kTsPacketSize, allocError, failText);
}

}  // namespace

}  // namespace qv::tsmux

int32_t MakeCRC32(const uint8_t* data, uint32_t size, uint32_t* crc) {
  *crc = qv::stream::Crc32({data, size});
  return 0;
}

int32_t WritePAT(CAVStream& out, const STSParam& params, uint32_t psiCounter) {
  return qv::tsmux::WritePacket(out, kErrTsPATAlloc, qv::tsmux::kTsPATFailText,
                                [&](uint8_t* p) { qv::tsmux::BuildPAT(p, params, psiCounter); });
}

int32_t WritePMT(CAVStream& out, const STSParam& params, uint32_t psiCounter) {
  return qv::tsmux::WritePacket(out, kErrTsPMTAlloc, qv::tsmux::kTsPMTFailText,
                                [&](uint8_t* p) { qv::tsmux::BuildPMT(p, params, psiCounter); });
}

int32_t WritePCRPacket(CAVStream& out, uint32_t videoPID, uint32_t lastVideoCC, uint64_t pcrBase, uint32_t pcrExt) {
  return qv::tsmux::WritePacket(out, kErrTsPMTAlloc, qv::tsmux::kTsPCRFailText, [&](uint8_t* p) {
    qv::tsmux::BuildPCRPacket(p, videoPID, lastVideoCC, pcrBase, pcrExt);
  });
}

int32_t WriteNullPacket(CAVStream& out) {
  return qv::tsmux::WritePacket(out, kErrTsNullAlloc, qv::tsmux::kTsNullFailText,
                                [](uint8_t* p) { qv::tsmux::BuildNullPacket(p); });
}
