// The parameter INI file through the exports: what the writers write (read back by Python's configparser), the
// round trip, the readers' rules for missing files, keys and odd values, and the entry store.

#include "settings/ParamIniFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QvMpgUI.h"
#include "manager/EntryPointRegistry.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"
#include "settings/tests/AllParamOracle.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;

// Each test works on one parameter file under two names: m_path is what the exports are given, and
// m_native is where that file lies on the host, for reading and writing its text directly. SetUp()
// starts without a file and TearDown() gives back the entry point tokens.
class ParamIniFileTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    // A drive path, as the controller and the plug-ins name their parameter files.
    m_path = "c:\\qv-param.ini";
    // The direct file access has to reach the same file as the exports, so the host path is
    // derived from m_path and not written out a second time.
    m_native = qv::sys::ProfilePath(m_path.c_str());
    ASSERT_EQ(0, qvInitIniFile(m_path.c_str()));
  }
  // Gives back every token Register() collected, also when a test stopped early at a failed
  // assertion, so that no registration carries over to the next test.
  void TearDown() override {
    for (uint32_t token : m_tokens) qvUnregisterEntryPoints(token);
  }

  /// A record with a distinct value in every byte, a terminated temporary folder and `entries.size()` entry points
  /// registered from `entries`.
  SqvAllParam Populated(std::vector<SqvTimeCode>& entries) {
    SqvAllParam p;
    auto* bytes = reinterpret_cast<uint8_t*>(&p);
    // The values run 3, 10, 17 and so on modulo 256: byte 36 is 255 and byte 37 is 6. Neighbouring
    // bytes differ, so a field read from the wrong offset or with swapped bytes shows up; the
    // pattern repeats after 256 bytes.
    for (size_t i = 0; i < sizeof(p); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    // The file carries only the text up to its terminator. The rest of the field has to be zero
    // for the byte comparison of the round trip to hold.
    std::memset(p.system.szTmpDir, 0, sizeof(p.system.szTmpDir));
    std::strcpy(p.system.szTmpDir, "d:\\work\\tmp folder");
    // Replaces the pattern in the count and the token, which would otherwise claim entries that
    // were not registered. The two belong together: the count says how many entries the token
    // stands for.
    p.defEnc.wNumData = static_cast<int16_t>(entries.size());
    p.defEnc.ptcIns = Register(entries);
    return p;
  }

  // Remembers the token for TearDown(), so tests need not unregister anything themselves.
  uint32_t Register(std::vector<SqvTimeCode>& entries) {
    const uint32_t token = qvRegisterEntryPoints(entries.data(), entries.size());
    m_tokens.push_back(token);
    return token;
  }

  std::string Text() const { return qv::test::ReadFileText(m_native); }
  // A failed ASSERT here ends only this helper; the test is marked as failed but runs on.
  void WriteText(const std::string& text) const {
    ASSERT_TRUE(qv::test::WriteFileBytes(m_native, {text.begin(), text.end()}));
  }

  std::string m_path;
  std::string m_native;
  std::vector<uint32_t> m_tokens;
};

// The order is hour, minute, second, frame. The values cover time codes whose leading zeros vanish
// in the file, such as 00:00:01:00 written as 100, and the largest one at 30 frames, 23595929.
std::vector<SqvTimeCode> SomeEntries() { return {{0, 0, 1, 0}, {0, 10, 0, 5}, {1, 2, 3, 4}, {23, 59, 59, 29}}; }

// ---- Writing ------------------------------------------------------------------------------------------------------

TEST_F(ParamIniFileTest, PythonReadsEveryKeyTheWriterWrote) {
  // The file is checked by a second, independent INI parser, so a mistake shared by this library's
  // writer and reader cannot hide. An empty result from the check means agreement.
  std::vector<SqvTimeCode> entries = SomeEntries();
  SqvAllParam param = Populated(entries);
  ASSERT_EQ(0, qvSetParamToIni(m_path.c_str(), &param));
  EXPECT_EQ("", qv::settings::test::CheckIniWithPython(param, m_native, m_root.dir())) << Text();
  // The entry points follow their count, one time code as hhmmssff each.
  EXPECT_NE(std::string::npos,
            Text().find("[IFrameIns]\nwNumData=4\nptcIns[0]=100\nptcIns[1]=100005\nptcIns[2]=1020304\n"
                        "ptcIns[3]=23595929\n"))
      << Text();
}

