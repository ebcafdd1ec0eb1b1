// The fixed-form packets of the board's transport stream, byte by byte with a comment a field, their section CRCs
// checked by Python's crcmod, and the tables as ffprobe and tsinfo read them from a stream of those packets.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board/TransportStream.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Shell.h"

namespace qv::board {
namespace {

std::vector<uint8_t> Bytes(const TsPacket& packet, size_t count) { return {packet.begin(), packet.begin() + count}; }

// The section of a table packet: from table_id to before its CRC, by its section_length.
std::vector<uint8_t> Section(const TsPacket& packet) {
  const size_t length = (packet[6] & 0x0F) << 8 | packet[7];
  return {packet.begin() + 5, packet.begin() + 5 + 3 + length - 4};
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string hex;
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

// The CRC after a table packet's section, and the one crcmod computes for the section.
void ExpectSectionCrc(const TsPacket& packet) {
  const std::vector<uint8_t> section = Section(packet);
  const std::vector<uint8_t> ours(packet.begin() + 5 + section.size(), packet.begin() + 5 + section.size() + 4);
  int status = -1;
  const std::string printed = test::ShellOutput(
      "/usr/bin/python3 -c \"import crcmod.predefined as p; f=p.mkPredefinedCrcFun('crc-32-mpeg');"
      " print('%08x' % f(bytes.fromhex('" + Hex(section) + "')))\"", &status);
  ASSERT_EQ(0, status);
  std::string theirs;
  std::istringstream(printed) >> theirs;
  EXPECT_EQ(theirs, Hex(ours));
}

TEST(TransportStreamTest, TheCrcOfMpeg2SystemsSections) {
  const std::string check = "123456789";
  EXPECT_EQ(0x0376E6E7u, Crc32Mpeg2({reinterpret_cast<const uint8_t*>(check.data()), check.size()}));
  const std::vector<uint8_t> pat = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xF0, 0x00};
  EXPECT_EQ(0x2AB104B2u, Crc32Mpeg2(pat));
}

TEST(TransportStreamTest, ThePatNamesProgramOneAndItsMapsPid) {
  QV_REQUIRE_ORACLES("crcmod");
  TsProgram program;
  program.pmtPid = 0x1FF5;
  const TsPacket pat = PatPacket(program, 7);
  EXPECT_EQ((std::vector<uint8_t>{
                0x47,        // sync_byte
                0x40, 0x00,  // payload_unit_start_indicator, PID 0
                0x17,        // payload only, continuity_counter 7
                0x00,        // pointer_field
                0x00,        // table_id: program association section
                0xB0, 0x0D,  // section_syntax_indicator, section_length 13
                0x00, 0x64,  // transport_stream_id 100
                0xC1,        // version 0, current_next_indicator
                0x00, 0x00,  // section_number, last_section_number
                0x00, 0x01,  // program_number 1
                0xFF, 0xF5,  // reserved, program_map_PID 0x1FF5
            }),
            Bytes(pat, 17));
  for (size_t i = 21; i < kTsPacketBytes; ++i) ASSERT_EQ(0xFF, pat[i]) << i;
  ExpectSectionCrc(pat);
}

TEST(TransportStreamTest, ThePmtOfEachAudioCoder) {
  QV_REQUIRE_ORACLES("crcmod");
  TsProgram ac3;
  ac3.pmtPid = 0x1FF5;
  ac3.videoPid = 0x1011;
  ac3.audioPid = 0x1100;
  ac3.sampleRateCode = 0;  // 48 kHz
  ac3.bitRateCode = 15;    // 448 kbit/s
  ac3.codingMode = 2;      // 2/0
  const TsPacket pmt = PmtPacket(ac3, 3);
  EXPECT_EQ((std::vector<uint8_t>{
                0x47, 0x5F, 0xF5, 0x13,                     // sync, unit start, PID 0x1FF5, counter 3
                0x00,                                       // pointer_field
                0x02, 0xB0, 42,                             // table_id 2, section_length 42
                0x00, 0x01, 0xC1, 0x00, 0x00,               // program 1, version 0, sections 0 of 0
                0xF0, 0x11,                                 // PCR_PID 0x1011
                0xF0, 0x00,                                 // program_info_length 0
                0x02, 0xF0, 0x11, 0xF0, 0x05,               // MPEG-2 video on 0x1011, ES_info_length 5
                0x02, 0x03, 0x22, 0x48, 0x5F,               // video_stream_descriptor: 29.97 Hz, MP@ML, 4:2:0
                0x81, 0xF1, 0x00, 0xF0, 0x0E,               // AC-3 on 0x1100, ES_info_length 14
                0x05, 0x04, 'A', 'C', '-', '3',             // registration_descriptor "AC-3"
                0x81, 0x06, 0x08, 0x3C, 0x05, 0x00, 0x1F, 0x00,  // AC-3 audio descriptor
            }),
            Bytes(pmt, 46));
  for (size_t i = 50; i < kTsPacketBytes; ++i) ASSERT_EQ(0xFF, pmt[i]) << i;
  ExpectSectionCrc(pmt);

  TsProgram mpeg = ac3;
  mpeg.audio = AudioCoder::kMpeg1;
  mpeg.pal = true;
  const TsPacket pmt2 = PmtPacket(mpeg, 0);
  EXPECT_EQ(31, pmt2[7]) << "section_length";
  EXPECT_EQ(0x1A, pmt2[24]) << "25 Hz";
  EXPECT_EQ((std::vector<uint8_t>{0x03, 0xF1, 0x00, 0xF0, 0x03, 0x03, 0x01, 0x67}),  // Layer II on 0x1100
            std::vector<uint8_t>(pmt2.begin() + 27, pmt2.begin() + 35));
  for (size_t i = 39; i < kTsPacketBytes; ++i) ASSERT_EQ(0xFF, pmt2[i]) << i;
  ExpectSectionCrc(pmt2);

  // An AC-3 service of another kind: bsmod 2 or more has no main service id.
  TsProgram other = ac3;
  other.bitStreamMode = 2;
  other.surroundMode = 2;
  const TsPacket pmt3 = PmtPacket(other, 0);
  EXPECT_EQ((std::vector<uint8_t>{0x08, 0x3E, 0x45, 0x00, 0x00, 0x00}),
            std::vector<uint8_t>(pmt3.begin() + 40, pmt3.begin() + 46));
}

TEST(TransportStreamTest, ThePcrOnlyAndNullPackets) {
  const uint64_t base = 0x1ABCDEF01;  // 33 bits
  EXPECT_EQ((std::vector<uint8_t>{
                0x47, 0x10, 0x11,        // sync, PID 0x1011
                0x25,                    // adaptation field only, counter 5 (not advanced)
                183, 0x10,               // adaptation_field_length, PCR_flag
                0xD5, 0xE6, 0xF7, 0x80,  // base bits 32-1
                0xFF, 0x2B,              // base bit 0, reserved, extension 0x12B
            }),
            Bytes(PcrPacket(0x1011, 5, base, 0x12B), 12));
  const TsPacket null = NullPacket();
  EXPECT_EQ((std::vector<uint8_t>{0x47, 0x1F, 0xFF, 0x10, 0xFF}), Bytes(null, 5));
}

class TransportStreamFileTest : public test::RootedTest {};

TEST_F(TransportStreamFileTest, OutsideToolsReadTheTables) {
  QV_REQUIRE_ORACLES("ffprobe", "tsinfo");
  struct Case {
    AudioCoder audio;
    const char* tag;  // ffprobe's codec tag of the audio stream
  };
  for (const Case& c : {Case{AudioCoder::kAc3, "AC-3"}, Case{AudioCoder::kMpeg1, "0x0003"}}) {
    SCOPED_TRACE(c.tag);
    TsProgram program;
    program.pmtPid = 0x1FF5;
    program.videoPid = 0x1011;
    program.audioPid = 0x1100;
    program.audio = c.audio;
    program.bitRateCode = 15;
    program.codingMode = 2;
    const std::string file = m_root.root() + "/tables.ts";
    {
      std::ofstream out(file, std::ios::binary);
      for (uint8_t i = 0; i < 4; ++i) {
        for (const TsPacket& packet : {PatPacket(program, i), PmtPacket(program, i), PcrPacket(0x1011, 0, i * 3600, 0)}) {
          out.write(reinterpret_cast<const char*>(packet.data()), packet.size());
        }
      }
    }
    const std::string probe = test::ShellOutput(
        "ffprobe -v error -show_programs -show_entries program=program_id,pmt_pid,pcr_pid:stream=id,codec_tag_string "
        "-of compact " + file);
    EXPECT_NE(std::string::npos, probe.find("program_id=1|pmt_pid=8181|pcr_pid=4113")) << probe;
    // A section whose CRC fails leaves the tags 0.
    EXPECT_NE(std::string::npos, probe.find("codec_tag_string=[2][0][0][0]|id=0x1011")) << probe;
    EXPECT_NE(std::string::npos, probe.find(std::string("codec_tag_string=") +
                                            (c.audio == AudioCoder::kAc3 ? "AC-3" : "[3][0][0][0]") + "|id=0x1100"))
        << probe;
    const std::string tables = test::ShellOutput("tsinfo -v " + file + " 2>&1");
    EXPECT_NE(std::string::npos, tables.find("Program 1 -> PID 1ff5")) << tables;
    EXPECT_NE(std::string::npos, tables.find("PCR PID: 1011")) << tables;
    if (c.audio == AudioCoder::kAc3) {
      EXPECT_NE(std::string::npos, tables.find("sample_rate: 48k, bsid: 8, bit_rate: Exact 448k")) << tables;
      EXPECT_NE(std::string::npos, tables.find("num_channels: 2/0, full_svc: 1")) << tables;
    }
  }
}

}  // namespace
}  // namespace qv::board
