// The conversion of the user's settings into the all-parameter record: each step's branches, the codes the
// standards give (AC-3 and MPEG audio bit rates, aspect ratio, the default intra matrix), the record's bytes as
// Python's struct reads them, and the profile that comes with the installation.

#include "settings/Conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "QvMpgUI.h"
#include "manager/EntryPointRegistry.h"
#include "platform/sys/Profile.h"
#include "settings/SettingsProfile.h"
#include "settings/tests/AllParamOracle.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::settings::ConversionContext;
using qv::settings::ConvertToAllParam;
using qv::settings::RegisterTable;
using qv::settings::RegisterTableName;
using qv::test::Val;

// The mode steers much of the conversion: the input registers are read and fuwEncMode is 1 only
// for a live encode. Convert defaults to files, and the tests about boards ask for live.
constexpr uint32_t kLive = kQvUiModeLive;
constexpr uint32_t kFile = kQvUiModeFile;
// Codes of fuwOutFrameSize. Both NTSC codes take the NTSC picture size; they differ in the time
// code, since 0 turns isNonDropFrameMode on and 1 leaves it off.
constexpr uint16_t kNtsc = 0, kNtscDrop = 1, kPal = 2;

// Runs the conversion on a settings profile and two input structures that each test fills as it
// needs. Nothing resets them between the rows of a table-driven test, so a value set for one row
// stays for the next, and a loop has to assign every input that its table varies.
class ConversionTest : public qv::test::RootedTest {
 protected:
  // Writes one key of the profile that the conversion reads. ASSERT_TRUE needs a void function and
  // leaves only Put, so after a failed write the test goes on with the failure recorded.
  static void Put(const char* section, const char* key, const std::string& value) {
    ASSERT_TRUE(
        qv::sys::WritePrivateProfileStringA(section, key, value.c_str(), qv::settings::kProfileName));
  }

  // Converts the fixture's present settings, by default for files on model 0 of generation 0. The
  // record is returned by value, so a later change to m_param leaves an earlier result alone,
  // except for the entry list, which the record only names.
  SqvAllParam Convert(const ConversionContext& context = {kFile, 0, 0}) {
    SqvAllParam out;
    // The non-zero fill exposes a field that the conversion does not write: it would come out as
    // 0xCDCD or 0xCDCDCDCD where a test expects 0.
    std::memset(&out, 0xCD, sizeof(out));  // whatever the caller's record held before
    ConvertToAllParam(context, m_client, m_param, &out);
    return out;
  }

  // All zero means VOB output, NTSC non-drop, LPCM audio, constant bit rate and preset 0, so a
  // test sets only what departs from that.
  SqvUiClientParam m_client{};
  SqvUiParam m_param{};
};

// ---- Step 1: the register table -----------------------------------------------------------------------------------

struct TableCase {
  const char* name;
  // Models 0 to 4 are the NN, SA, CA, CD and DD boards, 5 to 9 the same five as 790 boards, and 10
  // is the 540C.
  uint32_t model, generation;
  // The set-up code runs against intuition: 1 selects the tables for set-up 0, and 0 those for
  // 7.5. Component 1 is MII and 0 is Beta.
  uint16_t frameSize, setUp, component;
  uint32_t sVideo;
  const char* table;
};

// The table number is a base from 1 to 8 plus an offset for the generation: 0 for generation 0, 10
// for 1 and 20 for 3. A CD board with MII input and set-up 0 has base 4, so generation 3 gives 4 +
// 20 = Table-24. PAL is decided before set-up and component, which is why PAL rows with different
// codes share a table. The 540C stands outside this scheme.
TEST_F(ConversionTest, RegisterTableByModelGenerationSystemAndInput) {
  const TableCase kCases[] = {
      {"NN board", 0, 0, kNtsc, 1, 1, 0, "NoRead"},
      {"NN board, PAL", 5, 1, kPal, 0, 0, 0, "NoRead"},
      {"DD board", 4, 0, kNtsc, 1, 0, 0, "NoRead"},
      {"DD board, generation 3", 9, 3, kNtsc, 0, 0, 0, "NoRead"},
      {"SA, set-up 0", 1, 0, kNtsc, 1, 0, 0, "Table-1"},
      {"SA, set-up 7.5", 1, 0, kNtscDrop, 0, 0, 0, "Table-2"},
      {"SA, PAL", 6, 0, kPal, 1, 1, 0, "Table-3"},
      {"SA, generation 1", 1, 1, kNtsc, 1, 0, 0, "Table-11"},
      {"SA, generation 3", 6, 3, kNtsc, 0, 0, 0, "Table-22"},
      {"SA, generation 2 has no tables", 1, 2, kNtsc, 1, 0, 0, "NoRead"},
      {"CA, MII, set-up 0", 2, 0, kNtsc, 1, 1, 0, "Table-4"},
      {"CA, MII, set-up 7.5", 7, 0, kNtsc, 0, 1, 0, "Table-5"},
      {"CD, Beta, set-up 0", 3, 0, kNtsc, 1, 0, 0, "Table-6"},
      {"CD, Beta, set-up 7.5", 8, 0, kNtsc, 0, 0, 0, "Table-7"},
      {"CD, PAL", 3, 0, kPal, 1, 1, 0, "Table-8"},
      {"CA, PAL, generation 1", 7, 1, kPal, 0, 0, 0, "Table-18"},
      {"CD, MII, generation 3", 8, 3, kNtsc, 1, 1, 0, "Table-24"},
      {"CA on S-Video takes the SA rule", 2, 0, kNtsc, 1, 1, 1, "Table-1"},
      {"CA on S-Video, PAL", 7, 3, kPal, 0, 1, 1, "Table-23"},
      {"CA on S-Video, set-up 7.5, generation 1", 2, 1, kNtsc, 0, 0, 1, "Table-12"},
      {"CD on S-Video keeps its own rule", 3, 0, kNtsc, 1, 1, 1, "Table-4"},
      {"540C", 10, 0, kNtsc, 0, 0, 0, "Table-10"},
      {"540C whatever the generation", 10, 2, kPal, 1, 1, 1, "Table-10"},
  };
  for (const TableCase& c : kCases) {
    SCOPED_TRACE(c.name);
    m_client.fuwOutFrameSize = c.frameSize;
    m_param.IoParam.fuwInSetUp = c.setUp;
    m_param.IoParam.fuwInComponent = c.component;
    m_param.IoParam.isInSVideo = c.sVideo;
    // Always live here; the mode's own effect on the registers is tested further down.
    const ConversionContext context{kLive, c.model, c.generation};
    EXPECT_EQ(c.table, RegisterTableName(RegisterTable(context, m_client, m_param.IoParam)));
  }
}

// ---- Step 2: the video-input registers ------------------------------------------------------------------------

TEST_F(ConversionTest, LiveRegistersComeFromTheTableWithSixteenForAMissingKey) {
  // The keys carry two-digit numbers, Parameter00 to Parameter63, one for each of the 64
  // registers.
  Put("Table-2", "Parameter00", "1");
  // Profile numbers may be written in hex: 0x1F must arrive as 31, not as the 0 before the x.
  Put("Table-2", "Parameter63", "0x1F");
  // 300 does not fit in 8 bits, so this shows that registers are carried as 16-bit words.
  Put("Table-2", "Parameter07", "300");
  Put("Table-1", "Parameter05", "99");  // another table: not read
  // The zeroed fixture is what selects Table-2: frame size 0 is NTSC, and set-up code 0 means 7.5.
  const SqvAllParam out = Convert({kLive, 1, 0});  // SA, set-up 7.5: Table-2
  const uint16_t* regs = out.defEnc.vinputParam.ubParam;
  EXPECT_EQ(1, Val(regs[0]));
  EXPECT_EQ(0x1F, Val(regs[63]));
  EXPECT_EQ(300, Val(regs[7]));
  EXPECT_EQ(16, Val(regs[5])) << "a key the table lacks gives 16";
  for (int i : {1, 2, 30, 62}) EXPECT_EQ(16, Val(regs[i])) << i;
}

