// The fixed-form packets against the table layouts of ISO/IEC 13818-1 and the CRC_32 known answers; an
// outside reader (ffprobe) checks that a small stream of them is understood as one program.

#include "tsmux/TsPackets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stream/CAVStream.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Shell.h"
#include "tsmux/CVideoPES.h"
#include "tsmux/TsStatus.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

/// `head` followed by 0xFF up to 188 bytes.
Bytes Packet(const Bytes& head) {
  Bytes p = head;
  p.resize(kTsPacketSize, 0xFF);
  return p;
}

STSParam Params() {
  STSParam p{};
  p.dbFrameRate = 299700;
  p.uwSampleRateCode = 0;    // 48 kHz
  p.uwBitrateCode = 14;      // frmsizecod 28: 384 kbit/s
  p.uwSurroundMode = 0;
  p.uwBitStreamMode = 0;     // complete main
  p.uwAudioCodingMode = 7;   // 3/2
  p.uwLangCode = 0x09;
  p.udwVideoPID = 0x1E1;
  p.udwAC3AudioPID = 0x1E2;
  p.udwMP2AudioPID = 0x1E3;
  p.udwPMTPID = 0x1E0;
  return p;
}

class TsPacketsTest : public qv::test::LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    ASSERT_EQ(0, m_out.Open(&m_stream));
  }
  qv::test::CaptureStream m_stream;
  CAVStream m_out;
};

TEST(MakeCRC32, KnownAnswers) {
  const struct {
    Bytes data;
    uint32_t crc;
  } cases[] = {
      {Hex("00B00D0001C100000001F000"), 0x2AB104B2},  // PAT of program 1 on PID 0x1000, stream id 1
      {Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x0376E6E7},  // CRC-32/MPEG-2 check value
      {Bytes{}, 0xFFFFFFFF},  // initial value, no final inversion
      {Hex("00B00D0064C100000001E020"), 0x72B46D77},  // PAT of stream id 100, PMT PID 0x20
  };
  for (const auto& c : cases) {
    uint32_t crc = 0;
    EXPECT_EQ(0, MakeCRC32(c.data.data(), static_cast<uint32_t>(c.data.size()), &crc));
    EXPECT_EQ(c.crc, crc) << c.data.size() << " bytes";
  }
  // A section followed by its own CRC leaves a zero remainder: how a decoder checks it.
  Bytes section = Hex("00B00D0064C100000001E020 72B46D77");
  uint32_t crc = 1;
  EXPECT_EQ(0, MakeCRC32(section.data(), static_cast<uint32_t>(section.size()), &crc));
  EXPECT_EQ(0u, crc);
}

TEST_F(TsPacketsTest, PATCarriesProgramOneAndThePMTPID) {
  STSParam p = Params();
  p.udwPMTPID = 0x1FF5;
  ASSERT_EQ(0, WritePAT(m_out, p, 15));
  const Bytes expected = Packet(Hex(
      "47"        // sync_byte
      "40 00"     // payload_unit_start_indicator, PID 0
      "1F"        // payload only, continuity_counter 15
      "00"        // pointer_field
      "00"        // table_id: program association section
      "B0 0D"     // section_syntax_indicator, section_length 13
      "00 64"     // transport_stream_id 100
      "C1"        // version 0, current_next_indicator
      "00 00"     // section_number, last_section_number
      "00 01"     // program_number 1
      "FF F5"     // reserved '111', program_map_PID 0x1FF5
      "D9 3C EB CE"));  // CRC_32 of bytes 5 to 16
  ASSERT_EQ(1u, m_stream.writes.size());
  EXPECT_EQ(expected, m_stream.writes[0]);
}