// Each value sits where a wrong sign or width would show. The 16-bit 0xFFFF comes out as 65535
// from an unsigned field even in the signed form, because it is widened first, while the 32-bit
// 0x80000000 comes out as -2147483648.
TEST_F(ParamIniFileTest, ValueForms) {
  SqvAllParam param{};
  param.system.wNumOfTransBufInit = -1;                  // D, signed 16 bits
  param.system.uwBurstLenForRead = 0xFFFF;               // U, unsigned 16 bits
  param.defEnc.vinputParam.ubParam[3] = 0xABC;           // H
  param.defEnc.videoParam.ubQMatrix4Intra[0] = 0x10;     // H of a byte
  param.defEnc.videoParam.udwPCRInit = 0x80000000;       // D of an unsigned word: read back modulo 2^32
  param.defEnc.videoParam.udwBitRate = 4000000000;       // U
  param.defEnc.videoParam.wReserved1[11] = -7;           // D
  param.defEnc.mp2Param.fuwLchanNum = 0xFFFF;            // D of an unsigned 16-bit word
  ASSERT_EQ(0, qvSetParamToIni(m_path.c_str(), &param));
  const std::string text = Text();
  // The line feeds on both sides tie a match to a whole line, so a key cannot match as the tail of
  // a longer key, nor a value as the start of a longer number.
  for (const char* line : {"\nwNumOfTransBufInit=-1\n", "\nuwBurstLenForRead=65535\n", "\nubParam[3]=0x00000ABC\n",
                           "\nubQMatrix4Intra[0]=0x00000010\n", "\nudwPCRInit=-2147483648\n",
                           "\nudwBitRate=4000000000\n", "\nwReserved1[11]=-7\n", "\nfuwLchanNum=65535\n",
                           "\n[IFrameIns]\nwNumData=0\n"}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  }
  // Position 0 means that nothing, not even a blank line, comes before the first section, and an
  // empty text still gets its key.
  EXPECT_EQ(0u, text.find("[SqvSystemParam]\nszTmpDir=\nwNumOfTransBufInit=-1\n")) << text.substr(0, 80);
  EXPECT_EQ(std::string::npos, text.find("ptcIns")) << "no entries";
}

TEST_F(ParamIniFileTest, OutputFileAndStartMethodSections) {
  // The second writer adds its section behind the first one's, so one file holds both. In the file
  // the vob line comes before video and audio, although it is the last argument.
  ASSERT_EQ(0, qvSetOutputFileToIni(m_path.c_str(), 0x8021, "d:\\out\\clip.m2v", "d:\\out\\clip.ac3",
                                    "d:\\out\\clip.vob"));
  SqvREncMethod method{};
  method.fudwMethod = 2;
  method.fuwTcMode = 1;
  method.tcStart = {1, 2, 3, 4};
  method.wStartSample = -5;
  method.tcEnd = {10, 20, 30, 29};
  ASSERT_EQ(0, qvSetREncMethodToIni(m_path.c_str(), &method));
  EXPECT_EQ(
      "[Output File]\nfuwOutFormat=0x00008021\nvob=d:\\out\\clip.vob\nvideo=d:\\out\\clip.m2v\n"
      "audio=d:\\out\\clip.ac3\n"
      "[RT Encode Method]\nTCControl=2\nTCModeDrop=1\nStart.Hour=1\nStart.Minute=2\nStart.Second=3\n"
      "Start.Frame=4\nStart.Sample=-5\nStop.Hour=10\nStop.Minute=20\nStop.Second=30\nStop.Frame=29\n",
      Text());

  uint32_t format = 0;
  char video[260], audio[260], vob[260];
  ASSERT_EQ(0, qvGetOutputFileFromIni(m_path.c_str(), &format, video, audio, vob));
  EXPECT_EQ(0x8021u, format);
  EXPECT_STREQ("d:\\out\\clip.m2v", video);
  EXPECT_STREQ("d:\\out\\clip.ac3", audio);
  EXPECT_STREQ("d:\\out\\clip.vob", vob);
  // Each output pointer may be left out on its own; the remaining ones are still filled.
  char onlyVideo[260] = "";
  ASSERT_EQ(0, qvGetOutputFileFromIni(m_path.c_str(), nullptr, onlyVideo, nullptr, nullptr)) << "NULL is skipped";
  EXPECT_STREQ("d:\\out\\clip.m2v", onlyVideo);

  SqvREncMethod back{};
  ASSERT_EQ(0, qvGetREncMethodFromIni(m_path.c_str(), &back));
  // Both records started zeroed, so the whole structures can be compared, the negative start
  // sample included.
  EXPECT_EQ(0, std::memcmp(&method, &back, sizeof(method)));
}

