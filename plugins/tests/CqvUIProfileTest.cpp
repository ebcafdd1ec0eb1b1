// The stored settings: each build's defaults decoded by Python's struct from the record's table, the checksum
// routine's weights, and the mapping to and from the settings library's record.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "plugins/CqvUI.h"
#include "plugins/tests/PluginFixture.h"
#include "tests/support/Shell.h"

namespace qv::plugins::test {
namespace {

// Checks the stored settings record from outside its C++ type. Decode hands the record's bytes to
// a Python script and reads back its view, so the layout is confirmed by a second reader. The
// mapping test uses raw offsets and fill patterns, because a field copied to the wrong place can
// go unnoticed through the struct's members. Constructing CqvUI gives a profile with the defaults,
// or in NoUI mode one with the settings file's values, and a valid checksum; SetDefaults and the
// mapping functions need no object.
class CqvUIProfileTest : public PluginTest {
 protected:
  /// Python's reading of `profile`: field by name.
  std::map<std::string, std::string> Decode(const UiProfile& profile) {
    const std::string path = m_root.dir() + "/profile.bin";
    // The temporary stream closes at the end of this statement, so the script finds the whole
    // file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&profile), sizeof profile);
    int status = -1;
    const std::string out =
        qv::test::ShellOutput("/usr/bin/python3 " QV_PLUGINS_SOURCE "/tests/ui_profile.py " + path, &status);
    EXPECT_EQ(0, status) << out;
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // Splits at the first '=' only, so a value may contain one; lines without it are passed
      // over.
      const size_t eq = line.find('=');
      if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
  }

