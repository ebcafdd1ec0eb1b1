/*
 * Checks how ControllerIni reads and writes the program's INI file: defaults, cut values, window
 * positions, test board values and file histories. Most tests write a file, call Load and compare
 * what the accessors return. The write tests then look at the result through a second
 * ControllerIni or the profile functions, so that they see the file and not the object's memory.
 */
#include "controller/ControllerIni.h"

#include <gtest/gtest.h>

#include <fstream>

#include "controller/ProgramFiles.h"
#include "platform/sys/Profile.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

class ControllerIniTest : public qv::test::RootedTest {
 protected:
  void Write(const std::string& text) {
    // The stream truncates any earlier file and closes when Write returns, so the whole text is on
    // disk before a test calls Load.
    std::ofstream out(ProgramFile(".ini"));
    out << text;
  }
  ControllerIni m_ini{ProgramFile(".ini")};
};

TEST_F(ControllerIniTest, WithoutFileEveryDefaultAndDolbyTimeCodeOn) {
  // Load returns false for a missing file, yet the settings hold usable defaults afterwards.
  EXPECT_FALSE(m_ini.Load());
  const SettingInformation& s = m_ini.Settings();
  EXPECT_EQ("x", s.vtrControlMode);
  EXPECT_EQ("C", s.displayPosition);
  EXPECT_EQ("*.vbs", s.mpegExtension);
  EXPECT_EQ("x", s.split);
  EXPECT_TRUE(IsNtsc(s.vsignal));
  EXPECT_EQ("x", s.log);
  EXPECT_EQ("o", s.ac3tc);
  EXPECT_EQ("x", s.infofile);
  EXPECT_EQ("*.m2t", s.mpegExtension2);
  EXPECT_EQ(-1, m_ini.MainPosition().x);
  EXPECT_EQ(-1, m_ini.MainPosition().y);
  EXPECT_EQ("x", m_ini.ReadTestMode());
  EXPECT_EQ("Bet", m_ini.ReadSetupLevel());
  EXPECT_EQ(4, m_ini.ReadAviStartLine());
  EXPECT_EQ((std::array<int32_t, 3>{3, 3, 3}), m_ini.ReadConversionQuality());
  // Nothing was written.
  EXPECT_FALSE(m_ini.Exists());
}

TEST_F(ControllerIniTest, AnExistingFileKeepsTheTableDefaultsForMissingKeys) {
  // The file has no AC3TC key, but its mere existence turns that default from "o" to "x".
  Write("[Display]\nMainLeft=10\n");
  EXPECT_TRUE(m_ini.Load());
  EXPECT_EQ("x", m_ini.Settings().ac3tc);
  EXPECT_EQ("NTS", m_ini.Settings().vsignal);
  EXPECT_EQ(10, m_ini.MainPosition().x);
  EXPECT_EQ(-1, m_ini.MainPosition().y);
}

TEST_F(ControllerIniTest, ValuesAreCutToTheirKeysWidths) {
  // Each value is longer than its key keeps: NTSC becomes NTS, *.abcdefghij becomes the eight
  // characters *.abcdef, and the 47 characters of the URL become 30. A one-character key keeps
  // only the first letter, so Split=off reads as "o", just as "on" would.
  Write("[SettingInformation]\nVtrControlMode=on\nVsignal=NTSC\nMpegExtension=*.abcdefghij\nSplit=off\n"
        "DisplayPositione=Screen\nURL=http://0123456789012345678901234567890123456789\nAC3TC=xo\n"
        "[VIDEO]\nVT=M2\n[TEST]\nINI=oops\n");
  EXPECT_TRUE(m_ini.Load());
  const SettingInformation& s = m_ini.Settings();
  EXPECT_EQ("o", s.vtrControlMode);
  EXPECT_TRUE(IsOn(s.vtrControlMode));
  EXPECT_EQ("NTS", s.vsignal);
  EXPECT_EQ("*.abcdef", s.mpegExtension);
  EXPECT_EQ("o", s.split);
  EXPECT_EQ("Scr", s.displayPosition);
  EXPECT_EQ(30u, s.url.size());
  EXPECT_EQ("x", s.ac3tc);
  EXPECT_EQ("M2", m_ini.ReadSetupLevel());
  EXPECT_EQ("o", m_ini.ReadTestMode());
}