// Writers append and do not replace, and the reader stops at the first copy of a section. A caller
// that wants new values to count must call qvInitIniFile() before writing; otherwise the old
// 6000000 stays in force.
TEST_F(ParamIniFileTest, WritingTwiceKeepsBothCopiesAndTheReaderTakesTheFirst) {
  SqvAllParam first{}, second{};
  first.defEnc.videoParam.udwBitRate = 6000000;
  second.defEnc.videoParam.udwBitRate = 9000000;
  ASSERT_EQ(0, qvSetParamToIni(m_path.c_str(), &first));
  ASSERT_EQ(0, qvSetParamToIni(m_path.c_str(), &second));
  const std::string text = Text();
  EXPECT_NE(std::string::npos, text.find("udwBitRate=6000000\n"));
  EXPECT_NE(std::string::npos, text.find("udwBitRate=9000000\n"));
  SqvAllParam back{};
  ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &back));
  EXPECT_EQ(6000000u, Val(back.defEnc.videoParam.udwBitRate));

  ASSERT_EQ(0, qvInitIniFile(m_path.c_str()));
  EXPECT_FALSE(std::filesystem::exists(m_native)) << "a new file starts";
  // Deleting a file that is not there counts as success, so callers can start with this call
  // unconditionally.
  EXPECT_EQ(0, qvInitIniFile(m_path.c_str())) << "nothing to delete";
}

TEST_F(ParamIniFileTest, AWriterThatCannotOpenTheFileWritesNothing) {
  // Opening a folder for writing fails whatever rights the test runs with, unlike a file that is
  // merely write-protected.
  std::filesystem::create_directories(m_native);  // a folder where the file should be
  SqvAllParam param{};
  SqvREncMethod method{};
  EXPECT_EQ(kQvUiErrOutputFileIniOpen, qvSetOutputFileToIni(m_path.c_str(), 1, "v", "a", "o"));
  EXPECT_EQ(kQvUiErrREncMethodIniOpen, qvSetREncMethodToIni(m_path.c_str(), &method));
  EXPECT_EQ(kQvUiErrParamIniOpen, qvSetParamToIni(m_path.c_str(), &param));
  // A missing parent folder is not created; it gives the same status as any other failed open.
  EXPECT_EQ(kQvUiErrParamIniOpen, qvSetParamToIni("c:\\no such folder\\p.ini", &param));
  EXPECT_TRUE(std::filesystem::is_empty(m_native));
}

