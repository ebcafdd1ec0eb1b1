// The settings profile: where it lives, qvUiGetIniPara's copy into the caller's buffer, and the sections and keys
// the library reads and writes, with their defaults on an empty profile.

#include "settings/SettingsProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QvMpgUI.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace {

namespace settings = qv::settings;

class SettingsProfileTest : public qv::test::RootedTest {
 protected:
  // Writes through the platform layer and not through qvUiPutIniPara, so the tests of reading do
  // not depend on the library's own writing. It has to return void, because ASSERT_TRUE leaves the
  // function with a plain return.
  static void Put(const char* section, const char* key, const std::string& value) {
    ASSERT_TRUE(qv::sys::WritePrivateProfileStringA(section, key, value.c_str(), settings::kProfileName));
  }
};

// Pins the bytes on disk, with CR LF line ends. The third argument of the put leaves no trace in
// the file, and a get for a key that is not there gives the caller's default.
TEST_F(SettingsProfileTest, IsTheLibrarysIniFileInTheWindowsDirectory) {
  EXPECT_EQ(1, qvUiPutIniPara("SettingInformation", "BatFolder", "ignored", "d:\\batch"));
  const std::string text = qv::test::ReadFileText(qv::sys::WindowsDir() + "/QvMpgUI.INI");
  EXPECT_EQ("[SettingInformation]\r\nBatFolder=d:\\batch\r\n", text);
  char value[260];
  qvUiGetIniPara("SettingInformation", "BatFolder", "C:\\", sizeof(value), value);
  EXPECT_STREQ("d:\\batch", value);
  qvUiGetIniPara("SettingInformation", "Missing", "C:\\", sizeof(value), value);
  EXPECT_STREQ("C:\\", value);
}

// Creating the child folder x turns the profile's own path into a directory, so the file cannot be
// opened for writing and the put must report 0.
TEST_F(SettingsProfileTest, APutThatCannotBeWrittenGivesZero) {
  // A folder where the profile should be.
  std::filesystem::create_directories(qv::sys::WindowsDir() + "/QvMpgUI.INI/x");
  EXPECT_EQ(0, qvUiPutIniPara("Video", "Prefer-Item", nullptr, "1"));
}

struct CopyCase {
  const char* name;
  std::string value;
  uint32_t len;
  std::string text;  // what the caller's buffer holds
};

// The rule under test: min(len, 260) bytes are copied, the terminator included, so the text has at
// most that many characters less one. With len 8, "Preset with a long name" becomes the 7
// characters "Preset " and a zero; 300 characters come back as 259 even when len is 400.
TEST_F(SettingsProfileTest, GetIniParaStaysWithinTheCallersLengthAndTerminates) {
  const std::string longValue(300, 'v');
  const CopyCase kCases[] = {
      {"fits", "Preset A", 32, "Preset A"},
      {"exactly len - 1", "1234567", 8, "1234567"},
      {"cut to len - 1", "Preset with a long name", 8, "Preset "},
      {"len 1", "abc", 1, ""},
      {"at most 259 characters are read", longValue, 260, std::string(259, 'v')},
      {"len above 260 copies 260", longValue, 400, std::string(259, 'v')},
  };
  for (const CopyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Put("Video", "Prefer-P0", c.value);
    // The buffer is larger than the greatest len, 400, and filled with 'x', so a write past the
    // copied length shows up as a changed byte while still inside the buffer.
    std::vector<char> buffer(512, 'x');
    qvUiGetIniPara("Video", "Prefer-P0", "PREFER_ERROR", c.len, buffer.data());
    EXPECT_EQ(c.text, std::string(buffer.data()));
    // Zero after the text up to the copied length, and nothing written beyond it.
    const size_t copied = std::min<size_t>(c.len, 260);
    for (size_t i = c.text.size(); i < copied; ++i) ASSERT_EQ('\0', buffer[i]) << i;
    for (size_t i = copied; i < buffer.size(); ++i) ASSERT_EQ('x', buffer[i]) << i;
  }
  // A length of 0 has no room even for the terminator, so the buffer must keep its old text.
  char untouched[4] = "abc";
  qvUiGetIniPara("Video", "Prefer-P0", "", 0, untouched);
  EXPECT_STREQ("abc", untouched);
  qvUiGetIniPara("Video", "Prefer-P0", "", 16, nullptr);  // nowhere to write: nothing happens
}