TEST_F(TsPacketsTest, PMTDescribesVideoAC3AndMPEG1Audio) {
  ASSERT_EQ(0, WritePMT(m_out, Params(), 3));
  const Bytes expected = Packet(Hex(
      "47"           // sync_byte
      "41 E0"        // payload_unit_start_indicator, PMT PID 0x1E0
      "13"           // payload only, continuity_counter 3
      "00"           // pointer_field
      "02"           // table_id: TS program map section
      "B0 32"        // section_syntax_indicator, section_length 50
      "00 01"        // program_number 1
      "C1"           // version 0, current_next_indicator
      "00 00"        // section_number, last_section_number
      "E1 E1"        // PCR_PID = video PID
      "F0 00"        // program_info_length 0
      "02"           // stream_type: MPEG-2 video
      "E1 E1"        // elementary_PID
      "F0 05"        // ES_info_length 5
      "02 03"        // video_stream_descriptor, length 3
      "22"           // frame_rate_code 4 (29.97 Hz), constrained_parameter_flag
      "48"           // Main Profile at Main Level
      "5F"           // chroma_format 4:2:0, reserved
      "81"           // stream_type: AC-3
      "E1 E2"        // elementary_PID
      "F0 0E"        // ES_info_length 14
      "05 04"        // registration_descriptor, length 4
      "41 43 2D 33"  // format_identifier "AC-3"
      "81 06"        // AC-3 audio descriptor, length 6
      "08"           // sample_rate_code 0 (48 kHz), bsid 8
      "38"           // bit_rate_code 14 (384 kbit/s), surround_mode 0
      "0F"           // bsmod 0, num_channels 7 (3/2), full_svc
      "09"           // langcod
      "1F"           // mainid 0, reserved
      "00"           // textlen 0
      "03"           // stream_type: MPEG-1 audio
      "E1 E3"        // elementary_PID
      "F0 03"        // ES_info_length 3
      "03 01"        // audio_stream_descriptor, length 1
      "67"           // ID 1, Layer II
      "E4 2E F7 F3"));  // CRC_32 of bytes 5 to 53
  ASSERT_EQ(1u, m_stream.writes.size());
  EXPECT_EQ(expected, m_stream.writes[0]);
}

TEST_F(TsPacketsTest, PMTDescriptorBytesFollowTheStreamParameters) {
  const struct {
    uint32_t frameRate;
    uint16_t bsmod, acmod, fscod, brc, dsur;
    uint8_t video, ac3Rate, ac3Bits, ac3Mode, mainid;
  } cases[] = {
      {299700, 0, 7, 0, 14, 0, 0x22, 0x08, 0x38, 0x0F, 0x1F},
      {250000, 1, 2, 1, 9, 2, 0x1A, 0x28, 0x26, 0x25, 0x1F},  // 44.1 kHz, 2/0 with surround mode 2
      {240000, 2, 1, 2, 0, 0, 0x02, 0x48, 0x00, 0x43, 0x00},  // unknown rate: code 0; bsmod 2: asvcflags
  };
  for (const auto& c : cases) {
    STSParam p = Params();
    p.dbFrameRate = c.frameRate;
    p.uwBitStreamMode = c.bsmod;
    p.uwAudioCodingMode = c.acmod;
    p.uwSampleRateCode = c.fscod;
    p.uwBitrateCode = c.brc;
    p.uwSurroundMode = c.dsur;
    uint8_t packet[kTsPacketSize];
    qv::tsmux::BuildPMT(packet, p, 0);
    EXPECT_EQ(c.video, packet[24]) << c.frameRate;
    EXPECT_EQ(c.ac3Rate, packet[40]) << c.frameRate;
    EXPECT_EQ(c.ac3Bits, packet[41]) << c.frameRate;
    EXPECT_EQ(c.ac3Mode, packet[42]) << c.frameRate;
    EXPECT_EQ(c.mainid, packet[44]) << c.frameRate;
    uint32_t remainder = 1;
    ASSERT_EQ(0, MakeCRC32(packet + 5, 53, &remainder));
    EXPECT_EQ(0u, remainder) << "section with its CRC";
  }
}

TEST_F(TsPacketsTest, PCROnlyPacketKeepsTheVideoCounterAndAllPCRBits) {
  ASSERT_EQ(0, WritePCRPacket(m_out, 0x1E1, 9, 0x123456789ull, 299));
  const Bytes expected = Packet(Hex(
      "47"           // sync_byte
      "01 E1"        // no unit start, video PID
      "29"           // adaptation field only, continuity counter of the last video packet
      "B7"           // adaptation_field_length 183
      "10"           // PCR_flag
      "91 A2 B3 C4"  // PCR base bits 32-1 (bit 32 set: base at or above 2^32)
      "FF"           // base bit 0 (1), six reserved 1 bits, extension bit 8 (1)
      "2B"));        // extension bits 7-0 (299 = 0x12B)
  ASSERT_EQ(1u, m_stream.writes.size());
  EXPECT_EQ(expected, m_stream.writes[0]);

  uint8_t packet[kTsPacketSize];
  qv::tsmux::BuildPCRPacket(packet, 0x1E1, 0, 0, 0);
  EXPECT_EQ(Hex("47 01E1 20 B7 10 00000000 7E 00"), Bytes(packet, packet + 12)) << "zero PCR";
}