TEST_F(ControllerIniTest, PositionsAndTestBoard) {
  Write("[Display]\nMainLeft=100\nMainTop=200\nInLeft=1\nInTop=2\nMPEGALeft=13\nMPEGATop=14\n"
        "[TEST]\nINI=t\nBORDID=42\nAUDIOD=1\nVIDEOD=0\nVIDEOM=1\nFUNCID=0x13\n");
  EXPECT_TRUE(m_ini.Load());
  EXPECT_EQ(100, m_ini.MainPosition().x);
  EXPECT_EQ(200, m_ini.MainPosition().y);
  EXPECT_EQ(1, m_ini.DialogPositions()[kPlaceIn].x);
  EXPECT_EQ(2, m_ini.DialogPositions()[kPlaceIn].y);
  EXPECT_EQ(13, m_ini.DialogPositions()[kPlaceMpegA].x);
  // The file names no place for this dialog, and -1 marks a position that is not stored.
  EXPECT_EQ(-1, m_ini.DialogPositions()[kPlaceAc3].x);
  EXPECT_EQ("t", m_ini.ReadTestMode());
  const ControllerIni::TestBoard b = m_ini.ReadTestBoard();
  EXPECT_EQ(42u, b.boardId);
  EXPECT_EQ(1u, b.audio);
  EXPECT_EQ(0u, b.video);
  EXPECT_EQ(1u, b.componentMode);
  EXPECT_EQ(0x13u, b.funcId);

  // Both accessors return references, so these assignments change the object alone until
  // WriteDisplay puts them in the file.
  m_ini.MainPosition() = Position{5, 6};
  m_ini.DialogPositions()[kPlaceSsc] = Position{7, 8};
  EXPECT_TRUE(m_ini.WriteDisplay());
  ControllerIni again(ProgramFile(".ini"));
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(5, again.MainPosition().x);
  EXPECT_EQ(6, again.MainPosition().y);
  EXPECT_EQ(7, again.DialogPositions()[kPlaceSsc].x);
  EXPECT_EQ(8, again.DialogPositions()[kPlaceSsc].y);
  // A position that was loaded and not changed survives the rewrite.
  EXPECT_EQ(1, again.DialogPositions()[kPlaceIn].x);
}

TEST_F(ControllerIniTest, HistoryCountsEveryItemAndKeepsTen) {
  std::vector<std::string> items;
  for (int i = 0; i < 12; ++i) items.push_back("/video/take" + std::to_string(i) + ".vbs");
  // Twelve items go in: the count is stored as 12, but only entries 00 to 09 are written. Reading
  // must therefore stop at ten and not trust the count.
  EXPECT_TRUE(m_ini.WriteHistory(kHistoryVideo, items));
  const std::string path = ProgramFile(".ini");
  EXPECT_EQ(12u, qv::sys::GetPrivateProfileIntA("History-File", "Video-Cnt", 0, path.c_str()));
  char value[64] = {};
  qv::sys::GetPrivateProfileStringA("History-File", "OutputVideo09", "", value, sizeof value, path.c_str());
  EXPECT_STREQ("/video/take9.vbs", value);
  // The default "none" comes back only if the key is absent, which shows that an eleventh entry
  // was not written.
  qv::sys::GetPrivateProfileStringA("History-File", "OutputVideo10", "none", value, sizeof value, path.c_str());
  EXPECT_STREQ("none", value);
  const std::vector<std::string> read = m_ini.ReadHistory(kHistoryVideo);
  ASSERT_EQ(10u, read.size());
  EXPECT_EQ(items[0], read[0]);
  EXPECT_EQ(items[9], read[9]);
  EXPECT_TRUE(m_ini.ReadHistory(kHistoryInput).empty());
}

TEST_F(ControllerIniTest, MissingHistoryEntriesReadAsDriveC) {
  Write("[History-File]\nTitle-Cnt=2\nTitle00=Show\n");
  // The count decides the length of the list, so the absent Title01 still takes a place and reads
  // as "C:".
  const std::vector<std::string> read = m_ini.ReadHistory(kHistoryTitle);
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ("Show", read[0]);
  EXPECT_EQ("C:", read[1]);
}

}  // namespace
}  // namespace qv::controller