// Fade detection is the one flag here that is on when its key is missing; pull-down detection is
// off. Purpose 2 is left out of the loop because it has no history of its own.
TEST_F(SettingsProfileTest, AnEmptyProfileGivesTheDefaults) {
  EXPECT_TRUE(settings::PreferenceNames().empty());
  EXPECT_EQ(0, settings::PreferenceN(1, false));
  EXPECT_EQ(0, settings::PreferenceM(1, true));
  EXPECT_FALSE(settings::PreferenceRateControl(1));
  EXPECT_TRUE(settings::FadeInOutDetect());
  EXPECT_FALSE(settings::PullDownDetect());
  EXPECT_EQ(0, settings::MpegAudioInputGain());
  EXPECT_EQ(0, settings::MpegAudioDRangeContMode());
  EXPECT_EQ(0, settings::MpegAudioVBRMode());
  EXPECT_EQ("c:\\temp", settings::TempFolder());
  EXPECT_EQ(16u, settings::TableParameter(1, 0));
  EXPECT_EQ(16u, settings::TableParameter(28, 63));
  for (uint16_t purpose : {0, 1, 3, 4}) EXPECT_TRUE(settings::TimeCodeHistory(purpose).empty()) << purpose;
}

TEST_F(SettingsProfileTest, PresetsOfThePreferenceCombo) {
  Put("Video", "Prefer-Item", "3");
  Put("Video", "Prefer-P0", "Standard");
  Put("Video", "Prefer-P2", "Sports");
  // Prefer-P1 was not written, and its place is filled with PREFER_ERROR instead of being dropped.
  // Names must keep their positions, since the number of a preset also picks its N, M and rate
  // control keys.
  EXPECT_EQ((std::vector<std::string>{"Standard", "PREFER_ERROR", "Sports"}), settings::PreferenceNames());

  Put("Video", "Prefer-P2-N-NTSC", "15");
  Put("Video", "Prefer-P2-M-NTSC", "3");
  Put("Video", "Prefer-P2-N-PAL", "12");
  Put("Video", "Prefer-P2-M-PAL", "2");
  Put("Video", "Prefer-P2-RATEC", "1");
  // The second argument chooses between the NTSC keys (false) and the PAL keys (true) of the same
  // preset.
  EXPECT_EQ(15, settings::PreferenceN(2, false));
  EXPECT_EQ(3, settings::PreferenceM(2, false));
  EXPECT_EQ(12, settings::PreferenceN(2, true));
  EXPECT_EQ(2, settings::PreferenceM(2, true));
  EXPECT_TRUE(settings::PreferenceRateControl(2));
  EXPECT_FALSE(settings::PreferenceRateControl(0));
}