// A path is written as it stands: a line break in it would start a line of its own in the file.
TEST_F(ParamIniFileTest, TextWithALineBreakIsRefusedAndNothingIsWritten) {
  SqvAllParam param{};
  // Written as it stands, this text would put a [videoParam] section ahead of the real one, and as
  // the reader takes the first copy, its bit rate of 1 would win.
  std::strcpy(param.system.szTmpDir, "c:\\temp\n[videoParam]\nudwBitRate=1");
  EXPECT_EQ(kQvUiErrIniLineBreak, qvSetParamToIni(m_path.c_str(), &param));
  // A lone carriage return is refused as well as a line feed.
  std::strcpy(param.system.szTmpDir, "c:\\temp\rx");
  EXPECT_EQ(kQvUiErrIniLineBreak, qvSetParamToIni(m_path.c_str(), &param));
  // The three calls move the break through the arguments and positions: a line feed inside the
  // video path, a carriage return at the end of the audio path, a line feed at the start of the
  // vob path.
  EXPECT_EQ(kQvUiErrIniLineBreak, qvSetOutputFileToIni(m_path.c_str(), 1, "v\nvob=x", "a", "o"));
  EXPECT_EQ(kQvUiErrIniLineBreak, qvSetOutputFileToIni(m_path.c_str(), 1, "v", "a\r", "o"));
  EXPECT_EQ(kQvUiErrIniLineBreak, qvSetOutputFileToIni(m_path.c_str(), 1, "v", "a", "\n[SqvSystemParam]"));
  EXPECT_FALSE(std::filesystem::exists(m_native));

}

// A path longer than the readers' 260-byte buffers would read back cut, naming another file with status 0: each
// writer refuses it with its own status and writes nothing; 259 characters round-trip.
TEST_F(ParamIniFileTest, PathsLongerThan259CharactersAreRefused) {
  // The limit follows from the buffers: 259 characters and the terminator fill 260 bytes exactly.
  const std::string longest(259, 'p'), tooLong(260, 'p'), muchTooLong(4000, 'p');
  struct Case {
    const char* name;
    const char* video;
    const char* audio;
    const char* vob;
  };
  // Each case has one path that is too long beside two good ones, so the refusal can only come
  // from that argument.
  const Case refused[] = {{"video 260", tooLong.c_str(), "a", "o"},
                          {"audio 260", "v", tooLong.c_str(), "o"},
                          {"vob 4000", "v", "a", muchTooLong.c_str()}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kQvUiErrOutputFileIniOpen, qvSetOutputFileToIni(m_path.c_str(), 1, c.video, c.audio, c.vob));
  }
  // szTmpDir filling its whole field has no terminator: 260 characters.
  SqvAllParam param{};
  std::memset(param.system.szTmpDir, 'x', sizeof(param.system.szTmpDir));
  // A writer that searched for a line break beyond the field would find one here and return
  // kQvUiErrIniLineBreak. Expecting kQvUiErrParamIniOpen shows that the search stays within the
  // 260 bytes.
  param.system.wNumOfTransBufInit = 0x0A0A;  // line feeds right after the text's last byte
  EXPECT_EQ(kQvUiErrParamIniOpen, qvSetParamToIni(m_path.c_str(), &param));
  EXPECT_FALSE(std::filesystem::exists(m_native));

  ASSERT_EQ(0, qvSetOutputFileToIni(m_path.c_str(), 1, longest.c_str(), longest.c_str(), longest.c_str()));
  // A terminator in the last byte turns the same field into the longest text that is accepted, 259
  // characters.
  param.system.szTmpDir[259] = '\0';
  ASSERT_EQ(0, qvSetParamToIni(m_path.c_str(), &param));
  char video[260] = {}, audio[260] = {}, vob[260] = {};
  ASSERT_EQ(0, qvGetOutputFileFromIni(m_path.c_str(), nullptr, video, audio, vob));
  EXPECT_EQ(longest, video);
  EXPECT_EQ(longest, audio);
  EXPECT_EQ(longest, vob);
  SqvAllParam read{};
  ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &read));
  EXPECT_EQ(std::string(259, 'x'), read.system.szTmpDir);
  // 2570 is 0x0A0A, the line feeds set above: as a number the value is harmless and comes back
  // unchanged.
  EXPECT_EQ(2570, Val(read.system.wNumOfTransBufInit));
}