  FakeLibrary m_fake;
  LibraryCalls m_calls = m_fake.Calls();
};

// Each build starts a CqvUI of its own and compares the decoded profile with the shared values,
// then with the fields that vary by output format or board. The expected values are strings, since
// that is how Decode returns them.
TEST_F(CqvUIProfileTest, EachBuildsDefaultsAreTheTablesWithAValidChecksum) {
  // The defaults every build shares, by the record's table.
  const std::map<std::string, std::string> kShared = {
      {"main.dwPosition", "0"}, {"main.dwHorizon", "0"}, {"main.dwVertical", "0"},
      {"main.szTitle", "Velmora Encoder Parameters"}, {"video.dwPage", "8"}, {"pcm.dwPage", "16"},
      {"ac3.dwPage", "32"}, {"mpa.dwPage", "64"}, {"video.szTitle", "Velmora Encoder Parameters"},
      {"szOutputAudioFileName", ""}, {"szOutputEsVideoExtension", ".vbs"}, {"fuwInComponent", "0"},
      {"isInSVideo", "0"}, {"udwVOBID", "1"}, {"udwCELLID", "1"}, {"udwAudioStartPTS", "4294967295"},
      {"udwVideoStartPTS", "4294967295"}, {"isUserParam", "0"}, {"udwSystemBitRate", "4700000"},
      {"ps.udwAudioStartPTS", "4294967295"}, {"ps.udwVideoStartPTS", "4294967295"}, {"udwVideoID", "224"},
      {"udwAudioID", "192"}, {"wPackSize", "2048"}, {"isAutoSystemBitRate", "1"}, {"udwSystemBitRateMPA", "0"},
      {"udwSystemBitRateAC3", "0"}, {"isCtrlGtcCheck", "0"}, {"fuwPreference", "1"}, {"fuwEncodingForm", "0"},
      {"udwVideoBitRate", "4000000"}, {"isOutTcGenerate", "1"}, {"tcOutInit", "1:0:0:0"}, {"fuwOutTcMode", "0"},
      {"fuwNTSCStartLine", "1"}, {"isClosedGOP", "0"}, {"udwVBVInit", "2147667148"}, {"udwVBVLast", "2147667148"},
      {"fuwAspectRatio", "0"}, {"isPCMAudioSynchronizedVideo", "1"}, {"fuwAudioCodingMode", "1"},
      {"fuwAc3BitRate", "10"}, {"fuwDRangeCompMode", "1"}, {"isDRangeCompRF", "1"}, {"isCHBWLowpassFilter", "1"},
      {"isLFELowpassFilter", "1"}, {"isDCHighpassFilter", "1"}, {"isCopyrightProtected", "1"}, {"isOriginal", "1"},
      {"fuwCh1MixLevel", "25"}, {"fuwCh1RoomType", "2"}, {"fuwCh2MixLevel", "25"}, {"fuwCh2RoomType", "2"},
      {"fuwCh1DialogNormalization", "26"}, {"fuwCh2DialogNormalization", "26"}, {"fuwMaConfigration", "2"},
      {"fuwMaChannelSel", "0"}, {"fuwMaBitRate", "8"}, {"isMaCRC", "1"}, {"isMaPrivateBit", "0"},
      {"isMaCopyrightBit", "1"}, {"isMaOriginalBitStream", "1"}, {"fuwMaEmphasisItem", "0"},
      {"isMaBandwidthLowpass", "0"}, {"fuwMaJointStereo", "0"}, {"MainProfile", "zero"},
      {"entryPointArea", "zero"}, {"checksum", "ok"},
  };
  struct Case {
    const char* name;
    uint16_t word;
    uint32_t type;  // the board's udwType: bit 0 its AC-3
    const char* fileType;
    const char* addTimeCode;
    // The pages of the video, pcm, ac3 and mpa parts, 8 + 16 + 32 + 64, plus 2 make 122. Without
    // AC-3 the 32 is gone, which leaves 90.
    const char* mainPage;
  };
  const Case cases[] = {
      {"elementary streams", kUiFormatEs, 1, "2", "1", "122"},
      {"VOB", kUiFormatVob, 1, "3", "0", "122"},
      {"program stream", kUiFormatPs, 1, "4", "0", "122"},
      {"VOB on a board without AC-3", kUiFormatVob, 0, "3", "0", "90"},
  };
  CqvLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqvQVInfo board{};
    board.udwType = c.type;
    UiStartup startup{};
    startup.formatWord = c.word;
    int32_t status = -1;
    CqvUI ui(log, m_calls, m_boxes, board, startup, &status);
    ASSERT_EQ(0, status);
    EXPECT_TRUE(CqvUI::IsCheckSumValid(ui.profile()));
    auto fields = Decode(ui.profile());
    for (const auto& [name, value] : kShared) EXPECT_EQ(value, fields[name]) << name;
    // The file type is stored in each of the five parts and has to agree in all of them.
    for (const char* part : {"main", "video", "pcm", "ac3", "mpa"}) {
      EXPECT_EQ(c.fileType, fields[std::string(part) + ".dwFileType"]) << part;
    }
    EXPECT_EQ(c.addTimeCode, fields["isAddTimeCode"]);
    EXPECT_EQ(c.mainPage, fields["main.dwPage"]);
  }
}

// Whole words are added with their lowest byte first, but one to three bytes left over at the end
// are weighed from bit 24 down. 3264 bytes are 816 whole words, so the byte at 3266 weighs 1 << 8
// when the length is 3267, and 1 << 16 when a fourth byte completes the word.
TEST_F(CqvUIProfileTest, TheChecksumWeighsTrailingBytesFromTheTop) {
  // One byte of 1 at each place of the last word: its weight.
  const struct {
    size_t length;
    std::vector<uint32_t> weights;  // of the bytes from 3264 on
  } cases[] = {
      {3265, {1u << 24}},
      {3266, {1u << 24, 1u << 16}},
      {3267, {1u << 24, 1u << 16, 1u << 8}},
      {3268, {1u, 1u << 8, 1u << 16, 1u << 24}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.weights.size(); ++i) {
      SCOPED_TRACE(std::to_string(c.length) + " byte " + std::to_string(i));
      std::vector<uint8_t> bytes(c.length, 0);
      bytes[0] = 5;  // a word before: 5
      bytes[3264 + i] = 1;
      EXPECT_EQ(5 + c.weights[i], CalcCheckSum(bytes.data(), bytes.size()));
    }
  }
  // The sum wraps.
  const std::vector<uint8_t> ones(8, 0xFF);
  // Two words of 0xFFFFFFFF add up to 0x1FFFFFFFE, and the bit above the 32 is dropped.
  EXPECT_EQ(0xFFFFFFFEu, CalcCheckSum(ones.data(), ones.size()));
}

TEST_F(CqvUIProfileTest, TheMappingCarriesEveryFieldAndNothingElse) {
  UiProfile from;
  auto* bytes = reinterpret_cast<uint8_t*>(&from);
  // 37 is odd, so any 256 neighbouring bytes are all different, and a field taken from a nearby
  // wrong offset shows. Byte 0 is 11 and byte 7 is 270 - 256 = 14.
  for (size_t i = 0; i < sizeof from; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  SqvUiParam param;
  // Filled with something other than 0, so the bytes expected to be 0 below must have been cleared
  // by the mapping.
  std::memset(&param, 0xCC, sizeof param);
  CqvUI::ProfileToUiParam(from, &param);
  const auto* p = reinterpret_cast<const uint8_t*>(&param);
  // A few fields at both places.
  EXPECT_EQ(0, std::memcmp(bytes + 1876, p + 616, 4));  // udwVideoBitRate
  EXPECT_EQ(0, std::memcmp(bytes + 1932, p + 688, 2));  // fuwAspectRatio, 16 bits of the 32
  EXPECT_EQ(0, p[690] | p[691]);
  // The distance 1456 - 260 = 1196 also links the reserved bytes: 282 up to 292 here are 1478 up
  // to 1488 in the profile.
  EXPECT_EQ(0, std::memcmp(bytes + 1456, p + 260, 8));  // szOutputEsVideoExtension
  EXPECT_EQ(0, std::memcmp(bytes + 3260, p + 2072, 2));  // fuwMaJointStereo
  // The reserved bytes of the IoParam image are not carried; nor is anything the profile does not hold.
  for (size_t n = 282; n < 292; ++n) EXPECT_EQ(0, p[n]) << n;
  EXPECT_EQ(0, param.avParam.entryPoint.isEntryPointList);
  EXPECT_EQ(0, param.avParam.entryPoint.wNumTotalEntryCnt);
  EXPECT_EQ(0, param.uwAudioInputGain);
  EXPECT_EQ(0, param.avParam.ubUnused12[0]);

  // Back into a profile of other bytes: the carried bytes come back, the rest stay.
  UiProfile to;
  auto* back = reinterpret_cast<uint8_t*>(&to);
  // A byte that the mapping leaves alone still reads 0xEE afterwards.
  std::memset(&to, 0xEE, sizeof to);
  CqvUI::UiParamToProfile(param, &to);
  // Not carried: the all-parameter area, the request records, the reserved bytes, the entry points, the checksum.
  const std::pair<size_t, size_t> kept[] = {{0, 1196},    {1478, 1488}, {1804, 1868}, {1894, 1896}, {1910, 1912},
                                            {1934, 2968}, {2968, 3032}, {3036, 3100}, {3110, 3112}, {3164, 3228},
                                            {3234, 3236}, {3254, 3256}, {3262, 3268}};
  for (size_t i = 0; i < sizeof to; ++i) {
    bool isKept = false;
    // The end is exclusive: {1478, 1488} keeps bytes 1478 to 1487.
    for (const auto& [start, end] : kept) isKept = isKept || (i >= start && i < end);
    // ASSERT stops at the first wrong byte, so one shifted field does not print an error for
    // everything behind it.
    ASSERT_EQ(isKept ? 0xEE : bytes[i], back[i]) << "byte " << i;
  }
}

TEST_F(CqvUIProfileTest, BuildUiParamOverlaysTheGivenPartsOnTheDefaults) {
  UiProfile video;
  CqvUI::SetDefaults(&video, kUiFormatVob, m_calls);
  video.udwVideoBitRate = 7'000'000;
  UiProfile mpa;
  CqvUI::SetDefaults(&mpa, kUiFormatVob, m_calls);
  mpa.fuwMaBitRate = 3;
  mpa.udwVideoBitRate = 1;  // outside its part: not taken
  SqvUiParam param{};
  // Each part pointer aims at that part's offset inside a whole profile; a null one leaves its
  // part at the defaults for the format word.
  CqvUI::BuildUiParam(nullptr, reinterpret_cast<const uint8_t*>(&video) + kVideoPartOffset, nullptr, nullptr,
                      reinterpret_cast<const uint8_t*>(&mpa) + kMpaPartOffset, kUiFormatVob, m_calls, &param);
  EXPECT_EQ(7'000'000u, param.avParam.udwVideoBitRate);
  EXPECT_EQ(3, param.avParam.fuwMaBitRate);
  EXPECT_EQ(10, param.avParam.fuwAc3BitRate);  // the default
  EXPECT_STREQ(".vbs", param.IoParam.szOutputEsVideoExtension);
}

TEST_F(CqvUIProfileTest, OfflineModeGivesTheSettingsFileItsChecksum) {
  SqvAllParam written{};
  written.defEnc.videoParam.udwBitRate = 5'000'000;
  ASSERT_EQ(0, qvInitIniFile("c:\\offline.ini"));
  ASSERT_EQ(0, qvSetParamToIni("c:\\offline.ini", &written));
  // Has to be stored before the CqvUI below, whose constructor already loads the file.
  SetDword("NoUI", 1);
  CqvLog log;
  SqvQVInfo board{};
  UiStartup startup{};
  int32_t status = -1;
  CqvUI ui(log, m_calls, m_boxes, board, startup, &status);
  ASSERT_EQ(0, status);
  // All of MainProfile is compared, so the zeros of the other fields have to come through the file
  // as well as the bit rate.
  EXPECT_EQ(0, std::memcmp(&written, &ui.profile().MainProfile, sizeof written));
  // Without it, a copy handed to the host would be refused at the next compile.
  EXPECT_TRUE(CqvUI::IsCheckSumValid(ui.profile()));
  EXPECT_EQ(0, m_fake.uiInits);
}

}  // namespace
}  // namespace qv::plugins::test