TEST_F(TsPacketsTest, NullPacket) {
  ASSERT_EQ(0, WriteNullPacket(m_out));
  const Bytes expected = Packet(Hex(
      "47"      // sync_byte
      "1F FF"   // PID 0x1FFF, no unit start
      "10"));   // payload only, continuity counter 0
  ASSERT_EQ(1u, m_stream.writes.size());
  EXPECT_EQ(expected, m_stream.writes[0]);
}

TEST_F(TsPacketsTest, RefusedWriteIsLoggedAndReturned) {
  m_stream.writeError = -12345;
  const struct {
    const char* text;
    int32_t (*write)(CAVStream&);
  } cases[] = {
      {"Can't write program association table.\n", [](CAVStream& o) { return WritePAT(o, Params(), 0); }},
      {"Can't write program map table.\n", [](CAVStream& o) { return WritePMT(o, Params(), 0); }},
      {"Can't write PCR packet.\n", [](CAVStream& o) { return WritePCRPacket(o, 0x100, 0, 0, 0); }},
      {"Can't write null packet.\n", [](CAVStream& o) { return WriteNullPacket(o); }},
  };
  for (const auto& c : cases) {
    ClearLog();
    EXPECT_EQ(-12345, c.write(m_out)) << c.text;
    EXPECT_TRUE(Logged(std::string("# Error: -12345 : ") + c.text)) << Log();
  }
  EXPECT_TRUE(m_stream.writes.empty());
}

// ffprobe reads a stream of our PAT, PMT and one video PES cut by the packetiser as program 1.
TEST_F(TsPacketsTest, FFprobeReadsTheProgram) {
  const std::string path = m_root.dir() + "/psi.ts";
  STSParam p = Params();
  ASSERT_EQ(0, WritePAT(m_out, p, 0));
  ASSERT_EQ(0, WritePMT(m_out, p, 0));

  // A video PES with PTS 0xF0000 / no DTS holding a sequence header (720x480, 4:3, 29.97 Hz) and padding.
  Bytes pes = Hex("000001E0 0000 8180 05 2100 3D 0001");
  Bytes seq = Hex("000001B3 2D01E0 24 FFFFE0 18 000001B5 1482 0001 0000");
  seq.resize(400, 0);
  CVideoPES video;
  ASSERT_EQ(0, video.Open(new qv::test::VectorArea({pes, seq}), 1, 0x01));
  for (;;) {
    CTS_PacketArea* packet = nullptr;
    ASSERT_EQ(0, video.Read(&packet));
    ASSERT_EQ(0, packet->SetPID(p.udwVideoPID));
    uint32_t hasPCR = 0, last = 0;
    ASSERT_EQ(0, packet->HasPCR(&hasPCR));
    if (hasPCR) {
      ASSERT_EQ(0, packet->SetPCR(0, 0xF0000 - 9000, 0));
    }
    ASSERT_EQ(0, packet->IsLastOfPES(&last));
    ASSERT_EQ(0, m_out.Write(packet, 0));
    if (last) break;
  }
  video.Close();

  std::vector<uint8_t> ts;
  for (const auto& w : m_stream.writes) ts.insert(ts.end(), w.begin(), w.end());
  ASSERT_TRUE(qv::test::WriteFileBytes(path, ts));
  int status = -1;
  const std::string json =
      qv::test::ShellOutput("ffprobe -v error -show_programs -show_streams -of json '" + path + "' 2>&1", &status);
  ASSERT_EQ(0, status) << json;

  auto has = [&](const std::string& s) { return json.find(s) != std::string::npos; };
  EXPECT_TRUE(has("\"program_id\": 1,")) << json;
  EXPECT_TRUE(has("\"program_num\": 1,")) << json;
  EXPECT_TRUE(has("\"pmt_pid\": 480,")) << json;
  EXPECT_TRUE(has("\"pcr_pid\": 481,")) << json;
  EXPECT_TRUE(has("\"codec_name\": \"mpeg2video\"")) << json;
  EXPECT_TRUE(has("\"codec_tag\": \"0x0002\"")) << json;
  EXPECT_TRUE(has("\"codec_tag_string\": \"AC-3\"")) << json;
  EXPECT_TRUE(has("\"codec_tag\": \"0x0003\"")) << json;
  EXPECT_TRUE(has("\"id\": \"0x1e1\"")) << json;
  EXPECT_TRUE(has("\"id\": \"0x1e2\"")) << json;
  EXPECT_TRUE(has("\"id\": \"0x1e3\"")) << json;
}

}  // namespace