// A full disk: every writer leaves the file as the last complete write left it, never a section cut in the
// middle of a key that the reader would then take for a good file with missing keys.
TEST_F(ParamIniFileTest, AWriteCutShortByAFullDiskLeavesTheFileAsItWas) {
  std::vector<SqvTimeCode> entries = SomeEntries();
  SqvAllParam param = Populated(entries);
  SqvREncMethod method{};
  ASSERT_EQ(0, qvSetOutputFileToIni(m_path.c_str(), 1, "v.m2v", "a.ac3", "o.vob"));
  // An earlier complete write gives the file content that a failing write could damage.
  const std::string before = Text();

  struct Case {
    const char* name;
    std::function<int32_t()> write;
    int32_t status;
  };
  const Case cases[] = {
      {"output files", [&] { return qvSetOutputFileToIni(m_path.c_str(), 1, "v", "a", "o"); },
       kQvUiErrOutputFileIniOpen},
      {"start method", [&] { return qvSetREncMethodToIni(m_path.c_str(), &method); },
       kQvUiErrREncMethodIniOpen},
      {"all parameters", [&] { return qvSetParamToIni(m_path.c_str(), &param); },
       kQvUiErrParamIniOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The status is carried out of the block so that the size limit has ended before the checks
    // read the file and report.
    int32_t status = 0;
    {
      // The disk takes a few bytes more than the file holds, not the whole new file.
      const qv::test::FileSizeLimit full(before.size() + 10);
      // Ten spare bytes let a write begin and then fail part of the way, which is a different case
      // from a file that cannot be opened. The old text must survive even so.
      status = c.write();
    }
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(before, Text());
  }
  SqvAllParam read{};
  // Once there is room, the same call succeeds, so the failed attempts left nothing behind that
  // blocks later writes.
  ASSERT_EQ(0, qvSetParamToIni(m_path.c_str(), &param)) << "room again";
  ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &read));
  EXPECT_EQ(Val(param.defEnc.videoParam.udwBitRate), Val(read.defEnc.videoParam.udwBitRate));
}

// A null file name or record is an error. Null texts given to the output file writer count as
// empty, and null outputs given to its reader are skipped, but the reader still needs a file name
// even if nothing is asked for.
TEST_F(ParamIniFileTest, NullArgumentsAreRefused) {
  SqvAllParam param{};
  EXPECT_EQ(kQvUiErrIniBadArgument, qvInitIniFile(nullptr));
  EXPECT_EQ(kQvUiErrIniBadArgument, qvSetOutputFileToIni(nullptr, 1, "v", "a", "o"));
  EXPECT_EQ(kQvUiErrIniBadArgument, qvSetREncMethodToIni(m_path.c_str(), nullptr));
  EXPECT_EQ(kQvUiErrIniBadArgument, qvSetParamToIni(m_path.c_str(), nullptr));
  EXPECT_EQ(kQvUiErrIniBadArgument, qvGetREncMethodFromIni(m_path.c_str(), nullptr));
  EXPECT_EQ(kQvUiErrIniBadArgument, qvGetParamFromIni(nullptr, &param));
  EXPECT_EQ(kQvUiErrIniBadArgument, qvGetOutputFileFromIni(nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, qvSetOutputFileToIni(m_path.c_str(), 1, nullptr, nullptr, nullptr)) << "empty texts";
  // The buffer starts with a text, so finding it empty proves that the reader wrote to it.
  char video[260] = "x";
  ASSERT_EQ(0, qvGetOutputFileFromIni(m_path.c_str(), nullptr, video, nullptr, nullptr));
  EXPECT_STREQ("", video);
}

// ---- Reading ------------------------------------------------------------------------------------------------------

TEST_F(ParamIniFileTest, RoundTripGivesTheSameRecordReservedArraysAndEntriesIncluded) {
  std::vector<SqvTimeCode> entries = SomeEntries();
  const SqvAllParam written = Populated(entries);
  // The writer gets a copy, which keeps `written` as an untouched reference for the comparison.
  SqvAllParam copy = written;
  ASSERT_EQ(0, qvSetParamToIni(m_path.c_str(), &copy));

  // Starting from zeros makes a field the reader misses differ from the pattern.
  SqvAllParam read{};
  // The file does not hold these 32 bytes: the reader leaves the caller's.
  std::memcpy(read.defEnc.muxParam.ubReserved, written.defEnc.muxParam.ubReserved, 32);
  ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &read));

  const auto* w = reinterpret_cast<const uint8_t*>(&written);
  const auto* r = reinterpret_cast<const uint8_t*>(&read);
  // The comparison stops before the entry token, because the reader puts a token of its own there
  // in place of the one that was written. It ends at the first wrong byte, whose offset leads to
  // the field.
  for (size_t i = 0; i < offsetof(SqvAllParam, defEnc.ptcIns); ++i) ASSERT_EQ(w[i], r[i]) << "byte " << i;
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(Val(written.defEnc.videoParam.wReserved1[i]), Val(read.defEnc.videoParam.wReserved1[i])) << i;
  }
  EXPECT_EQ(Val(written.defEnc.videoParam.wReserved2[1]), Val(read.defEnc.videoParam.wReserved2[1]));
  EXPECT_NE(0, Val(read.defEnc.videoParam.wReserved2[1])) << "the pattern put a value there";

  ASSERT_NE(0u, Val(read.defEnc.ptcIns));
  // Turns the token and the count in the record back into the entries themselves.
  const auto back = qvEntryPointsOf(read.defEnc);
  ASSERT_EQ(entries.size(), back.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(0, std::memcmp(&entries[i], &back[i], sizeof(SqvTimeCode))) << i;
  }
  // The entries lie in the library's own storage and not in the vector registered for writing.
  EXPECT_EQ(qv::settings::IniEntryStore().data(), back.data()) << "the library's store";
  EXPECT_EQ(23, Val(back[3].bHour));
  EXPECT_EQ(29, Val(back[3].bFrame));
}