TEST_F(ConversionTest, RegistersAreZeroWithoutATableOrFromFiles) {
  // The sections that a wrong lookup could reach are all given a 5, so a record full of zeros
  // proves that no table was read, not that the tables were empty. Even a section really called
  // NoRead must be ignored.
  Put("NoRead", "Parameter00", "5");
  Put("Table-10", "Parameter00", "5");
  Put("Table-2", "Parameter00", "5");
  const struct {
    const char* name;
    ConversionContext context;
  } kCases[] = {
      {"NN board live: NoRead", {kLive, 0, 3}},
      {"540C from files", {kFile, 10, 0}},
      {"SA from files", {kFile, 1, 0}},
      {"SA from the plug-in", {kQvUiModeVobPlugIn, 1, 0}},
      {"SA live on generation 2", {kLive, 1, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const SqvAllParam out = Convert(c.context);
    // Without a table the registers are 0, not the 16 that stands for a key missing from a table
    // that is read.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(0, Val(out.defEnc.vinputParam.ubParam[i])) << i;
  }
  // The counterpart: the same seeded section is read once the 540C encodes live, so the zeros
  // above come from the mode and not from a bad seed.
  EXPECT_EQ(5, Val(Convert({kLive, 10, 2}).defEnc.vinputParam.ubParam[0])) << "540C live reads Table-10";
}

// ---- Steps 3 and 4: system and adjust parts -------------------------------------------------------------------

TEST_F(ConversionTest, SystemConstantsAndTemporaryFolder) {
  SqvAllParam out = Convert();
  EXPECT_STREQ("c:\\temp", out.system.szTmpDir) << "the default of an empty profile";
  // The text takes 7 characters, so the check runs from index 7 to the end of the array. A plain
  // string copy would leave the 0xCD fill there.
  for (size_t i = std::strlen("c:\\temp"); i < sizeof(out.system.szTmpDir); ++i) {
    ASSERT_EQ('\0', out.system.szTmpDir[i]) << "NUL-padded";
  }
  EXPECT_EQ(-1, Val(out.system.wNumOfTransBufMax));
  EXPECT_EQ(1u, Val(out.system.isPCIBS));
  EXPECT_EQ(0u, Val(out.system.isPCIRaw));
  EXPECT_EQ(0, Val(out.system.uwBurstLenForRead));
  EXPECT_EQ(0, Val(out.system.uwBurstLenForWrite));
  EXPECT_EQ(1, Val(out.system.fuwAudioOutputQuality));
  EXPECT_EQ(0u, Val(out.system.isAudioOutputInvalid));

  // The profile is read again at each conversion, so the new folder counts without any reload.
  Put("SettingInfomation", "TempFolder", "d:\\work\\tmp");
  EXPECT_STREQ("d:\\work\\tmp", Convert().system.szTmpDir);
  // 300 characters are cut to 259, which leaves index 259 for the terminating NUL. Without that
  // NUL, building the std::string below would read on into the next fields.
  Put("SettingInfomation", "TempFolder", std::string(300, 't'));
  out = Convert();
  EXPECT_EQ(std::string(259, 't'), std::string(out.system.szTmpDir)) << "at most 259 characters";
  EXPECT_EQ('\0', out.system.szTmpDir[259]);
}

TEST_F(ConversionTest, TransferBuffersByOutputType) {
  // Only VOB (0) and program stream (4) start with 64 buffers. The elementary (1, 2), transport
  // stream (5) and unnamed (7) codes all give -1.
  const struct {
    uint16_t output;
    int16_t init;
  } kCases[] = {{0, 64}, {4, 64}, {1, -1}, {2, -1}, {5, -1}, {7, -1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.output);
    m_client.fuwOutputType = c.output;
    EXPECT_EQ(c.init, Val(Convert().system.wNumOfTransBufInit));
  }
}

// Three conditions must hold together: an AC-3 format (1, 2 or 4 here), output type 1 or 2, and a
// flag of exactly 1. Each failing row breaks just one of them.
TEST_F(ConversionTest, TimeCodeInTheAc3FileOnlyForAc3ElementaryStreamsThatAskForIt) {
  const struct {
    const char* name;
    uint16_t format, output;
    uint32_t addTimeCode, expected;
  } kCases[] = {
      {"AC-3 elementary stream with time code", 1, 1, 1, 1},
      {"AC-3 at sample-rate code 3, output 2", 4, 2, 1, 1},
      {"not asked for", 1, 1, 0, 0},
      {"asked for with a non-boolean flag", 2, 1, 2, 0},
      {"LPCM", 0, 1, 1, 0},
      {"MPEG audio 5", 5, 1, 1, 0},
      {"MPEG audio 8", 8, 1, 1, 0},
      {"VOB", 1, 0, 1, 0},
      {"program stream", 1, 4, 1, 0},
      {"transport stream", 1, 5, 1, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_client.fuwAudioFormat = c.format;
    m_client.fuwOutputType = c.output;
    // The flag is compared with 1 and not merely tested for non-zero, so the row with 2 ends with
    // no time code.
    m_param.avParam.isAddTimeCode = c.addTimeCode;
    EXPECT_EQ(c.expected, Val(Convert().system.isTCOutFromQV));
  }
}

// The audio input starts as 1 on CD and DD boards and 0 elsewhere. From generation 3 on, NN, SA
// and CA boards get 2 for unbalanced or 3 for balanced input instead, while CD, DD and 540C keep
// theirs. The clock is non-zero only for outputs 0 and 1: 1 for SA and for CA on S-Video, 4 for CA
// on component.
TEST_F(ConversionTest, InputTypesByModel) {
  const struct {
    const char* name;
    uint32_t model, generation, sVideo, balance;
    uint16_t output;
    // The video input is 3 for CD and for CA on component, 2 for DD, 1 for the 540C, and 0 for NN,
    // SA and CA on S-Video.
    uint16_t audioInput, videoInput, audioClock;
  } kCases[] = {
      {"NN", 0, 0, 0, 0, 0, 0, 0, 0},
      {"NN 790", 5, 1, 1, 1, 1, 0, 0, 0},
      {"SA, VOB", 1, 0, 0, 0, 0, 0, 0, 1},
      {"SA, elementary streams with audio file", 6, 0, 0, 0, 1, 0, 0, 1},
      {"SA, program stream", 1, 0, 0, 0, 4, 0, 0, 0},
      {"CA on S-Video, VOB", 2, 0, 1, 0, 0, 0, 0, 1},
      {"CA on S-Video, transport stream", 7, 0, 1, 0, 5, 0, 0, 0},
      {"CA on component, VOB", 2, 0, 0, 0, 0, 0, 3, 4},
      {"CA on component, output 1", 7, 1, 0, 0, 1, 0, 3, 4},
      {"CA on component, program stream", 2, 0, 0, 0, 4, 0, 3, 0},
      {"CD", 3, 0, 0, 0, 0, 1, 3, 0},
      {"CD 790, generation 3 keeps its input", 8, 3, 0, 1, 0, 1, 3, 0},
      {"DD", 4, 0, 0, 0, 0, 1, 2, 0},
      {"DD 790", 9, 3, 0, 1, 1, 1, 2, 0},
      {"540C", 10, 3, 0, 1, 0, 0, 1, 0},
      {"NN, generation 3, unbalanced", 0, 3, 0, 0, 0, 2, 0, 0},
      {"SA, generation 3, balanced", 1, 3, 0, 1, 0, 3, 0, 1},
      {"CA, generation 3, balanced", 7, 3, 0, 1, 0, 3, 3, 4},
      {"NN 790, generation 4 counts as 3 or later", 5, 4, 0, 1, 0, 3, 0, 0},
      {"SA, generation 1, balanced: no choice", 6, 1, 0, 1, 0, 0, 0, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_param.IoParam.isInSVideo = c.sVideo;
    m_param.IoParam.isInAudioBalance = c.balance;
    m_client.fuwOutputType = c.output;
    const SqvAllParam out = Convert({kLive, c.model, c.generation});
    EXPECT_EQ(c.audioInput, Val(out.system.fuwAudioInputType));
    EXPECT_EQ(c.videoInput, Val(out.system.fuwVideoInputType));
    EXPECT_EQ(c.audioClock, Val(out.system.fuwAudioClock));
  }
}

TEST_F(ConversionTest, AudioInputGainIsTheWordAfterTheAudioAndVideoPart) {
  // The unsigned setting is taken bit for bit into a signed word: 0xFFF6 is 65526, and 65526 -
  // 65536 = -10.
  m_param.uwAudioInputGain = 0xFFF6;
  EXPECT_EQ(-10, Val(Convert().adjust.wAudioInputADGain));
}

// ---- Step 5: the encode part's general words ------------------------------------------------------------------

TEST_F(ConversionTest, VobAndMultiplexPartsFromTheInputOutputSettings) {
  SqvUiIoParam& io = m_param.IoParam;
  // Nearly every number here is different, so two fields exchanged in the conversion cannot pass
  // unnoticed.
  io.udwAudioStartPTS = 0x01020304;
  io.udwVideoStartPTS = 0x05060708;
  io.udwVOBID = 7;
  // The low word 0x8001 has its top bit set, so widening it as a signed value fills the upper half
  // with ones, and the 1 in bit 16 is lost.
  io.udwCELLID = 0x00018001;
  io.isPCMEmphasis = 1;
  io.isPCMMute = 1;
  io.isDRangeCtrl = 1;
  io.wDRangeCtrlX = -2;
  io.wDRangeCtrlY = 3;
  io.psParam.isUserParam = 1;
  io.psParam.udwSystemBitRate = 10080000;
  io.psParam.udwAudioStartPTS = 11;
  io.psParam.udwVideoStartPTS = 12;
  io.psParam.udwVideoID = 0xE1;
  io.psParam.udwAudioID = 0xBD;
  io.psParam.isSystemRateControl = 0;  // not taken: the video's encoding form decides
  io.psParam.isCopyright = 1;
  io.psParam.wPackSize = 2048;
  // The reserved bytes run from 0xA0 to 0xBF, so a shifted or shortened copy differs from the
  // original.
  for (int i = 0; i < 32; ++i) io.psParam.ubReserved[i] = static_cast<uint8_t>(0xA0 + i);
  m_param.avParam.isNoSequenceEndCode = 1;
  m_client.fuwOutputType = 0;

  SqvAllParam out = Convert();
  const SqvVOBParam& vob = out.defEnc.vobParam;
  EXPECT_EQ(1u, Val(out.defEnc.isDeleteSequenceEnd));
  // This flag follows the output type, unlike the multiplex part's isUserParam, which is copied
  // from the program-stream settings.
  EXPECT_EQ(1u, Val(vob.isUserParam)) << "VOB output";
  EXPECT_EQ(0x01020304u, Val(vob.udwAudioStartPTS));
  EXPECT_EQ(0x05060708u, Val(vob.udwVideoStartPTS));
  EXPECT_EQ(7u, Val(vob.udwVOBID));
  EXPECT_EQ(0xFFFF8001u, Val(vob.udwCELLID)) << "the low 16 bits, sign-extended";
  EXPECT_EQ(1u, Val(vob.isPCMEmphasis));
  EXPECT_EQ(1u, Val(vob.isPCMMute));
  EXPECT_EQ(1u, Val(vob.isDRangeCtrl));
  EXPECT_EQ(-2, Val(vob.wDRangeCtrlX));
  EXPECT_EQ(3, Val(vob.wDRangeCtrlY));
  // The setting was left at 0 and the record holds 1: isSplitFile is the reverse of isVobSplitFlg.
  EXPECT_EQ(1u, Val(vob.isSplitFile));
  const SqvMUXParam& mux = out.defEnc.muxParam;
  EXPECT_EQ(1u, Val(mux.isUserParam));
  EXPECT_EQ(10080000u, Val(mux.udwSystemBitRate));
  EXPECT_EQ(11u, Val(mux.udwAudioStartPTS));
  EXPECT_EQ(12u, Val(mux.udwVideoStartPTS));
  EXPECT_EQ(0xE1u, Val(mux.udwVideoID));
  EXPECT_EQ(0xBDu, Val(mux.udwAudioID));
  EXPECT_EQ(1u, Val(mux.isSystemRateControl)) << "CBR";
  EXPECT_EQ(1u, Val(mux.isCopyright));
  EXPECT_EQ(2048, Val(mux.wPackSize));
  EXPECT_EQ(0, std::memcmp(mux.ubReserved, io.psParam.ubReserved, 32));

  // The second pass turns the derived values the other way: a cell ID without the sign bit, the
  // split flag set, variable bit rate, and a program stream in place of a VOB.
  io.udwCELLID = 0x7FFF;
  io.isVobSplitFlg = 1;
  m_param.avParam.fuwEncodingForm = 1;
  m_client.fuwOutputType = 4;
  out = Convert();
  EXPECT_EQ(0u, Val(out.defEnc.vobParam.isUserParam));
  EXPECT_EQ(0x7FFFu, Val(out.defEnc.vobParam.udwCELLID));
  EXPECT_EQ(0u, Val(out.defEnc.vobParam.isSplitFile)) << "a VOB over 1 GB allowed: one file";
  EXPECT_EQ(0u, Val(out.defEnc.muxParam.isSystemRateControl)) << "VBR";
}

// The first rule that applies decides. PAL always gives 3. Otherwise a generation flag of exactly
// 1 takes the generated mode, where 0 gives 5 and anything else gives 4. Failing that, the frame
// size decides: 5 for NTSC non-drop and 4 for drop frame.
TEST_F(ConversionTest, OutputTimeCodeMode) {
  m_param.avParam.tcOutInit = {1, 2, 3, 4};
  const struct {
    const char* name;
    uint16_t frameSize;
    uint32_t generate;
    uint16_t generatedMode;
    uint16_t expected;
  } kCases[] = {
      {"PAL", kPal, 0, 0, 3},
      {"PAL, generated as NTSC", kPal, 1, 0, 3},
      {"generated non-drop", kNtscDrop, 1, 0, 5},
      {"generated drop frame", kNtsc, 1, 1, 4},
      {"generated PAL code on NTSC", kNtsc, 1, 2, 4},
      {"video non-drop", kNtsc, 0, 1, 5},
      {"video drop frame", kNtscDrop, 0, 0, 4},
      {"generation flag not 1", kNtscDrop, 2, 0, 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_client.fuwOutFrameSize = c.frameSize;
    m_param.avParam.isOutTcGenerate = c.generate;
    m_param.avParam.fuwOutTcMode = c.generatedMode;
    const SqvAllParam out = Convert();
    EXPECT_EQ(c.expected, Val(out.defEnc.fuwOutTcMode));
    // The flag itself is copied as it is, even the 2 that the mode rule does not count as on.
    EXPECT_EQ(c.generate, Val(out.defEnc.isOutTcGenerate));
    EXPECT_EQ(2, Val(out.defEnc.tcOutTcInit.bMinute));
    EXPECT_EQ(4, Val(out.defEnc.tcOutTcInit.bFrame));
  }
}

TEST_F(ConversionTest, EntryListIsNamedByItsTokenOnlyWhenItIsOn) {
  SqvUiEntryPoint& list = m_param.avParam.entryPoint;
  // The entries are filled in before the list is switched on, so the first conversion shows that
  // the switch decides and not the count.
  list.wNumTotalEntryCnt = 3;
  list.tcEntry[0] = {0, 0, 10, 0};
  list.tcEntry[1] = {0, 1, 0, 0};
  list.tcEntry[2] = {1, 0, 0, 5};

  SqvAllParam out = Convert();
  EXPECT_EQ(0, Val(out.defEnc.wNumData)) << "the list is off: its entries are not sent";
  EXPECT_EQ(0u, Val(out.defEnc.ptcIns));

  list.isEntryPointList = 1;
  out = Convert();
  EXPECT_EQ(3, Val(out.defEnc.wNumData));
  // The record carries a token in ptcIns and no entries, so it has to be resolved through
  // qvEntryPointsOf, which also applies the count.
  ASSERT_NE(0u, Val(out.defEnc.ptcIns));
  const auto entries = qvEntryPointsOf(out.defEnc);
  ASSERT_EQ(3u, entries.size());
  const SqvTimeCode* callersList = list.tcEntry;
  EXPECT_EQ(callersList, entries.data()) << "the caller's list, not a copy";
  EXPECT_EQ(5, Val(entries[2].bFrame));
  // A change made after the conversion is visible through the old record. The caller must
  // therefore keep the list in place, and unchanged if it matters, for as long as the record is in
  // use.
  list.tcEntry[2].bFrame = 6;
  EXPECT_EQ(6, Val(qvEntryPointsOf(out.defEnc)[2].bFrame)) << "read where the caller keeps it";
  // Resolving the bare token gives all 256 slots; only wNumData tells how many of them are filled,
  // 3 in this case.
  EXPECT_EQ(256u, qvResolveEntryPoints(out.defEnc.ptcIns).size()) << "room for the whole list";
}

// ---- Steps 6 to 8: audio ------------------------------------------------------------------------------------------

TEST_F(ConversionTest, AudioFormatSelectsTheCoderAndItsSampleRateCode) {
  // A non-zero channel code makes it visible that only the LPCM row copies it into the PCM part.
  m_client.fuwAudioChannelConfig = 3;
  // The format number holds both the coder and its sample rate. AC-3 formats count from 1, so
  // format 4 gives rate code 3; MPEG formats count from 5, so format 8 also gives 3. Format 9
  // belongs to neither and leaves both at 0.
  const struct {
    uint16_t format;
    uint32_t audioOutput;
    uint16_t pcmQuantization, pcmChannels, ac3Rate, mp2Rate;
  } kCases[] = {
      {0, 1, 1, 3, 0, 0}, {1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 1, 0}, {4, 0, 0, 0, 3, 0},
      {5, 0, 0, 0, 0, 0}, {7, 0, 0, 0, 0, 2}, {8, 0, 0, 0, 0, 3}, {9, 0, 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    m_client.fuwAudioFormat = c.format;
    const SqvAllParam out = Convert();
    // isAudioOutput is set for LPCM alone; the compressed formats leave it at 0.
    EXPECT_EQ(c.audioOutput, Val(out.defEnc.isAudioOutput));
    EXPECT_EQ(0, Val(out.defEnc.pcmParam.fuwSampleRate));
    EXPECT_EQ(c.pcmQuantization, Val(out.defEnc.pcmParam.fuwQuantization));
    EXPECT_EQ(c.pcmChannels, Val(out.defEnc.pcmParam.fuwChannelConfig));
    EXPECT_EQ(c.ac3Rate, Val(out.defEnc.ac3Param.fuwSampleRate));
    EXPECT_EQ(c.mp2Rate, Val(out.defEnc.mp2Param.fuwSampleRate));
  }
}

// The AC-3 bit rates in kbit/s by frmsizecod / 2 (the nominal bit-rate table of ATSC A/52).
constexpr int kA52KbitPerS[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512,
                                  576, 640};
// The Layer II bit rates in kbit/s by bitrate_index (ISO/IEC 11172-3); index 0 is the free format.
constexpr int kLayer2KbitPerS[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};

TEST_F(ConversionTest, Ac3BitRateCodeIsTheStandardsRateIndex) {
  // The Dolby Digital dialog's rates by the code it stores.
  const std::map<uint16_t, int> kDialogKbitPerS = {{3, 56},   {4, 64},   {5, 80},   {6, 96},   {7, 112},
                                                    {8, 128},  {9, 160},  {10, 192}, {11, 224}, {12, 256},
                                                    {13, 320}, {14, 384}, {15, 448}, {16, 512}, {17, 576},
                                                    {18, 640}};
  // Each code is looked up in the standard's own table instead of being compared with itself. Code
  // 10 must reach an entry of 192 kbit/s, which is index 10.
  for (const auto& [code, kbps] : kDialogKbitPerS) {
    SCOPED_TRACE(code);
    m_param.avParam.fuwAc3BitRate = code;
    const uint16_t index = Convert().defEnc.ac3Param.fuwBitRate;
    // An ASSERT, because the index is used on a 19-entry array in the next statement.
    ASSERT_LT(index, 19);
    EXPECT_EQ(kbps, kA52KbitPerS[index]);
  }
  // Codes 0 to 2 are valid indexes in the standard, for 32, 40 and 48 kbit/s, but the dialog does
  // not offer them, so they fall back to 18 like 19 and 100 do.
  for (uint16_t code : {0, 1, 2, 19, 100}) {
    SCOPED_TRACE(code);
    m_param.avParam.fuwAc3BitRate = code;
    EXPECT_EQ(18, Val(Convert().defEnc.ac3Param.fuwBitRate)) << "any other code: 640 kbit/s";
  }
}

TEST_F(ConversionTest, Ac3ParametersFromTheDialog) {
  SqvUiAvParam& av = m_param.avParam;
  av.fuwBitStreamMode = 7;
  // The dialog counts its items from 0 and acmod counts 1/0 as 1, so the record holds the item
  // plus one: 1 becomes 2.
  av.fuwAudioCodingMode = 1;
  av.fuwAudioCodingCenterChannelMode = 1;
  av.fuwSurroundMode = 2;
  av.isCopyrightProtected = 1;
  av.isOriginal = 1;
  av.isCHBWLowpassFilter = 1;
  av.isLFELowpassFilter = 1;
  av.isDCHighpassFilter = 1;
  av.fuwDRangeCompMode = 5;
  av.isDRangeCompRF = 1;
  av.isCh1ProductionInfoExist = 1;
  av.fuwCh1MixLevel = 25;
  av.fuwCh1RoomType = 2;
  // Dialogue normalisation is a zero-based list too: item 26 is stored as 27.
  av.fuwCh1DialogNormalization = 26;
  // Channel 2 gets values that differ from channel 1's, so reading them by mistake would give 0,
  // 3, 1 and 5 in the second set.
  av.isCh2ProductionInfoExist = 0;  // the second channel's own values are not read
  av.fuwCh2MixLevel = 3;
  av.fuwCh2RoomType = 1;
  av.fuwCh2DialogNormalization = 4;
  const SqvQVAudioAC3Param a = Convert().defEnc.ac3Param;
  EXPECT_EQ(7, Val(a.fuwBitStreamMode));
  EXPECT_EQ(2, Val(a.fuwAudioCodingMode)) << "2/0 is acmod 2";
  EXPECT_EQ(1, Val(a.fuwCchanNum));
  EXPECT_EQ(0, Val(a.fuwLchanNum));
  EXPECT_EQ(1, Val(a.fuwRchanNum));
  EXPECT_EQ(2, Val(a.fuwSurroundMode));
  EXPECT_EQ(1u, Val(a.isCopyrightProtected));
  EXPECT_EQ(1u, Val(a.isOriginal));
  EXPECT_EQ(1u, Val(a.isCHBWLowpassFilter));
  EXPECT_EQ(1u, Val(a.isLFELowpassFilter));
  EXPECT_EQ(1u, Val(a.isDCHighpassFilter));
  EXPECT_EQ(5, Val(a.fuwDRangeCompMode));
  EXPECT_EQ(1u, Val(a.isDRangeCompRF));
  EXPECT_EQ(1u, Val(a.isProductionInfoExist));
  EXPECT_EQ(25, Val(a.wMixLevel));
  EXPECT_EQ(2, Val(a.fuwRoomType));
  EXPECT_EQ(27, Val(a.wDialogNormalization)) << "item 26 is -27 dB";
  EXPECT_EQ(1u, Val(a.isProductionInfoExist2)) << "the second set copies channel 1";
  EXPECT_EQ(25, Val(a.wMixLevel2));
  EXPECT_EQ(2, Val(a.fuwRoomType2));
  EXPECT_EQ(27, Val(a.wDialogNormalization2));
  // None of these has a counterpart set above, and all must be 0 in spite of the 0xCD fill.
  for (uint32_t zero : {Val(a.isLFECannelPresent), Val(a.isCoupling), Val(a.is1stTCBuried), Val(a.is2ndTCBuried),
                        Val(a.isSurroundPhaseShift), Val(a.is3dBAttenuatin), Val(a.isLangCodeExist),
                        Val(a.isLangCodeExist2), Val(a.isDRangeCompRF2)}) {
    EXPECT_EQ(0u, zero);
  }
  EXPECT_EQ(0, Val(a.fuwCenterMixLevel));
  EXPECT_EQ(0, Val(a.fuwSurroundMixLevel));
  EXPECT_EQ(0, Val(a.wLangCode));
  EXPECT_EQ(0, Val(a.wLangCode2));
  EXPECT_EQ(0, Val(a.fuwDRangeCompMode2));

  // The other end of the list: item 0 must not become acmod 0, which the standard uses for two
  // independent channels.
  av.fuwAudioCodingMode = 0;
  EXPECT_EQ(1, Val(Convert().defEnc.ac3Param.fuwAudioCodingMode)) << "1/0 is acmod 1";
}

TEST_F(ConversionTest, Ac3DeEmphasis) {
  // Item 1 switches de-emphasis on and item 2 leaves the choice to detection. The two flags are
  // never set together, and unknown items such as 3 and 9 set neither.
  const struct {
    uint16_t item;
    uint32_t autoDetect, deemphasis;
  } kCases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 0, 0}, {9, 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.item);
    m_param.avParam.fuwDigitalDeempasis = c.item;
    const SqvQVAudioAC3Param a = Convert().defEnc.ac3Param;
    EXPECT_EQ(c.autoDetect, Val(a.isAutoDetectEmpasis));
    EXPECT_EQ(c.deemphasis, Val(a.isDigitalDeemphais));
  }
}

TEST_F(ConversionTest, MpegAudioBitRateCodeIsTheStandardsBitRateIndex) {
  // The MPEG audio dialog's rates by the index it stores.
  const int kDialogKbitPerS[12] = {56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  // The dialog leaves out the free format, 32 and 48 kbit/s, so the code is the index plus 3:
  // index 7 gives code 10, which is 192 kbit/s in both tables.
  for (uint16_t index = 0; index < 12; ++index) {
    SCOPED_TRACE(index);
    m_param.avParam.fuwMaBitRate = index;
    const uint16_t code = Convert().defEnc.mp2Param.fuwBitRate;
    ASSERT_LT(code, 15);
    EXPECT_EQ(kDialogKbitPerS[index], kLayer2KbitPerS[code]);
  }
  // An index past the dialog's list falls back to 14, the highest rate, 384 kbit/s. Code 15 must
  // not come out, because the standard forbids it.
  for (uint16_t index : {12, 40}) {
    m_param.avParam.fuwMaBitRate = index;
    EXPECT_EQ(14, Val(Convert().defEnc.mp2Param.fuwBitRate)) << index;
  }
}

TEST_F(ConversionTest, MpegAudioEmphasisChannelsAndFlags) {
  // Item 2 maps to 3 and not to 2, because MPEG audio reserves emphasis code 2. Item 3 asks for
  // detection and leaves the code at 0.
  const struct {
    uint16_t item;
    uint32_t autoDetect;
    uint16_t emphasis;
  } kEmphasis[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 3}, {3, 1, 0}, {4, 0, 0}};
  for (const auto& c : kEmphasis) {
    SCOPED_TRACE(c.item);
    m_param.avParam.fuwMaEmphasisItem = c.item;
    const SqvQVAudioMPEG1AParam m = Convert().defEnc.mp2Param;
    EXPECT_EQ(c.autoDetect, Val(m.isAutoDetectEmpasis));
    EXPECT_EQ(c.emphasis, Val(m.fuwEmphais));
  }

  // Coding mode 0 is one channel, 1 two independent ones and 2 stereo. In 1/0 the selected input
  // goes to the centre number, while left and right stay 0 and 1. In 1+1 selection 2 exchanges
  // left and right. In 2/0 the selection has no effect.
  const struct {
    const char* name;
    uint16_t configuration, channel;
    uint16_t mode, left, right, centre;
  } kChannels[] = {
      {"1/0 on L", 0, 0, 0, 0, 1, 0},   {"1/0 on R", 0, 1, 0, 0, 1, 1},  {"1+1", 1, 0, 1, 0, 1, 0},
      {"1+1 swapped", 1, 2, 1, 1, 0, 0}, {"2/0", 2, 1, 2, 0, 1, 0},     {"other is 2/0", 5, 1, 2, 0, 1, 0},
  };
  for (const auto& c : kChannels) {
    SCOPED_TRACE(c.name);
    m_param.avParam.fuwMaConfigration = c.configuration;
    m_param.avParam.fuwMaChannelSel = c.channel;
    const SqvQVAudioMPEG1AParam m = Convert().defEnc.mp2Param;
    EXPECT_EQ(c.mode, Val(m.fuwCodingMode));
    EXPECT_EQ(c.left, Val(m.fuwLchanNum));
    EXPECT_EQ(c.right, Val(m.fuwRchanNum));
    EXPECT_EQ(c.centre, Val(m.fuwCchanNum));
  }

  // Items 0 to 2 pass unchanged; item 3 is beyond the list and is held at 2.
  for (const auto& [item, mode] : std::map<uint16_t, uint16_t>{{0, 0}, {1, 1}, {2, 2}, {3, 2}}) {
    m_param.avParam.fuwMaJointStereo = item;
    EXPECT_EQ(mode, Val(Convert().defEnc.mp2Param.fuwJointStereoMode)) << item;
  }

  SqvUiAvParam& av = m_param.avParam;
  av.isMaBandwidthLowpass = 1;
  av.isMaCRC = 1;
  av.isMaPrivateBit = 1;
  av.isMaCopyrightBit = 0;
  av.isMaOriginalBitStream = 1;
  SqvQVAudioMPEG1AParam m = Convert().defEnc.mp2Param;
  EXPECT_EQ(1u, Val(m.isLowpassFilter));
  // The record's flag is the reverse of the dialog's: asking for a CRC clears isNoCRC, and the
  // conversion with isMaCRC at 0 sets it.
  EXPECT_EQ(0u, Val(m.isNoCRC));
  EXPECT_EQ(1u, Val(m.isPrivateUse));
  EXPECT_EQ(0u, Val(m.isCopyright));
  EXPECT_EQ(1u, Val(m.isOriginal));
  av.isMaCRC = 0;
  EXPECT_EQ(1u, Val(Convert().defEnc.mp2Param.isNoCRC));

  // This record was made before the keys below are written, so it still shows the value for a
  // missing key.
  EXPECT_EQ(0, Val(m.fuwInputGain)) << "an empty profile";
  // These three have no dialog item; they come from the profile alone and are read anew by each
  // conversion.
  Put("Audio-MPEGA", "InputGain", "3");
  Put("Audio-MPEGA", "DRangeContMode", "1");
  Put("Audio-MPEGA", "VBRMode", "2");
  m = Convert().defEnc.mp2Param;
  EXPECT_EQ(3, Val(m.fuwInputGain));
  EXPECT_EQ(1, Val(m.fuwDRangeContMode));
  EXPECT_EQ(2, Val(m.fuwVBRMode));
}

// ---- Step 9: the video encoder ------------------------------------------------------------------------------------

TEST_F(ConversionTest, VideoConstantsAndCopies) {
  SqvUiAvParam& av = m_param.avParam;
  av.udwVideoBitRate = 8000000;
  av.udwVBVInit = 100000;
  av.udwVBVLast = 90000;
  av.isSplicingMode = 1;
  av.isClosedGOP = 1;
  av.isNoSequenceEndCode = 1;
  av.isClipping = 1;
  // Scene-change detection has no field of its own among the checks below; it arrives as
  // isAutoEntryPoint.
  av.isSceneChangeDetect = 1;
  const SqvQVVideoParam v = Convert().defEnc.videoParam;
  EXPECT_EQ(8000000u, Val(v.udwBitRate));
  EXPECT_EQ(100000u, Val(v.udwVBVInit));
  EXPECT_EQ(90000u, Val(v.udwVBVLast));
  // The buffer size is fixed and does not depend on the two fill values set above.
  EXPECT_EQ(229376u, Val(v.udwVBVSize));
  EXPECT_EQ(1u, Val(v.isSplicingMode));
  EXPECT_EQ(1u, Val(v.isClosedGOP));
  EXPECT_EQ(1u, Val(v.isNoSequenceEndMode));
  EXPECT_EQ(1u, Val(v.isClipping));
  EXPECT_EQ(1u, Val(v.isAutoEntryPoint));
  // The values do not come from the dialog settings above. A table with names lets one loop report
  // each mismatch by field instead of stopping at the first.
  const struct {
    const char* name;
    uint32_t value, expected;
  } kConstants[] = {
      {"isPullDown", v.isPullDown, 0},
      {"isIgnoreVBVBufErr", v.isIgnoreVBVBufErr, 1},
      {"isAdaptiveQuantization", v.isAdaptiveQuantization, 0},
      {"fuwScanType", v.fuwScanType, 0},
      {"isQCodeNonLinear", v.isQCodeNonLinear, 1},
      {"isNonDefaultIntraQMat", v.isNonDefaultIntraQMat, 0},
      {"isNonDefaultNIntraQMat", v.isNonDefaultNIntraQMat, 0},
      {"isPESMode", v.isPESMode, 0},
      {"isPrivateDataMode", v.isPrivateDataMode, 0},
      {"isUserDebugMode", v.isUserDebugMode, 0},
      {"isMPEG1Mode", v.isMPEG1Mode, 0},
      {"isNoFieldMC", v.isNoFieldMC, 0},
      {"wEffectiveAreaV", static_cast<uint32_t>(v.wEffectiveAreaV), 0},
      {"isStartWithI", v.isStartWithI, 0},
      {"wSequenceHeaderInterval", static_cast<uint32_t>(v.wSequenceHeaderInterval), 1},
      {"wAQParam", static_cast<uint32_t>(v.wAQParam), 25},
      {"wIntraDCPrec", static_cast<uint32_t>(v.wIntraDCPrec), 8},
      {"wQInit", static_cast<uint32_t>(v.wQInit), 5},
      {"wBitAllocParamPI", static_cast<uint32_t>(v.wBitAllocParamPI), 10},
      {"wBitAllocParamBI", static_cast<uint32_t>(v.wBitAllocParamBI), 14},
      {"fuwSWMode", v.fuwSWMode, 1},
      {"fuwTestMode", v.fuwTestMode, 0},
      {"isPictureIntOn", v.isPictureIntOn, 1},
      {"isWordAlign", v.isWordAlign, 0},
      {"isVBVLastValue", v.isVBVLastValue, 0},
      {"isGOPEditable", v.isGOPEditable, 0},
      {"uwEditableGOPInterval", v.uwEditableGOPInterval, 0},
  };
  for (const auto& c : kConstants) EXPECT_EQ(c.expected, c.value) << c.name;
  // The non-intra matrix is flat, 16 everywhere, so exchanging its pairs would change nothing,
  // unlike the intra matrix.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(16, Val(v.ubMatrix4NonIntra[i])) << i;
}

TEST_F(ConversionTest, IntraMatrixIsTheStandardDefaultWithItsPairsExchanged) {
  // The default intra_quantiser_matrix of ISO/IEC 13818-2 in raster order.
  const uint8_t kDefaultIntra[8][8] = {
      {8, 16, 19, 22, 26, 27, 29, 34},  {16, 16, 22, 24, 27, 29, 34, 37}, {19, 22, 26, 27, 29, 34, 34, 38},
      {22, 22, 26, 27, 29, 34, 37, 40}, {22, 26, 27, 29, 32, 35, 40, 48}, {26, 27, 29, 32, 35, 40, 48, 58},
      {26, 27, 29, 34, 38, 46, 56, 69}, {27, 29, 35, 38, 46, 56, 69, 83},
  };
  const SqvQVVideoParam v = Convert().defEnc.videoParam;
  // Each step covers two neighbouring bytes. Record byte 2k holds raster element 2k + 1 and the
  // reverse, so for k = 0 the raster pair 8, 16 is stored as 16, 8. Dividing by 8 gives the row
  // and the remainder gives the column.
  for (int k = 0; k < 32; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(kDefaultIntra[(2 * k + 1) / 8][(2 * k + 1) % 8], v.ubQMatrix4Intra[2 * k]);
    EXPECT_EQ(kDefaultIntra[(2 * k) / 8][(2 * k) % 8], v.ubQMatrix4Intra[2 * k + 1]);
  }
  // The first and last rows written out in stored order, as a check that does not rest on the
  // index arithmetic of the loop.
  const uint8_t kBegins[8] = {16, 8, 22, 19, 27, 26, 34, 29};
  const uint8_t kEnds[8] = {29, 27, 38, 35, 56, 46, 83, 69};
  EXPECT_EQ(0, std::memcmp(kBegins, v.ubQMatrix4Intra, 8));
  EXPECT_EQ(0, std::memcmp(kEnds, v.ubQMatrix4Intra + 56, 8));
}

TEST_F(ConversionTest, AspectRatioIsTheStandardsAspectRatioInformation) {
  // aspect_ratio_information of ISO/IEC 13818-2: 0010 is 3:4 (4:3 display), 0011 is 9:16 (16:9 display).
  constexpr uint16_t kDisplay4To3 = 0b0010, kDisplay16To9 = 0b0011;
  m_param.avParam.fuwAspectRatio = 0;
  EXPECT_EQ(kDisplay4To3, Val(Convert().defEnc.videoParam.fuwAspectRatio));
  m_param.avParam.fuwAspectRatio = 1;
  EXPECT_EQ(kDisplay16To9, Val(Convert().defEnc.videoParam.fuwAspectRatio));
  // 7 is no item of the dialog; anything other than 0 counts as 16:9.
  m_param.avParam.fuwAspectRatio = 7;
  EXPECT_EQ(kDisplay16To9, Val(Convert().defEnc.videoParam.fuwAspectRatio));
}

TEST_F(ConversionTest, SplicingIsOffForTheUnsplicedVbvPair) {
  // Splicing is dropped only when both fill values match 183500 and 160563 exactly. The second and
  // third rows miss by one in either value and keep it on. The fourth has it off already, which
  // the rule must not reverse.
  const struct {
    uint32_t init, last, chosen, expected;
  } kCases[] = {{183500, 160563, 1, 0}, {183500, 160564, 1, 1}, {183501, 160563, 1, 1}, {183500, 160563, 0, 0},
                {100000, 90000, 1, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.init << "/" << c.last);
    m_param.avParam.udwVBVInit = c.init;
    m_param.avParam.udwVBVLast = c.last;
    m_param.avParam.isSplicingMode = c.chosen;
    EXPECT_EQ(c.expected, Val(Convert().defEnc.videoParam.isSplicingMode));
  }
}

TEST_F(ConversionTest, VbrPalEncode) {
  m_client.fuwOutFrameSize = kPal;
  m_param.avParam.fuwEncodingForm = 1;
  // This rate does not reach the record: the VBR PAL encode gets 16777215, or 2 to the 24th minus
  // 1, instead. TransportStreamValues sets the same rate for a constant bit rate NTSC encode,
  // where it passes unchanged.
  m_param.IoParam.tsParam.udwSystemBitRate = 15000000;
  const SqvAllParam out = Convert();
  EXPECT_EQ(16777215u, Val(out.defEnc.videoParam.udwSystemBitRate));
  EXPECT_EQ(0u, Val(out.defEnc.muxParam.isSystemRateControl));
  EXPECT_EQ(1u, Val(out.defEnc.videoParam.isVBVDelayFFFFMode));
  EXPECT_EQ(3, Val(out.defEnc.fuwOutTcMode));
  // Not being drop frame is not enough for this flag; PAL leaves it at 0 as well.
  EXPECT_EQ(0u, Val(out.defEnc.videoParam.isNonDropFrameMode));
}

TEST_F(ConversionTest, FilterStartLineAndFrameMode) {
  // Softness 4 is not a filter strength: it switches the adaptive filter on and leaves the fixed
  // one at 0. The other values are passed through.
  const struct {
    uint16_t softness, filter;
    uint32_t adaptive;
  } kFilters[] = {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {4, 0, 1}, {5, 5, 0}};
  for (const auto& c : kFilters) {
    m_param.avParam.fuwHorFilterMode = c.softness;
    const SqvQVVideoParam v = Convert().defEnc.videoParam;
    EXPECT_EQ(c.filter, Val(v.fuwHorFilterMode)) << c.softness;
    EXPECT_EQ(c.adaptive, Val(v.isAdaptiveFilter)) << c.softness;
  }
  // Items 0 to 2 are stored one higher, as 1 to 3. Item 3 and unknown ones give 0.
  for (const auto& [item, line] : std::map<uint16_t, uint16_t>{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {9, 0}}) {
    m_param.avParam.fuwNTSCStartLine = item;
    EXPECT_EQ(line, Val(Convert().defEnc.videoParam.fuwNTSCStartLine)) << item;
  }
  for (const auto& [frameSize, nonDrop] : std::map<uint16_t, uint32_t>{{kNtsc, 1}, {kNtscDrop, 0}, {kPal, 0}}) {
    m_client.fuwOutFrameSize = frameSize;
    EXPECT_EQ(nonDrop, Val(Convert().defEnc.videoParam.isNonDropFrameMode)) << frameSize;
  }
}

// The smallest quantiser and the digital flag move together. A live encode on a DD board and every
// encode that is not live count as digital input with a minimum of 1; the other boards, live, get
// 5 and an analogue input.
TEST_F(ConversionTest, SmallestQuantiserAndDigitalInputByModelAndMode) {
  const struct {
    const char* name;
    ConversionContext context;
    int16_t minQ;
    uint32_t digital;
  } kCases[] = {
      {"live NN", {kLive, 0, 0}, 5, 0},  {"live CA", {kLive, 7, 0}, 5, 0},  {"live 540C", {kLive, 10, 0}, 5, 0},
      {"live DD", {kLive, 4, 0}, 1, 1},  {"live DD 790", {kLive, 9, 3}, 1, 1}, {"files on NN", {kFile, 0, 0}, 1, 1},
      {"plug-in", {kQvUiModePsPlugIn, 3, 0}, 1, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const SqvQVVideoParam v = Convert(c.context).defEnc.videoParam;
    EXPECT_EQ(c.minQ, Val(v.wMinQ));
    EXPECT_EQ(c.digital, Val(v.isDigitalVideoInput));
  }
}

TEST_F(ConversionTest, GopShapeAndRateControlFromThePreset) {
  EXPECT_EQ(0, Val(Convert().defEnc.videoParam.wNumOfN)) << "an empty profile";
  // The key name is built from the preset number and the video system, so preset 2 reads its N
  // from Prefer-P2-N-NTSC or Prefer-P2-N-PAL.
  Put("Video", "Prefer-P2-N-NTSC", "15");
  Put("Video", "Prefer-P2-M-NTSC", "3");
  Put("Video", "Prefer-P2-N-PAL", "12");
  Put("Video", "Prefer-P2-M-PAL", "2");
  Put("Video", "Prefer-P2-RATEC", "7");
  // Preset 1 gets a single key. It shows that the values of preset 2 are not mixed up with it, and
  // later that a missing key gives 0 and does not borrow the NTSC value.
  Put("Video", "Prefer-P1-N-NTSC", "9");
  m_param.avParam.fuwPreference = 2;
  SqvQVVideoParam v = Convert().defEnc.videoParam;
  EXPECT_EQ(15, Val(v.wNumOfN));
  EXPECT_EQ(3, Val(v.wNumOfM));
  EXPECT_EQ(1u, Val(v.isRateControl)) << "any non-zero value";
  m_client.fuwOutFrameSize = kPal;
  v = Convert().defEnc.videoParam;
  EXPECT_EQ(12, Val(v.wNumOfN));
  EXPECT_EQ(2, Val(v.wNumOfM));
  // The frame size is still PAL from the step before, so the one key that preset 1 has, for NTSC,
  // does not apply.
  m_param.avParam.fuwPreference = 1;
  v = Convert().defEnc.videoParam;
  EXPECT_EQ(0, Val(v.wNumOfN)) << "preset 1 has no PAL keys";
  EXPECT_EQ(0u, Val(v.isRateControl));
}

// ---- Step 10: picture geometry ------------------------------------------------------------------------------------

struct GeometryCase {
  // The size code has its own meaning in each mode: 2 is 704 pixels wide in a live encode but 352
  // wide and half as high from files. That is why the two tests have separate tables.
  uint16_t size;
  uint32_t isHHR;
  uint16_t hor, vir, frame;
  // Macroblocks are 16 pixels square: 720 / 16 = 45 across, and down 480 / 16 = 30 for NTSC or 576
  // / 16 = 36 for PAL.
  int16_t mbH, mbVNtsc, mbVPal, effectiveH;
  // The bytes of one field: width times the lines of a field times 2, so 720 x 240 x 2 = 345600
  // for full-size NTSC.
  uint32_t fieldNtsc, fieldPal;
};

// Compares one row with a converted record. Only the macroblock rows and the field size depend on
// the video system, so the row carries two columns for those and one for the rest. The EXPECT
// checks let a bad row report all its differences at once.
void ExpectGeometry(const GeometryCase& c, const SqvQVVideoParam& v, bool pal) {
  EXPECT_EQ(c.isHHR, Val(v.isHHR));
  EXPECT_EQ(c.hor, Val(v.fuwHorResolution));
  EXPECT_EQ(c.vir, Val(v.fuwVirResolution));
  EXPECT_EQ(c.frame, Val(v.fuwFrame));
  EXPECT_EQ(c.mbH, Val(v.wNumOfMBH));
  EXPECT_EQ(pal ? c.mbVPal : c.mbVNtsc, Val(v.wNumOfMBV));
  EXPECT_EQ(c.effectiveH, Val(v.wEffectiveAreaH));
  EXPECT_EQ(pal ? c.fieldPal : c.fieldNtsc, Val(v.udwInputVideoFieldSize));
}

TEST_F(ConversionTest, LivePictureGeometry) {
  // The 704-wide row alone has an effective-area offset: 8, half of the 16 pixels it lacks to 720.
  // Code 3 is unknown in live mode and must leave every size field at 0 rather than fall back to
  // full size.
  const GeometryCase kCases[] = {
      {0, 0, 0, 0, 0, 45, 30, 36, 0, 720 * 240 * 2, 720 * 288 * 2},
      {1, 1, 0, 0, 1, 22, 30, 36, 0, 352 * 240 * 2, 352 * 288 * 2},
      {2, 0, 0, 0, 0, 44, 30, 36, 8, 704 * 240 * 2, 704 * 288 * 2},
      {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (bool pal : {false, true}) {
    m_client.fuwOutFrameSize = pal ? kPal : kNtsc;
    for (const GeometryCase& c : kCases) {
      SCOPED_TRACE(testing::Message() << (pal ? "PAL " : "NTSC ") << c.size);
      m_client.fuwOutputVideoSize = c.size;
      // Model 1 serves as an ordinary live board; only the size and the video system vary here.
      const SqvQVVideoParam v = Convert({kLive, 1, 0}).defEnc.videoParam;
      ExpectGeometry(c, v, pal);
      EXPECT_EQ(1, Val(v.fuwEncMode));
      EXPECT_EQ(pal ? 1 : 0, Val(v.fuwType));
      EXPECT_EQ(pal ? 1 : 0, Val(v.fuwVideoFlag));
      // The frame delay follows the video system alone, so it is checked for the unknown size too.
      EXPECT_EQ(pal ? 10 : 12, Val(v.uwVPPFrameDelay));
    }
  }
}

TEST_F(ConversionTest, FilePictureGeometry) {
  // From files the 352-wide picture is described by fuwHorResolution 3 with isHHR at 0, where a
  // live encode sets isHHR and leaves the resolution at 0. Codes 2 and 5 halve the height as well:
  // 120 lines a field give 240 / 16 = 15 rows.
  const GeometryCase kCases[] = {
      {0, 0, 0, 0, 0, 45, 30, 36, 0, 720 * 240 * 2, 720 * 288 * 2},
      {1, 0, 3, 0, 1, 22, 30, 36, 0, 352 * 240 * 2, 352 * 288 * 2},
      {2, 0, 3, 1, 2, 22, 15, 18, 0, 352 * 120 * 2, 352 * 144 * 2},
      {3, 0, 1, 0, 0, 40, 30, 36, 0, 640 * 240 * 2, 640 * 288 * 2},
      {4, 0, 2, 0, 1, 20, 30, 36, 0, 320 * 240 * 2, 320 * 288 * 2},
      {5, 0, 2, 1, 2, 20, 15, 18, 0, 320 * 120 * 2, 320 * 144 * 2},
      {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (bool pal : {false, true}) {
    m_client.fuwOutFrameSize = pal ? kPal : kNtscDrop;
    for (const GeometryCase& c : kCases) {
      SCOPED_TRACE(testing::Message() << (pal ? "PAL " : "NTSC ") << c.size);
      m_client.fuwOutputVideoSize = c.size;
      // An elementary-stream plug-in stands for the modes that are not live; they share this table
      // with the encode from files.
      const SqvQVVideoParam v = Convert({kQvUiModeEsPlugIn, 1, 0}).defEnc.videoParam;
      ExpectGeometry(c, v, pal);
      EXPECT_EQ(0, Val(v.fuwEncMode));
      EXPECT_EQ(pal ? 10 : 12, Val(v.uwVPPFrameDelay));
    }
  }
}

// ---- Steps 11 to 13 -----------------------------------------------------------------------------------------------

TEST_F(ConversionTest, TransportStreamValues) {
  SqvUiTsParam& ts = m_param.IoParam.tsParam;
  ts.udwSystemBitRate = 15000000;
  // Each PID is different, so a value stored in the wrong field shows.
  ts.udwVideoPID = 0x100;
  ts.udwAudio1PID = 0x101;
  ts.udwAudio2PID = 0x102;
  ts.udwCCPID = 0x103;
  ts.udwPMTPID = 0x104;
  ts.udwD1PID = 0x105;
  ts.udwD2PID = 0x106;
  ts.udwD3PID = 0x107;
  ts.udwPESLength = 2048;
  ts.udwPATCycle = 45000;
  ts.isCopyright = 1;
  ts.isOriginalOrCopy = 1;
  // The top bit is set, so any step through a signed or narrower type would spoil the value.
  ts.udwPCRInit = 0x80000001;
  ts.udwAudioDTSInit = 3003;
  ts.isAudio1 = 1;
  ts.isAudio2 = 1;
  SqvQVVideoParam v = Convert().defEnc.videoParam;
  EXPECT_EQ(15000000u, Val(v.udwSystemBitRate));
  EXPECT_EQ(0x100u, Val(v.udwVideoPID));
  EXPECT_EQ(0x101u, Val(v.udwAudio1PID));
  EXPECT_EQ(0x102u, Val(v.udwAudio2PID));
  EXPECT_EQ(0x103u, Val(v.udwCCPID));
  EXPECT_EQ(0x104u, Val(v.udwPMTPID));
  EXPECT_EQ(0x105u, Val(v.udwD1PID));
  EXPECT_EQ(0x106u, Val(v.udwD2PID));
  EXPECT_EQ(0x107u, Val(v.udwD3PID));
  EXPECT_EQ(2048u, Val(v.udwPESLength));
  EXPECT_EQ(45000u, Val(v.udwPATCycle));
  EXPECT_EQ(1u, Val(v.isCopyright));
  EXPECT_EQ(1u, Val(v.isOriginalOrCopy));
  EXPECT_EQ(0x80000001u, Val(v.udwPCRInit));
  EXPECT_EQ(3003u, Val(v.udwAudioDTSInit));
  // The second audio PID is sent only when both audio flags are exactly 1, as in the conversion
  // above. With one stream missing, or a flag of 2, it must be 0, although udwAudio2PID still
  // holds 0x102.
  for (const auto& [one, two] : std::map<uint32_t, uint32_t>{{0, 1}, {1, 0}, {2, 1}}) {
    ts.isAudio1 = one;
    ts.isAudio2 = two;
    EXPECT_EQ(0u, Val(Convert().defEnc.videoParam.udwAudio2PID)) << one << "/" << two;
  }
}

// Preset 4, a live encode and size 1 must all hold; then entry points are made automatically and
// the adaptive filter is switched off. Each of the other rows breaks one condition and keeps what
// the dialog asked for.
TEST_F(ConversionTest, AdaptivePreferenceOnLiveHalfWidthPictures) {
  const struct {
    const char* name;
    uint16_t preference, size;
    uint32_t mode;
    uint32_t autoEntry, adaptive;
    uint16_t filter;
  } kCases[] = {
      {"adaptive, live, 352 wide", 4, 1, kLive, 1, 0, 0},
      {"adaptive, live, 720 wide", 4, 0, kLive, 0, 1, 0},
      {"adaptive, from files", 4, 1, kFile, 0, 1, 0},
      {"another preset", 3, 1, kLive, 0, 1, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_param.avParam.fuwPreference = c.preference;
    // Softness 4 turns the adaptive filter on in an earlier step, so the 0 in the first row can
    // only come from this step overriding it.
    m_param.avParam.fuwHorFilterMode = 4;
    // With scene-change detection off, isAutoEntryPoint would be 0, so the 1 in the first row must
    // also come from this step.
    m_param.avParam.isSceneChangeDetect = 0;
    m_client.fuwOutputVideoSize = c.size;
    const SqvQVVideoParam v = Convert({c.mode, 1, 0}).defEnc.videoParam;
    EXPECT_EQ(c.autoEntry, Val(v.isAutoEntryPoint));
    EXPECT_EQ(c.adaptive, Val(v.isAdaptiveFilter));
    EXPECT_EQ(c.filter, Val(v.fuwHorFilterMode));
  }
}

TEST_F(ConversionTest, FadeAndPullDownDetectionFromTheProfile) {
  SqvQVVideoParam v = Convert().defEnc.videoParam;
  EXPECT_EQ(1u, Val(v.isFadeOutDetect)) << "on unless the profile says otherwise";
  EXPECT_EQ(0u, Val(v.is32PulldownDetect));
  Put("Video", "FadeInOut", "0");
  Put("Video", "32PullDown", "1");
  v = Convert().defEnc.videoParam;
  EXPECT_EQ(0u, Val(v.isFadeOutDetect));
  EXPECT_EQ(1u, Val(v.is32PulldownDetect));
  // A 2 is neither of the usual values. For FadeInOut it differs from a missing key, which counts
  // as on.
  Put("Video", "FadeInOut", "2");
  Put("Video", "32PullDown", "2");
  v = Convert().defEnc.videoParam;
  EXPECT_EQ(0u, Val(v.isFadeOutDetect)) << "only 1 turns it on";
  EXPECT_EQ(0u, Val(v.is32PulldownDetect));
}

// ---- The record's bytes as an outside reader sees them ----------------------------------------------------------

TEST_F(ConversionTest, GoldenRecordReadByPythonStruct) {
  // A live NTSC program-stream encode on a CD board of generation 1 with MPEG audio.
  Put("Table-16", "Parameter00", "2");
  // The preset number in m_param stays 0, so the P0 keys are the ones read.
  Put("Video", "Prefer-P0-N-NTSC", "15");
  Put("Video", "Prefer-P0-M-NTSC", "3");
  Put("Video", "Prefer-P0-RATEC", "1");
  // Output type 4 is a program stream, and audio format 6 is MPEG audio with sample-rate code 6 -
  // 5 = 1.
  m_client = {4, 0, 0, kNtsc, 6, 0};
  SqvUiIoParam& io = m_param.IoParam;
  // Set-up code 1 with component 0, Beta, gives base 6 on a CD board; generation 1 adds 10, so
  // Table-16 is read.
  io.fuwInSetUp = 1;
  io.udwVOBID = 1;
  io.udwCELLID = 2;
  io.psParam = {};
  io.psParam.isUserParam = 1;
  io.psParam.udwSystemBitRate = 10080000;
  io.psParam.udwVideoID = 0xE0;
  io.psParam.udwAudioID = 0xC0;
  io.psParam.wPackSize = 2048;
  SqvUiAvParam& av = m_param.avParam;
  av.udwVideoBitRate = 8000000;
  av.udwVBVInit = 183500;
  av.udwVBVLast = 160563;
  av.isClosedGOP = 1;
  av.fuwMaConfigration = 2;
  // Rate index 7 must come out as code 10, 192 kbit/s.
  av.fuwMaBitRate = 7;
  // Asking for a CRC gives isNoCRC = 0, so that field is covered by the check for zeros at the
  // end.
  av.isMaCRC = 1;
  av.isMaOriginalBitStream = 1;
  // The AC-3 part is filled even though this encode uses MPEG audio, so its rate and dialogue
  // values belong in the expected list.
  av.fuwAc3BitRate = 10;
  av.fuwCh1DialogNormalization = 26;
  m_param.uwAudioInputGain = 2;

  const SqvAllParam out = Convert({kLive, 8, 1});
  // Python finds the fields by its own table of the layout, so a field that moved, or changed its
  // width or sign, shows here even where C++ code reading through the same struct would agree with
  // itself.
  auto fields = qv::settings::test::DecodeWithPython(out, m_root.dir());
  // An empty map means that the decoder failed; going on would report every path as missing.
  ASSERT_FALSE(fields.empty());

  std::map<std::string, std::string> expected = {
      {"system.szTmpDir", "c:\\temp"},
      {"system.wNumOfTransBufInit", "64"},
      {"system.wNumOfTransBufMax", "-1"},
      {"system.isPCIBS", "1"},
      {"system.fuwAudioOutputQuality", "1"},
      {"system.fuwAudioInputType", "1"},
      {"system.fuwVideoInputType", "3"},
      {"adjust.wAudioInputADGain", "2"},
      {"defEnc.vobParam.udwVOBID", "1"},
      {"defEnc.vobParam.udwCELLID", "2"},
      {"defEnc.vobParam.isSplitFile", "1"},
      {"defEnc.muxParam.isUserParam", "1"},
      {"defEnc.muxParam.udwSystemBitRate", "10080000"},
      {"defEnc.muxParam.udwVideoID", "224"},
      {"defEnc.muxParam.udwAudioID", "192"},
      {"defEnc.muxParam.isSystemRateControl", "1"},
      {"defEnc.muxParam.wPackSize", "2048"},
      {"defEnc.fuwOutTcMode", "5"},
      {"defEnc.isAudioOutput", "0"},
      {"defEnc.ac3Param.fuwBitRate", "10"},
      {"defEnc.ac3Param.fuwAudioCodingMode", "1"},
      {"defEnc.ac3Param.fuwRchanNum", "1"},
      {"defEnc.ac3Param.wDialogNormalization", "27"},
      {"defEnc.ac3Param.wDialogNormalization2", "27"},
      {"defEnc.mp2Param.fuwSampleRate", "1"},
      {"defEnc.mp2Param.fuwBitRate", "10"},
      {"defEnc.mp2Param.fuwCodingMode", "2"},
      {"defEnc.mp2Param.fuwRchanNum", "1"},
      {"defEnc.mp2Param.isOriginal", "1"},
      {"defEnc.mp2Param.fuwJointStereoMode", "0"},
      {"defEnc.videoParam.isFadeOutDetect", "1"},
      {"defEnc.videoParam.uwVPPFrameDelay", "12"},
      {"defEnc.videoParam.fuwEncMode", "1"},
      {"defEnc.videoParam.udwBitRate", "8000000"},
      {"defEnc.videoParam.isRateControl", "1"},
      {"defEnc.videoParam.isPictureIntOn", "1"},
      {"defEnc.videoParam.fuwAspectRatio", "2"},
      {"defEnc.videoParam.isIgnoreVBVBufErr", "1"},
      {"defEnc.videoParam.isClosedGOP", "1"},
      {"defEnc.videoParam.isQCodeNonLinear", "1"},
      {"defEnc.videoParam.isNonDropFrameMode", "1"},
      {"defEnc.videoParam.wNumOfMBH", "45"},
      {"defEnc.videoParam.wNumOfMBV", "30"},
      {"defEnc.videoParam.wNumOfN", "15"},
      {"defEnc.videoParam.wNumOfM", "3"},
      {"defEnc.videoParam.wSequenceHeaderInterval", "1"},
      {"defEnc.videoParam.wAQParam", "25"},
      {"defEnc.videoParam.wIntraDCPrec", "8"},
      {"defEnc.videoParam.udwVBVSize", "229376"},
      {"defEnc.videoParam.udwVBVInit", "183500"},
      {"defEnc.videoParam.udwVBVLast", "160563"},
      {"defEnc.videoParam.wQInit", "5"},
      {"defEnc.videoParam.wBitAllocParamPI", "10"},
      {"defEnc.videoParam.wBitAllocParamBI", "14"},
      {"defEnc.videoParam.fuwSWMode", "1"},
      {"defEnc.videoParam.wMinQ", "5"},
      {"defEnc.videoParam.udwInputVideoFieldSize", "345600"},
      {"defEnc.vinputParam.ubParam[0]", "2"},
      {"defEnc.videoParam.fuwNTSCStartLine", "1"},
  };
  // Only Parameter00 was written to the table, so the other 63 registers show the value for a
  // missing key.
  for (int i = 1; i < 64; ++i) expected["defEnc.vinputParam.ubParam[" + std::to_string(i) + "]"] = "16";
  // The intra matrix as it is stored, with its pairs already exchanged, written out in full so
  // that this test does not share the index arithmetic of the one above.
  const uint8_t kIntra[64] = {16, 8,  22, 19, 27, 26, 34, 29, 16, 16, 24, 22, 29, 27, 37, 34,
                              22, 19, 27, 26, 34, 29, 38, 34, 22, 22, 27, 26, 34, 29, 40, 37,
                              26, 22, 29, 27, 35, 32, 48, 40, 27, 26, 32, 29, 40, 35, 58, 48,
                              27, 26, 34, 29, 46, 38, 69, 56, 29, 27, 38, 35, 56, 46, 83, 69};
  for (int i = 0; i < 64; ++i) {
    expected["defEnc.videoParam.ubQMatrix4Intra[" + std::to_string(i) + "]"] = std::to_string(kIntra[i]);
    expected["defEnc.videoParam.ubMatrix4NonIntra[" + std::to_string(i) + "]"] = "16";
  }
  for (const auto& [path, value] : expected) {
    // The path is looked up with count first, because operator[] would insert an empty value for
    // an unknown path and hide that the name is wrong.
    ASSERT_TRUE(fields.count(path)) << path;
    EXPECT_EQ(value, fields[path]) << path;
  }
  // Every other field is 0: the record is cleared before it is filled.
  const std::string zeroBytes32(64, '0');
  // A single number prints as 0, while a 32-byte array such as the reserved bytes prints as 64 hex
  // digits. As the record was filled with 0xCD beforehand, a field that was neither cleared nor
  // set would print as something else.
  for (const auto& [path, value] : fields) {
    if (expected.count(path)) continue;
    EXPECT_TRUE(value == "0" || value == zeroBytes32) << path << "=" << value;
  }
}

// ---- The profile that comes with the installation -----------------------------------------------------------------

TEST_F(ConversionTest, TheInstalledProfileGivesEveryPresetAGopAndEveryTableItsRegisters) {
  bool installed = false;
  std::string error;
  // The return value tells whether a profile is in place, and installed whether this call put it
  // there.
  ASSERT_TRUE(qv::settings::InstallProfile(QV_SETTINGS_PROFILE, &installed, &error)) << error;
  EXPECT_TRUE(installed);

  const auto names = qv::settings::PreferenceNames();
  ASSERT_EQ(5u, names.size()) << "presets 0-4, 4 the adaptive one";
  for (uint16_t preset = 0; preset < names.size(); ++preset) {
    SCOPED_TRACE(names[preset]);
    EXPECT_NE("PREFER_ERROR", names[preset]);
    m_param.avParam.fuwPreference = preset;
    // Both systems are tried for each preset, because a preset may have keys for one of them only,
    // and a missing key would give 0.
    for (uint16_t frameSize : {kNtsc, kPal}) {
      m_client.fuwOutFrameSize = frameSize;
      const SqvQVVideoParam v = Convert().defEnc.videoParam;
      EXPECT_GE(Val(v.wNumOfM), 1);
      EXPECT_GE(Val(v.wNumOfN), Val(v.wNumOfM));
      // N counts the pictures of a GOP and M those of a sub-GOP, so N = 15 with M = 3 makes five
      // whole sub-GOPs, and a remainder would cut the last one short.
      EXPECT_EQ(0, v.wNumOfN % v.wNumOfM) << "whole sub-GOPs";
      // A DVD GOP holds at most 18 NTSC or 15 PAL pictures.
      EXPECT_LE(Val(v.wNumOfN), frameSize == kPal ? 15 : 18);
    }
  }
  EXPECT_EQ("Adaptive", names[4]);

  // The numbers that the table rule can give: 1 to 8 for each of the three sets, offset by 0, 10
  // and 20, and 10 for the 540C. 9, 19 and 20 are never chosen, so the profile need not have them.
  for (uint32_t table : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27,
                         28}) {
    SCOPED_TRACE(table);
    const std::string section = RegisterTableName(table);
    char value[8];
    // The default text comes back when the section or the key is missing, so anything else shows
    // that the key exists, whatever its value.
    qvUiGetIniPara(section.c_str(), "Parameter00", "none", sizeof(value), value);
    EXPECT_STRNE("none", value) << "the section is there";
  }
  m_client.fuwOutFrameSize = kPal;
  const SqvAllParam live = Convert({kLive, 6, 3});  // an SA board of generation 3, PAL: Table-23
  EXPECT_EQ(1, Val(live.defEnc.vinputParam.ubParam[1])) << "its video system register says PAL";
  EXPECT_EQ(3, Val(live.defEnc.vinputParam.ubParam[4])) << "and its generation";
  EXPECT_EQ(16, Val(live.defEnc.vinputParam.ubParam[40]));
  EXPECT_STREQ("c:\\temp", live.system.szTmpDir);

  // A profile already there is the user's: a second install keeps it.
  Put("Video", "Prefer-Item", "2");
  // Keeping an existing profile counts as success: the call returns true and only installed is
  // false.
  ASSERT_TRUE(qv::settings::InstallProfile(QV_SETTINGS_PROFILE, &installed, &error)) << error;
  EXPECT_FALSE(installed);
  // The number of names follows Prefer-Item, so 2 in place of the shipped 5 shows that the user's
  // change is still there.
  EXPECT_EQ(2u, qv::settings::PreferenceNames().size());
}

TEST_F(ConversionTest, InstallReportsASourceItCannotRead) {
  // It starts as true, so the check below passes only if the function itself sets it to false on
  // failure.
  bool installed = true;
  std::string error;
  EXPECT_FALSE(qv::settings::InstallProfile(m_root.dir() + "/missing.ini", &installed, &error));
  EXPECT_FALSE(installed);
  EXPECT_NE(std::string::npos, error.find("missing.ini")) << error;
}

// ---- The export ---------------------------------------------------------------------------------------------------

TEST_F(ConversionTest, ExportTakesTheModelAndGenerationOfTheLibraryState) {
  // The conversion gets the model and generation from what qvUiInitialize worked out of the board
  // type and options, so this call has to come first.
  SqvUiInit init{};
  init.dwActionMode = 0;
  init.dwBoardType = 1;
  init.dwBoardOption1 = 0;
  init.dwBoardOption2 = 0;
  init.dwBoardOption3 = 1;  // KR-790CA: model 7
  init.dwHardwareGeneration = 3;
  uint32_t hUI = 0;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
  // Base 5 for MII with set-up 7.5, plus 20 for generation 3, gives Table-25. A wrong model or
  // generation would read another section and give 16 or 0 instead of 77.
  Put("Table-25", "Parameter09", "77");  // a CA board's MII component input, set-up 7.5, generation 3
  m_param.IoParam.fuwInComponent = 1;
  m_param.IoParam.isInAudioBalance = 1;

  SqvAllParam out;
  std::memset(&out, 0xEE, sizeof(out));
  ASSERT_EQ(kQvUiOk, qvUiConvert(nullptr, hUI, &m_client, &m_param, &out));
  EXPECT_EQ(77, Val(out.defEnc.vinputParam.ubParam[9]));
  EXPECT_EQ(3, Val(out.system.fuwAudioInputType)) << "generation 3, balanced";
  EXPECT_EQ(3, Val(out.system.fuwVideoInputType));
  EXPECT_EQ(1, Val(out.defEnc.videoParam.fuwEncMode)) << "live";

  // The library is still set up for a live encode, yet the VOB plug-in mode passed here makes the
  // conversion skip the table. The old 77 in the output record must be cleared as well.
  ASSERT_EQ(kQvUiOk, qvUiConvert(nullptr, kQvUiModeVobPlugIn, &m_client, &m_param, &out));
  EXPECT_EQ(0, Val(out.defEnc.vinputParam.ubParam[9])) << "the mode code of the call decides";
  EXPECT_EQ(0, Val(out.defEnc.videoParam.fuwEncMode));

  // A fresh fill, so that any write by the three refused calls below can be told from the results
  // of the conversion before.
  std::memset(&out, 0xEE, sizeof(out));
  EXPECT_EQ(kQvUiBadArgument, qvUiConvert(nullptr, hUI, nullptr, &m_param, &out));
  EXPECT_EQ(kQvUiBadArgument, qvUiConvert(nullptr, hUI, &m_client, nullptr, &out));
  EXPECT_EQ(kQvUiBadArgument, qvUiConvert(nullptr, hUI, &m_client, &m_param, nullptr));
  // One byte well inside the record stands for the whole: clearing it before checking the
  // arguments would have turned this byte to 0.
  EXPECT_EQ(0xEE, reinterpret_cast<const uint8_t*>(&out)[500]) << "nothing written";
}

}  // namespace
