// The fixed-form packets of the board's transport stream, byte by byte with a comment a field, their section CRCs
// checked by Python's crcmod, and the tables as ffprobe and tsinfo read them from a stream of those packets.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board/TransportStream.h"
#include "tests/support/Gstreamer.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Shell.h"
#include "tests/support/StreamProbe.h"

namespace qv::board {
namespace {

// The program of the cases: PMT on 0x1FF5, video on 0x1011, audio on 0x1100; AC-3 at 48 kHz, 448 kbit/s, 2/0.
TsProgram Program(AudioCoder audio = AudioCoder::kAc3) {
  TsProgram program;
  program.pmtPid = 0x1FF5;
  program.videoPid = 0x1011;
  program.audioPid = 0x1100;
  program.audio = audio;
  program.sampleRateCode = 0;
  program.bitRateCode = 15;
  program.codingMode = 2;
  return program;
}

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
  const TsPacket pat = PatPacket(Program(), 7);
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
  const TsProgram ac3 = Program();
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

TEST(TransportStreamTest, APesCutIntoPacketsWithItsTimeStamps) {
  const std::vector<uint8_t> payload(300, 0xAB);
  uint8_t counter = 14;
  const std::vector<TsPacket> packets = PesPackets(0x1011, 0xE0, 0x1ABCDEF01, 0x00000BB80, payload, &counter);
  ASSERT_EQ(2u, packets.size()) << "19 header bytes and 300 of data";
  EXPECT_EQ(0u, counter) << "14, 15, then 0";
  EXPECT_EQ((std::vector<uint8_t>{
                0x47, 0x50, 0x11, 0x1E,                // unit start, PID 0x1011, payload only, counter 14
                0x00, 0x00, 0x01, 0xE0, 0x00, 0x00,    // video stream, PES_packet_length 0
                0x80, 0xC0, 10,                        // PTS and DTS, header data length 10
                0x3D, 0xAF, 0x37, 0xDE, 0x03,          // '0011', PTS 0x1ABCDEF01: bits 32-30, 29-15, 14-0, markers
                0x11, 0x00, 0x03, 0x77, 0x01,          // '0001', DTS 0xBB80
                0xAB,
            }),
            std::vector<uint8_t>(packets[0].begin(), packets[0].begin() + 24));
  // The second: 300 - 165 = 135 bytes of data after 49 bytes of adaptation field.
  EXPECT_EQ((std::vector<uint8_t>{0x47, 0x10, 0x11, 0x3F, 48, 0x00, 0xFF}),
            std::vector<uint8_t>(packets[1].begin(), packets[1].begin() + 7));
  EXPECT_EQ(0xAB, packets[1][53]);
  EXPECT_EQ(0xAB, packets[1][187]);

  // Audio carries its length; a PES of exactly 184 bytes fills a packet without an adaptation field.
  std::vector<uint8_t> audio(184 - 14, 0x0B);
  counter = 0;
  const std::vector<TsPacket> one = PesPackets(0x1100, 0xBD, 2880, 2880, audio, &counter);
  ASSERT_EQ(1u, one.size());
  EXPECT_EQ((std::vector<uint8_t>{0x47, 0x51, 0x00, 0x10, 0x00, 0x00, 0x01, 0xBD, 0x00, 178, 0x80, 0x80, 5}),
            std::vector<uint8_t>(one[0].begin(), one[0].begin() + 13));
}

class TransportStreamFileTest : public test::RootedTest {};

// Access units of an MPEG-2 video elementary stream: each picture with the sequence and GOP headers before it, and
// its decode and display numbers (a GOP's pictures are shown in the order of their temporal references from the
// GOP's first one on, which is the number of pictures decoded before its header).
struct Unit {
  std::vector<uint8_t> bytes;
  uint64_t decode = 0, display = 0;
};
std::vector<Unit> VideoUnits(const std::vector<uint8_t>& es) {
  std::vector<Unit> units;
  bool picture = false;
  uint64_t gopFirst = 0;
  size_t start = 0;
  for (size_t i = 0; i + 5 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    const uint8_t code = es[i + 3];
    if ((code == 0xB3 || code == 0xB8 || code == 0x00) && picture) {
      units.back().bytes.assign(es.begin() + start, es.begin() + i);
      start = i;
      picture = false;
    }
    if (code == 0xB8) gopFirst = units.size();
    if (code == 0x00) {
      Unit unit;
      unit.decode = units.size();
      unit.display = gopFirst + (es[i + 4] << 2 | es[i + 5] >> 6);
      units.push_back(unit);
      picture = true;
    }
  }
  if (!units.empty()) units.back().bytes.assign(es.begin() + start, es.end());
  return units;
}

TEST_F(TransportStreamFileTest, PesPacketsOfRealStreamsDemuxBackToThem) {
  QV_REQUIRE_ORACLES("ffmpeg", "ffprobe", "gst-launch-1.0");
  const std::string dir = m_root.root();
  ASSERT_EQ(0, std::system(("ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -t 2 "
                            "-c:v mpeg2video -b:v 3M -g 15 -bf 2 -f mpeg2video " + dir + "/v.m2v && "
                            "ffmpeg -v error -nostdin -f lavfi -i sine=f=440:sample_rate=48000 -ac 2 -t 2 "
                            "-c:a ac3 -b:a 448k -f ac3 " + dir + "/a.ac3").c_str()));
  const auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<Unit> units = VideoUnits(read(dir + "/v.m2v"));
  const std::vector<uint8_t> ac3 = read(dir + "/a.ac3");
  ASSERT_EQ(60u, units.size());
  ASSERT_EQ(0u, ac3.size() % 1792) << "448 kbit/s at 48 kHz";

  const TsProgram program = Program();
  const uint64_t start = 90000;  // the first decode a second on, half a second after the first PCR
  uint8_t videoCounter = 0, audioCounter = 0;
  size_t audioFrame = 0;
  std::ofstream out(dir + "/out.ts", std::ios::binary);
  const auto write = [&](const TsPacket& packet) { out.write(reinterpret_cast<const char*>(packet.data()), 188); };
  write(PatPacket(program, 0));
  write(PmtPacket(program, 0));
  for (const Unit& unit : units) {
    const uint64_t dts = start + unit.decode * 3003, pts = start + (unit.display + 1) * 3003;
    write(PcrPacket(program.videoPid, static_cast<uint8_t>((videoCounter + 15) & 15), dts - 45000, 0));
    for (; (audioFrame + 1) * 1792 <= ac3.size() && start + audioFrame * 2880 <= dts + 3003; ++audioFrame) {
      const std::span<const uint8_t> frame(ac3.data() + audioFrame * 1792, 1792);
      const uint64_t stamp = start + audioFrame * 2880;
      for (const TsPacket& packet : PesPackets(program.audioPid, 0xBD, stamp, stamp, frame, &audioCounter)) write(packet);
    }
    for (const TsPacket& packet : PesPackets(program.videoPid, 0xE0, pts, dts, unit.bytes, &videoCounter)) write(packet);
  }
  for (; (audioFrame + 1) * 1792 <= ac3.size(); ++audioFrame) {
    const uint64_t stamp = start + audioFrame * 2880;
    for (const TsPacket& packet :
         PesPackets(program.audioPid, 0xBD, stamp, stamp, {ac3.data() + audioFrame * 1792, 1792}, &audioCounter)) {
      write(packet);
    }
  }
  out.close();

  const std::string ts = dir + "/out.ts";
  EXPECT_EQ("", test::ShellOutput("ffmpeg -nostdin -v warning -i " + ts + " -map 0 -f null - 2>&1"));
  EXPECT_EQ("", test::GstDecodeProblems(ts)) << "a second demuxer";
  int status = -1;
  test::ShellOutput("ffmpeg -nostdin -v error -i " + ts + " -map 0:v -c copy -f mpeg2video - | cmp - " + dir +
                        "/v.m2v",
                    &status);
  EXPECT_EQ(0, status) << "the video byte for byte";
  test::ShellOutput("ffmpeg -nostdin -v error -i " + ts + " -map 0:a -c copy -f ac3 - | cmp - " + dir + "/a.ac3",
                    &status);
  EXPECT_EQ(0, status) << "the audio byte for byte";
  // Presentation times rise by a frame period in display order, from the first PTS.
  const std::vector<std::string> stamps = test::Lines(test::ShellOutput(
      "ffprobe -v error -select_streams v -show_entries frame=pts -of csv=p=0 " + ts));
  ASSERT_EQ(60u, stamps.size());
  for (size_t i = 0; i < stamps.size(); ++i) {
    EXPECT_EQ(std::to_string(start + (i + 1) * 3003), stamps[i].substr(0, stamps[i].find(','))) << i;
  }
}



TEST_F(TransportStreamFileTest, OutsideToolsReadTheTables) {
  QV_REQUIRE_ORACLES("ffprobe", "tsinfo");
  struct Case {
    AudioCoder audio;
    const char* tag;  // ffprobe's codec tag of the audio stream
  };
  for (const Case& c : {Case{AudioCoder::kAc3, "AC-3"}, Case{AudioCoder::kMpeg1, "0x0003"}}) {
    SCOPED_TRACE(c.tag);
    const TsProgram program = Program(c.audio);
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