TEST_F(ParamIniFileTest, AMissingOrUnreadableFileIsReportedAndNothingIsWritten) {
  // The missing file has to come first, since the folder made in the second round stays in place.
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "missing");
    if (folder) std::filesystem::create_directories(m_native);
    SqvAllParam param;
    // The fill value tells a field that was left alone from one that was set to 0 or to a default.
    std::memset(&param, 0xAB, sizeof(param));
    EXPECT_EQ(kQvUiErrParamIniRead, qvGetParamFromIni(m_path.c_str(), &param));
    EXPECT_EQ(0xAB, reinterpret_cast<const uint8_t*>(&param)[700]);
    SqvREncMethod method;
    std::memset(&method, 0xAB, sizeof(method));
    EXPECT_EQ(kQvUiErrREncMethodIniRead, qvGetREncMethodFromIni(m_path.c_str(), &method));
    EXPECT_EQ(0xABABABABu, Val(method.fudwMethod));
    // The start values have the same purpose: a failed read must leave the caller's outputs as
    // they were.
    uint32_t format = 7;
    char video[260] = "kept";
    EXPECT_EQ(kQvUiErrOutputFileIniRead, qvGetOutputFileFromIni(m_path.c_str(), &format, video, nullptr, nullptr));
    EXPECT_EQ(7u, format);
    EXPECT_STREQ("kept", video);
  }
}