// A count the combo cannot hold is cut to what fuwPreference can select, from one reading of the profile (a
// re-read per preset took minutes for two billion); counts of 0 or below list nothing.
TEST_F(SettingsProfileTest, ThePresetCountIsBoundByWhatTheSelectionCanName) {
  // Numbers start at 0, so with 65536 presets the last one is 65535. "Last" must close the list
  // and "Beyond", one further, must never appear.
  Put("Video", "Prefer-P65535", "Last");
  Put("Video", "Prefer-P65536", "Beyond");
  struct Case {
    const char* count;
    size_t names;
  };
  // A count of 65537 is cut by one to 65536. 0xFFFFFFFF gives an empty list just like -1, so it is
  // not taken for a huge positive count.
  const Case cases[] = {{"2000000000", settings::kMaxPreferences}, {"65537", 65536}, {"0", 0}, {"-1", 0},
                        {"0xFFFFFFFF", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Put("Video", "Prefer-Item", c.count);
    const std::vector<std::string> names = settings::PreferenceNames();
    ASSERT_EQ(c.names, names.size());
    if (!names.empty()) {
      EXPECT_EQ("Last", names.back());
    }
  }
}

// A line break in any text of qvUiPutIniPara would add sections and keys of the caller's choosing to the profile:
// the put is refused and the profile stays as it was.
TEST_F(SettingsProfileTest, APutWithALineBreakIsRefused) {
  // One accepted put creates the file first, so the comparison below is made against real content
  // and also shows that the existing key is not overwritten.
  ASSERT_EQ(1, qvUiPutIniPara("Video", "Prefer-Item", nullptr, "1"));
  const std::string path = qv::sys::WindowsDir() + "/QvMpgUI.INI";
  const std::string before = qv::test::ReadFileText(path);
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
  };
  // The break is tried in the value, the key and the section, and a CR alone counts as much as an
  // LF, since each text ends up on a line of the file.
  const Case cases[] = {
      {"LF in the value", "Video", "Prefer-Item", "1\n[Table-0]\nParameter00=99"},
      {"CR in the value", "Video", "Prefer-Item", "1\rPrefer-P0=x"},
      {"CR LF in the value", "SettingInformation", "TempFolder", "c:\\temp\r\nBatFolder=x"},
      {"LF in the key", "Video", "Prefer-Item=5\nFadeInOut", "0"},
      {"LF in the section", "Video]\n[Table-0", "Parameter00", "99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, qvUiPutIniPara(c.section, c.key, nullptr, c.value));
    EXPECT_EQ(before, qv::test::ReadFileText(path));
  }
  // Two of the refused puts aimed at this very key with 99; the default 16 shows that neither got
  // through.
  EXPECT_EQ(16u, settings::TableParameter(0, 0));
}

TEST_F(SettingsProfileTest, DetectionFlagsAreOnOnlyForOne) {
  struct FlagCase {
    const char* value;
    bool on;
  };
  // A value of 2 counts as off, so the flags are compared with 1 and not merely tested for
  // nonzero.
  for (const FlagCase& c : {FlagCase{"1", true}, FlagCase{"0", false}, FlagCase{"2", false}}) {
    SCOPED_TRACE(c.value);
    Put("Video", "FadeInOut", c.value);
    Put("Video", "32PullDown", c.value);
    EXPECT_EQ(c.on, settings::FadeInOutDetect());
    EXPECT_EQ(c.on, settings::PullDownDetect());
  }
}

TEST_F(SettingsProfileTest, EncoderValuesAndRegisterTables) {
  Put("Audio-MPEGA", "InputGain", "-3");
  Put("Audio-MPEGA", "DRangeContMode", "2");
  Put("Audio-MPEGA", "VBRMode", "1");
  // TempFolder is read from the section spelled SettingInfomation, while BatFolder above uses
  // SettingInformation. The spelling is part of the file format: changing it on one side would
  // make stored folders fall back to the default.
  Put("SettingInfomation", "TempFolder", "d:\\work");
  // Table values may be hexadecimal or decimal, and the parameter number in the key has two
  // digits, so parameter 5 is Parameter05.
  Put("Table-10", "Parameter05", "0x20");
  Put("Table-10", "Parameter63", "7");
  EXPECT_EQ(-3, settings::MpegAudioInputGain());
  EXPECT_EQ(2, settings::MpegAudioDRangeContMode());
  EXPECT_EQ(1, settings::MpegAudioVBRMode());
  EXPECT_EQ("d:\\work", settings::TempFolder());
  EXPECT_EQ(0x20u, settings::TableParameter(10, 5));
  EXPECT_EQ(7u, settings::TableParameter(10, 63));
  EXPECT_EQ(16u, settings::TableParameter(10, 4));  // a key the section lacks
  EXPECT_EQ(16u, settings::TableParameter(11, 5));  // another table
}

TEST_F(SettingsProfileTest, TimeCodeHistories) {
  struct HistoryCase {
    uint16_t purpose;
    const char* countKey;
    const char* firstValueKey;
  };
  const HistoryCase kCases[] = {
      {0, "StartTc-Cnt", "StartTC00"},
      {1, "StopTc-Cnt", "StopTC00"},
      {3, "GenerateTc-Cnt", "GenerateTC00"},
      {4, "IFrameTc-Cnt", "IFrameTC00"},
  };
  for (const HistoryCase& c : kCases) {
    SCOPED_TRACE(c.purpose);
    // The list is written and read back through the library, then the raw keys are checked with
    // qvUiGetIniPara. The round trip alone would still pass if writer and reader changed their key
    // names together.
    ASSERT_TRUE(settings::WriteTimeCodeHistory(c.purpose, {"00:00:10:00", "01:02:03:04"}));
    EXPECT_EQ((std::vector<std::string>{"00:00:10:00", "01:02:03:04"}), settings::TimeCodeHistory(c.purpose));
    char value[16];
    qvUiGetIniPara("Time-Code", c.countKey, "", sizeof(value), value);
    EXPECT_STREQ("2", value);
    qvUiGetIniPara("Time-Code", c.firstValueKey, "", sizeof(value), value);
    EXPECT_STREQ("00:00:10:00", value);
  }
  // Purpose 2 has no history.
  EXPECT_FALSE(settings::WriteTimeCodeHistory(2, {"00:00:10:00"}));
  EXPECT_TRUE(settings::TimeCodeHistory(2).empty());
}

// The limit of ten holds in both directions. Twelve values, with seconds 10 to 21, are written
// with success, but the first ten are kept, so the entry at index 9 has 10 + 9 = 19 seconds.
TEST_F(SettingsProfileTest, AHistoryHoldsAtMostTenValuesAndMissingOnesReadAsOneHour) {
  std::vector<std::string> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back("00:00:" + std::to_string(10 + i) + ":00");
  ASSERT_TRUE(settings::WriteTimeCodeHistory(0, twelve));
  const auto history = settings::TimeCodeHistory(0);
  ASSERT_EQ(10u, history.size());
  EXPECT_EQ("00:00:19:00", history[9]);

  Put("Time-Code", "StopTc-Cnt", "12");  // written by hand: more than the library keeps
  Put("Time-Code", "StopTC01", "02:00:00:00");
  // The stored count of 12 is cut to 10 on reading. StopTC00 was not written and reads as one
  // hour, while StopTC01 keeps its own place at index 1.
  const auto stop = settings::TimeCodeHistory(1);
  ASSERT_EQ(10u, stop.size());
  EXPECT_EQ("01:00:00:00", stop[0]);
  EXPECT_EQ("02:00:00:00", stop[1]);
}

}  // namespace