TEST_F(ParamIniFileTest, MissingKeysGiveTheirDefaults) {
  WriteText("[SqvSystemParam]\nszTmpDir=\nqvTmpDir=d:\\work\n[videoParam]\nudwBitRate=5000000\n");
  SqvAllParam param;
  // With this fill a default of 0 has to be written actively; a key that was merely skipped would
  // leave 0xAB behind.
  std::memset(&param, 0xAB, sizeof(param));
  ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &param));
  EXPECT_STREQ("d:\\work", param.system.szTmpDir) << "an empty szTmpDir takes qvTmpDir";
  EXPECT_EQ(5000000u, Val(param.defEnc.videoParam.udwBitRate));
  EXPECT_EQ(1u, Val(param.defEnc.vobParam.isSplitFile)) << "split unless the file says otherwise";
  EXPECT_EQ(0, Val(param.defEnc.wNumData));
  EXPECT_EQ(0xABABABABu, Val(param.defEnc.ptcIns)) << "no entries read: left as it was";
  EXPECT_EQ(0xAB, Val(param.defEnc.muxParam.ubReserved[5])) << "not in the file: left as it was";
  // Every other field is 0.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&param);
  const auto within = [](size_t i, size_t offset, size_t size) { return i >= offset && i < offset + size; };
  // Starts behind szTmpDir, whose bytes after the terminator are not part of the check, and ends
  // before the token. The three ranges skipped inside the loop are the ones with a value other
  // than 0, each checked by name above.
  for (size_t i = sizeof(param.system.szTmpDir); i < offsetof(SqvAllParam, defEnc.ptcIns); ++i) {
    if (within(i, offsetof(SqvAllParam, defEnc.vobParam.isSplitFile), 4) ||
        within(i, offsetof(SqvAllParam, defEnc.muxParam.ubReserved), 32) ||
        within(i, offsetof(SqvAllParam, defEnc.videoParam.udwBitRate), 4)) {
      continue;
    }
    ASSERT_EQ(0, bytes[i]) << "byte " << i;
  }

  // Reads into the record the first read filled, so the new folder must also replace an old one.
  WriteText("[SqvSystemParam]\nszTmpDir=e:\\tmp\nqvTmpDir=d:\\work\n");
  ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &param));
  EXPECT_STREQ("e:\\tmp", param.system.szTmpDir) << "its own value wins";
}

TEST_F(ParamIniFileTest, ValuesAreReadAsDecimalOrHexAndKeptInTheFieldsWidth) {
  const struct {
    const char* name;
    const char* value;
    // The lambdas capture nothing and so convert to plain function pointers; each picks the field
    // its case checks.
    uint32_t (*field)(const SqvAllParam&);
    uint32_t expected;
  } kCases[] = {
      {"decimal", "5000000", [](const SqvAllParam& p) { return Val(p.defEnc.videoParam.udwBitRate); }, 5000000},
      {"hexadecimal", "0x1F", [](const SqvAllParam& p) { return Val(p.defEnc.videoParam.udwBitRate); }, 31},
      {"-1 in an unsigned word", "-1", [](const SqvAllParam& p) { return Val(p.defEnc.videoParam.udwBitRate); },
       0xFFFFFFFF},
      {"no digits", "fast", [](const SqvAllParam& p) { return Val(p.defEnc.videoParam.udwBitRate); }, 0},
      {"digits then text", "12abc", [](const SqvAllParam& p) { return Val(p.defEnc.videoParam.udwBitRate); }, 12},
      {"empty", "", [](const SqvAllParam& p) { return Val(p.defEnc.videoParam.udwBitRate); }, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteText(std::string("[videoParam]\nudwBitRate=") + c.value + "\n");
    SqvAllParam param{};
    ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &param));
    EXPECT_EQ(c.expected, c.field(param));
  }
  // Each value is one its field cannot hold, apart from -2, which fits. Only the low bits stay:
  // 70000 is 0x11170 and becomes 0x1170, or 4464, and an hour of 257 becomes 1.
  WriteText(
      "[videoParam]\nwNumOfN=70000\nwNumOfM=-2\nubQMatrix4Intra[0]=0x1FF\nfuwHorFilterMode=0x12345\n"
      "[tcOutTcInit]\nbHour=257\n");
  SqvAllParam param{};
  ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &param));
  EXPECT_EQ(static_cast<int16_t>(70000 & 0xFFFF), Val(param.defEnc.videoParam.wNumOfN)) << "cut to 16 bits";
  EXPECT_EQ(-2, Val(param.defEnc.videoParam.wNumOfM));
  EXPECT_EQ(0xFF, Val(param.defEnc.videoParam.ubQMatrix4Intra[0])) << "cut to a byte";
  EXPECT_EQ(0x2345, Val(param.defEnc.videoParam.fuwHorFilterMode));
  EXPECT_EQ(1, Val(param.defEnc.tcOutTcInit.bHour));
}

// ---- The entry store ----------------------------------------------------------------------------------------------

// A count of 0 or below stays 0 or below in the 16-bit field however far below it lies: -65535 must not wrap to 1
// nor -32769 to 32767, which would claim entries that were never read.
TEST_F(ParamIniFileTest, EntryCountsOfZeroOrBelowReadNoEntry) {
  struct Case {
    const char* count;
    int expected;
  };
  // The count is read as a signed 32-bit number and limited to -32768 before it is narrowed. So
  // 4294967295 is -1 and fits, while 0x80000000 is far below the limit and ends at -32768.
  const Case cases[] = {{"0", 0},           {"-3", -3},           {"-32768", -32768}, {"-32769", -32768},
                        {"-65535", -32768}, {"-65536", -32768},   {"4294967295", -1}, {"0x80000000", -32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // An entry key is present in every case, so a count wrongly taken as positive would find
    // something to read.
    WriteText(std::string("[IFrameIns]\nwNumData=") + c.count + "\nptcIns[0]=1000000\n");
    SqvAllParam param{};
    // A made-up token that the reader must not replace when it reads no entries.
    param.defEnc.ptcIns = 0x1234;
    ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &param));
    EXPECT_EQ(c.expected, Val(param.defEnc.wNumData));
    EXPECT_EQ(0x1234u, Val(param.defEnc.ptcIns)) << "left as it was";
  }
}

TEST_F(ParamIniFileTest, TheStoreHoldsAsManyEntriesAsTheBoardTakesAndCutsALargerCountWithAWarning) {
  std::string text = "[IFrameIns]\nwNumData=300\n";
  for (int i = 0; i < 300; ++i) {
    // Entry i stands for i seconds and one frame: 255 gives 4 * 10000 + 15 * 100 + 1 = 41501,
    // which is 00:04:15:01. Every entry differs, so a shifted one would be noticed.
    text += "ptcIns[" + std::to_string(i) + "]=" + std::to_string(i / 60 * 10000 + i % 60 * 100 + 1) + "\n";
  }
  WriteText(text);
  std::string debug;
  // The sink refers to the local string, so it is removed before the first assertion that could
  // leave the test.
  qv::sys::SetDebugOutputSink([&](std::string_view line) { debug += line; });
  SqvAllParam param{};
  const int32_t status = qvGetParamFromIni(m_path.c_str(), &param);
  qv::sys::SetDebugOutputSink(nullptr);
  ASSERT_EQ(0, status);
  EXPECT_EQ(256, Val(param.defEnc.wNumData));
  const auto entries = qvEntryPointsOf(param.defEnc);
  ASSERT_EQ(256u, entries.size());
  EXPECT_EQ(4, Val(entries[255].bMinute)) << "entry 255 is 00:04:15:01";
  EXPECT_EQ(15, Val(entries[255].bSecond));
  EXPECT_EQ(1, Val(entries[255].bFrame));
  EXPECT_NE(std::string::npos, debug.find("! Warning : Adjust entry point number 300 -> 256")) << debug;

  // The store is the library's: the next read overwrites it.
  WriteText("[IFrameIns]\nwNumData=1\nptcIns[0]=23595929\n");
  SqvAllParam next{};
  ASSERT_EQ(0, qvGetParamFromIni(m_path.c_str(), &next));
  // Both reads hand out the same token. The first record still claims 256 entries, but they now
  // show what the second read stored, so a caller who needs the entries longer has to copy them
  // before reading again.
  EXPECT_EQ(Val(next.defEnc.ptcIns), Val(param.defEnc.ptcIns));
  EXPECT_EQ(23, Val(qvEntryPointsOf(param.defEnc)[0].bHour)) << "the first read's entries are gone";
  EXPECT_EQ(1, Val(next.defEnc.wNumData));
}

}  // namespace
