// The main settings dialog: its controls per output kind, the rate texts and their checks, the extension and
// audio-file rules, the OK sequence with each answer, the required rates and ten-minute sizes, the stream ids,
// and the nested dialogs it opens.

#include "settings/dialogs/MainSettingsDialogModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"
#include "platform/sys/Registry.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "tests/support/Packed.h"
#include "settings/SettingsProfile.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using qv::settings::DialogId;
using qv::settings::DialogResult;
using qv::settings::MainSettingsDialogModel;
using qv::settings::SettingsDialog;
using qv::ui::MessageAnswer;
using Model = MainSettingsDialogModel;
using Line = MainSettingsDialogModel::SizeLine;

constexpr uint16_t kVob = 0;
constexpr uint16_t kEsAudio = 1;
constexpr uint16_t kEs = 2;
constexpr uint16_t kPs = 4;

class MainSettingsDialogModelTest : public qv::test::RootedTest {
 protected:
  MainSettingsDialogModelTest() {
    m_dialog.id = DialogId::kMain;
    m_dialog.context.modelIndex = 5;
    m_dialog.avParam.udwVideoBitRate = 8000000;
    m_dialog.avParam.fuwAc3BitRate = 10;
    m_dialog.avParam.fuwMaBitRate = 7;
    m_dialog.ioParam.psParam.udwSystemBitRate = 10000000;
    m_dialog.ioParam.psParam.udwVideoID = 0xE0;
    m_dialog.ioParam.psParam.udwAudioID = 0xC0;
  }

  Model& Open(uint16_t kind, Model::AboutBox about = {}) {
    m_dialog.context.outputKind = kind;
    m_model = std::make_unique<Model>(m_dialog, m_ui.Services(), m_nested, std::move(about));
    m_model->OnInitDialog();
    return *m_model;
  }
  const qv::ui::ControlState& Control(int id) const { return m_model->Control(id); }
  int Selected(int id) const { return m_model->Selected(id); }
  /// Types `text` into an edit and leaves it.
  void Leave(int id, const std::string& text) {
    m_model->UserSetText(id, text);
    m_model->OnEditLeft(id);
  }
  std::vector<uint32_t> Shown() const { return m_ui.messages.Numbers(); }

  qv::ui::ScriptedUi m_ui;
  qv::settings::test::ScriptedDialogHost m_nested;
  SettingsDialog m_dialog;
  std::unique_ptr<Model> m_model;
};

TEST_F(MainSettingsDialogModelTest, ControlsPerOutputKind) {
  struct Case {
    const char* name;
    uint16_t kind;
    int maximum;
    const char* maximumLabel;
    std::vector<std::string> tabs;
    bool vobOver1G;
    bool extension;
    const char* firstNtsc;
    const char* lastPal;
  };
  const Case kCases[] = {
      {"VOB", kVob, 90, " 9.0Mbps", {"Video", "Audio"}, true, false, "720 x 480 : 1.6M -  9.0M",
       "352 x 288 : 0.5M -  3.0M"},
      {"program stream", kPs, 120, " 12.0Mbps", {"Video", "Audio", "System"}, false, false,
       "720 x 480 : 1.6M - 12.0M", "352 x 288 : 0.5M -  3.0M"},
      {"ES with audio file", kEsAudio, 100, "10.0Mbps", {"Video", "Audio"}, false, true,
       "720 x 480 : 1.6M - 10.0M", "320 x 288 : 0.5M -  3.0M"},
      {"ES", kEs, 100, "10.0Mbps", {"Video", "Audio"}, false, true, "720 x 480 : 1.6M - 10.0M",
       "320 x 288 : 0.5M -  3.0M"},
      {"transport stream", 5, 100, "10.0Mbps", {"Video", "Audio"}, false, false, "720 x 480 : 1.6M - 10.0M",
       "320 x 288 : 0.5M -  3.0M"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(c.kind);
    EXPECT_EQ(5, Control(Model::kIdBitRateSlider).minimum);
    EXPECT_EQ(Val(c.maximum), Control(Model::kIdBitRateSlider).maximum);
    EXPECT_EQ(80, Control(Model::kIdBitRateSlider).value);
    EXPECT_EQ("8.0", Control(Model::kIdBitRate).text);
    EXPECT_EQ(Val(c.maximumLabel), Control(Model::kIdMaximumRate).text);
    EXPECT_EQ(Val(c.tabs), Control(Model::kIdTabs).items);
    EXPECT_EQ(Val(c.vobOver1G), Control(Model::kIdVobOver1G).visible);
    EXPECT_EQ(Val(c.extension), Control(Model::kIdExtension).visible);
    EXPECT_TRUE(Control(Model::kIdPicturesNtsc).text.starts_with(c.firstNtsc));
    EXPECT_TRUE(Control(Model::kIdPicturesPal).text.ends_with(c.lastPal));
    // The Video tab shows first.
    EXPECT_EQ(0, Selected(Model::kIdTabs));
    EXPECT_TRUE(Control(Model::kIdVideoGroup).visible);
    EXPECT_FALSE(Control(Model::kIdAudioGroup).visible);
  }
  m_model->UserSetSelection(Model::kIdTabs, {1});
  EXPECT_FALSE(Control(Model::kIdVideoGroup).visible);
  EXPECT_TRUE(Control(Model::kIdAudioGroup).visible);
}

TEST_F(MainSettingsDialogModelTest, SliderShowsTheStoredRateAsTenths) {
  struct Case {
    uint16_t kind;
    uint32_t stored;
    int slider;
    const char* text;
  };
  const Case kCases[] = {{kVob, 500000, 5, "0.5"}, {kVob, 9500000, 90, "9.0"}, {kPs, 12000000, 120, "12.0"},
                         {kEs, 9500000, 95, "9.5"}, {kEs, 0, 5, "0.5"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    m_dialog.avParam.udwVideoBitRate = c.stored;
    Open(c.kind);
    EXPECT_EQ(Val(c.slider), Control(Model::kIdBitRateSlider).value);
    EXPECT_EQ(Val(c.text), Control(Model::kIdBitRate).text);
  }
  m_model->UserSetValue(Model::kIdBitRateSlider, 73);
  EXPECT_EQ("7.3", Control(Model::kIdBitRate).text);
}

TEST_F(MainSettingsDialogModelTest, BitRateTextChecksPerKind) {
  struct Case {
    uint16_t kind;
    const char* text;
    int slider;  // after leaving the edit; 80 (the previous value) when refused
    bool refused;
  };
  const Case kCases[] = {
      {kVob, "9.0", 90, false},     {kVob, "9.5", 80, true},      {kVob, "0.5", 5, false},
      {kVob, "0.4", 80, true},      {kPs, "12.0", 120, false},    {kPs, "12.1", 80, true},
      {kEs, "10", 100, false},      {kEs, "10.1", 80, true},      {kEs, "6.25", 62, false},
      {kEs, "1.2.3", 80, true},     {kEs, "8a", 80, true},        {kEs, "1.23456x", 80, true},
      {kEs, "8.000001", 80, false}, {kEs, "", 80, true},          {kEs, " 9", 80, true},
      {kVob, "9.000001", 80, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " text '" << c.text << "'");
    m_ui.messages.Clear();
    Open(c.kind);
    Leave(Model::kIdBitRate, c.text);
    EXPECT_EQ(Val(c.slider), Control(Model::kIdBitRateSlider).value);
    if (c.refused) {
      ASSERT_EQ(std::vector<uint32_t>{6570}, Shown());
      EXPECT_EQ("006570 : Invalid Bit-Rate specified.", m_ui.messages.Boxes()[0].request.text);
      EXPECT_EQ("Velmora Encoder Parameters", m_ui.messages.Boxes()[0].request.caption);
      EXPECT_EQ("8.0", Control(Model::kIdBitRate).text);
    } else {
      EXPECT_TRUE(Shown().empty());
    }
  }
}

TEST_F(MainSettingsDialogModelTest, ARefusedTextKeepsTheDialogOpenForTheOkThatFollows) {
  // Enter in the edit leaves it and presses OK: the refusal must not close the dialog on the old value.
  Open(kVob);
  Leave(Model::kIdBitRate, "9.5");
  m_model->OnOk();
  EXPECT_EQ(std::nullopt, m_model->Result());
  EXPECT_EQ(std::vector<uint32_t>{6570}, Shown());
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(8000000u, Val(m_dialog.avParam.udwVideoBitRate));

  // Any other action after the refusal lets OK through.
  m_dialog.ioParam.psParam.udwSystemBitRate = 10000000;
  Open(kPs);
  Leave(Model::kIdSystemRate, "10.000001");
  m_model->UserSetValue(Model::kIdBitRateSlider, 70);
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(10000000u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));
  EXPECT_EQ(7000000u, Val(m_dialog.avParam.udwVideoBitRate));
}

TEST_F(MainSettingsDialogModelTest, SystemRateTextChecks) {
  struct Case {
    const char* text;
    uint32_t message;  // 0: taken
    uint32_t rate;
    int slider;
  };
  const Case kCases[] = {
      {"10", 0, 10000000, 100},         {"10.000001", 8099, 0, 0},  {"8.000001", 8099, 0, 0},
      {"10.000008", 0, 10000008, 100},  {"0.7", 0, 700000, 7},      {"0.6", 8095, 0, 0},
      {"14", 0, 14000000, 140},         {"14.000008", 8095, 0, 0},  {"1.23456x", 8095, 0, 0},
      {"10.0000001", 8095, 0, 0},       {"1..0", 8095, 0, 0},       {"9.8", 0, 9800000, 98},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    m_ui.messages.Clear();
    m_dialog.ioParam.psParam.udwSystemBitRate = 12000000;
    Open(kPs);
    EXPECT_EQ("12.000000", Control(Model::kIdSystemRate).text);
    Leave(Model::kIdSystemRate, c.text);
    if (c.message == 0) {
      EXPECT_TRUE(Shown().empty());
      EXPECT_EQ(Val(c.rate), m_model->SystemRate());
      EXPECT_EQ(Val(c.slider), Control(Model::kIdSystemSlider).value);
    } else {
      ASSERT_EQ(std::vector<uint32_t>{c.message}, Shown());
      EXPECT_EQ("KR-Ruzozududi", m_ui.messages.Boxes()[0].request.caption);
      EXPECT_EQ(12000000u, m_model->SystemRate());
      EXPECT_EQ(120, Control(Model::kIdSystemSlider).value);
    }
  }
  // The slider sets the rate in steps of 100000 bit/s.
  m_model->UserSetValue(Model::kIdSystemSlider, 95);
  EXPECT_EQ(9500000u, m_model->SystemRate());
  EXPECT_EQ("9.500000", Control(Model::kIdSystemRate).text);
}

TEST_F(MainSettingsDialogModelTest, AutomaticAdjustmentFollowsTheRequiredRate) {
  m_dialog.ioParam.psParam.isAutoSystemBitRate = 1;
  Open(kPs);
  EXPECT_FALSE(Control(Model::kIdSystemRate).enabled);
  EXPECT_FALSE(Control(Model::kIdSystemSlider).enabled);
  // Video 8.0 with MPEG audio index 7: 8220 x 0.011 = 90.42 -> 9.1M; Dolby Digital code 10 (192 kbit/s):
  // 8192 x 0.011 = 90.112 -> 9.1M.
  EXPECT_EQ("9.1M", Control(Model::kIdRequiredMpeg).text);
  EXPECT_EQ("9.1M", Control(Model::kIdRequiredDolby).text);
  EXPECT_EQ(9100000u, m_model->SystemRate());
  EXPECT_EQ(91, Control(Model::kIdSystemSlider).value);
  m_model->UserSetValue(Model::kIdBitRateSlider, 120);
  // 12220 x 0.011 = 134.42 -> 13.5M; 12192 x 0.011 = 134.112 -> 13.5M.
  EXPECT_EQ("13.5M", Control(Model::kIdRequiredMpeg).text);
  EXPECT_EQ("13.5M", Control(Model::kIdRequiredDolby).text);
  EXPECT_EQ(13500000u, m_model->SystemRate());

  m_model->UserSetCheck(Model::kIdAutoAdjust, false);
  EXPECT_TRUE(Control(Model::kIdSystemRate).enabled);
  m_model->OnOk();
  const auto& ps = m_dialog.ioParam.psParam;
  EXPECT_EQ(0u, Val(ps.isAutoSystemBitRate));
  EXPECT_EQ(13500000u, Val(ps.udwSystemBitRate));
  // Without automatic adjustment both required words take the system rate.
  EXPECT_EQ(13500000u, Val(ps.udwRequiredBitRateMpeg));
  EXPECT_EQ(13500000u, Val(ps.udwRequiredBitRateDolby));
}

TEST_F(MainSettingsDialogModelTest, OkWithAutomaticAdjustmentStoresBothRequiredRates) {
  m_dialog.ioParam.psParam.isAutoSystemBitRate = 1;
  m_dialog.avParam.fuwAc3BitRate = 13;  // 320 kbit/s: 8320 x 0.011 = 91.52 -> 9.2M
  Open(kPs).OnOk();
  const auto& ps = m_dialog.ioParam.psParam;
  EXPECT_EQ(1u, Val(ps.isAutoSystemBitRate));
  EXPECT_EQ(9100000u, Val(ps.udwSystemBitRate));
  EXPECT_EQ(9100000u, Val(ps.udwRequiredBitRateMpeg));
  EXPECT_EQ(9200000u, Val(ps.udwRequiredBitRateDolby));

  // A board without Dolby Digital shows no Dolby Digital line and keeps the stored figure.
  m_dialog.context.modelIndex = 2;
  m_dialog.ioParam.psParam.udwRequiredBitRateDolby = 1234;
  Open(kPs);
  EXPECT_EQ("", Control(Model::kIdRequiredDolby).text);
  m_model->OnOk();
  EXPECT_EQ(1234u, Val(m_dialog.ioParam.psParam.udwRequiredBitRateDolby));
}

TEST_F(MainSettingsDialogModelTest, TenMinuteSizesPerKind) {
  // Worked by hand: see SizeEstimateTest for the steps. Video 8.0 Mbit/s, Dolby Digital code 10, MPEG index 7.
  ASSERT_TRUE(qv::sys::WritePrivateProfileStringA("Video", "Prefer-Item", "3", qv::settings::kProfileName));
  Open(kEs);
  const std::vector<std::string> kEsLabels = {"Video ES", "Audio ES", "[ PCM 48kHz 16bit 2ch ]", "[ Dolby Digital ]",
                                              "[ MPEG Audio ]"};
  const std::vector<std::optional<double>> kEsSizes = {600.0, std::nullopt, 115.2, 14.2, 14400000 / 1048576.0};
  ASSERT_EQ(kEsLabels.size(), m_model->SizeLines().size());
  for (size_t i = 0; i < kEsLabels.size(); ++i) {
    SCOPED_TRACE(kEsLabels[i]);
    const Line& line = m_model->SizeLines()[i];
    EXPECT_EQ(kEsLabels[i], Val(line.label));
    ASSERT_EQ(kEsSizes[i].has_value(), line.megabytes.has_value());
    if (line.megabytes) {
      EXPECT_NEAR(*kEsSizes[i], *line.megabytes, 1e-9);
    }
  }
  EXPECT_EQ(
      "Video ES\t 600.0 MB\nAudio ES\n[ PCM 48kHz 16bit 2ch ]\t 115.2 MB\n[ Dolby Digital ]\t  14.2 MB\n"
      "[ MPEG Audio ]\t  13.7 MB",
      Control(Model::kIdSizePanel).text);

  Open(kVob);
  ASSERT_EQ(4u, m_model->SizeLines().size());
  EXPECT_EQ("VOB File", m_model->SizeLines()[0].label);
  EXPECT_NEAR(726.6, *m_model->SizeLines()[1].megabytes, 1e-9);
  EXPECT_NEAR(623.8, *m_model->SizeLines()[2].megabytes, 1e-9);
  EXPECT_NEAR(626.3, *m_model->SizeLines()[3].megabytes, 1e-9);
  // Preference 1 has GOPs of 16: less navigation.
  m_model->UserSetSelection(Model::kIdPreference, {1});
  EXPECT_NEAR(726.4, *m_model->SizeLines()[1].megabytes, 1e-9);

  Open(kPs);
  // 10000000 / 8 x 600 / 1000 = 750000 x 0.0009541985.
  ASSERT_EQ(1u, m_model->SizeLines().size());
  EXPECT_EQ("PS File", m_model->SizeLines()[0].label);
  EXPECT_NEAR(715.648875, *m_model->SizeLines()[0].megabytes, 1e-9);
  EXPECT_EQ("PS File\t 715.6 MB", Control(Model::kIdSizePanel).text);
  m_model->UserSetCheck(Model::kIdAutoAdjust, true);
  // (192000 + 8000000) / 8 x 600 / 1000 = 614400, for either audio at 192 kbit/s.
  ASSERT_EQ(3u, m_model->SizeLines().size());
  EXPECT_NEAR(614400 * 0.0009541985, *m_model->SizeLines()[1].megabytes, 1e-9);
  EXPECT_NEAR(614400 * 0.0009541985, *m_model->SizeLines()[2].megabytes, 1e-9);

  // Boards without Dolby Digital: the line stays, empty.
  m_dialog.context.modelIndex = 4;
  Open(kVob);
  EXPECT_EQ(Line{}, m_model->SizeLines()[2]);
}

TEST_F(MainSettingsDialogModelTest, ExtensionShownAndLimited) {
  struct Display {
    const char* stored;
    const char* text;
    const char* storedAfterOk;
  };
  const Display kShown[] = {{"m2v", "*.m2v", ".m2v"},
                          {".mpv", "*.mpv", ".mpv"},
                          {"*.mpg", "*.mpg", ".mpg"},
                          {"", "*.", "."}};
  for (const Display& c : kShown) {
    SCOPED_TRACE(c.stored);
    std::memset(m_dialog.ioParam.szOutputEsVideoExtension, 0, 8);
    std::strcpy(m_dialog.ioParam.szOutputEsVideoExtension, c.stored);
    Open(kEs);
    EXPECT_EQ(Val(c.text), Control(Model::kIdExtension).text);
    m_model->OnOk();
    EXPECT_STREQ(c.storedAfterOk, m_dialog.ioParam.szOutputEsVideoExtension);
  }

  struct Typed {
    const char* text;
    int limit;  // 0: taken
    const char* stored;
  };
  const Typed kTyped[] = {{"*.abcdef", 0, ".abcdef"}, {"*.abcdefg", 8, nullptr}, {".abcdef", 0, ".abcdef"},
                          {".abcdefg", 7, nullptr},   {"abcdef", 0, ".abcdef"},  {"abcdefg", 6, nullptr},
                          {"*abcde", 0, ".abcde"}};
  for (const Typed& c : kTyped) {
    SCOPED_TRACE(c.text);
    m_ui.messages.Clear();
    std::strcpy(m_dialog.ioParam.szOutputEsVideoExtension, ".m2v");
    Open(kEsAudio).UserSetText(Model::kIdExtension, c.text);
    if (c.limit == 0) {
      EXPECT_TRUE(Shown().empty());
      m_model->OnOk();
      EXPECT_STREQ(c.stored, m_dialog.ioParam.szOutputEsVideoExtension);
    } else {
      ASSERT_EQ(std::vector<uint32_t>{8090}, Shown());
      EXPECT_EQ("Maximum file extension length is " + std::to_string(c.limit) + " characters.",
                m_ui.messages.Boxes()[0].request.text);
      EXPECT_EQ("*.m2v", Control(Model::kIdExtension).text);
    }
  }

  // Kinds without the control keep the stored text as it was.
  std::strcpy(m_dialog.ioParam.szOutputEsVideoExtension, "m2v");
  Open(kPs).OnOk();
  EXPECT_STREQ("m2v", m_dialog.ioParam.szOutputEsVideoExtension);
}

TEST_F(MainSettingsDialogModelTest, AudioTabByModelAndKind) {
  struct Case {
    uint32_t model;
    uint16_t kind;
    bool dolby;
    bool fileEnabled;
  };
  const Case kCases[] = {{5, kEsAudio, true, true}, {9, kEs, true, false}, {4, kEsAudio, false, true},
                         {0, kVob, false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " kind " << c.kind);
    m_dialog.context.modelIndex = c.model;
    Open(c.kind);
    EXPECT_EQ(Val(c.dolby), Control(Model::kIdDolbyDigital).visible);
    EXPECT_EQ(Val(c.dolby), Control(Model::kIdEmbedTimeCode).visible);
    EXPECT_TRUE(Control(Model::kIdMpegAudio).visible);
    for (const int id : {Model::kIdAudioFileLabel, Model::kIdAudioFile, Model::kIdBrowse, Model::kIdEmbedTimeCode}) {
      EXPECT_EQ(Val(c.fileEnabled), Control(id).enabled) << id;
    }
  }
}

TEST_F(MainSettingsDialogModelTest, BrowseOffersTheAudioFilesAndRefusesLongNames) {
  Open(kEsAudio);
  m_ui.files.Answer("c:\\audio\\take1.wav");
  m_model->OnCommand(Model::kIdBrowse);
  EXPECT_EQ("c:\\audio\\take1.wav", Control(Model::kIdAudioFile).text);
  ASSERT_EQ(1u, m_ui.files.Requests().size());
  const auto& request = m_ui.files.Requests()[0].request;
  EXPECT_EQ("wav", Val(request.defaultExtension));
  ASSERT_EQ(3u, request.filters.size());
  EXPECT_EQ("PCM Audio Files (*.wav)", Val(request.filters[0].description));
  EXPECT_EQ(std::vector<std::string>{"*.ac3"}, Val(request.filters[1].patterns));
  EXPECT_EQ("All Files (*.*)", Val(request.filters[2].description));

  m_ui.files.Answer("c:\\" + std::string(248, 'a'));  // 251 characters
  m_model->OnCommand(Model::kIdBrowse);
  ASSERT_EQ(std::vector<uint32_t>{6820}, Shown());
  EXPECT_EQ("Velmora Encoder Message", m_ui.messages.Boxes()[0].request.caption);
  EXPECT_EQ("c:\\audio\\take1.wav", Control(Model::kIdAudioFile).text);
  m_ui.files.Answer(std::nullopt);
  m_model->OnCommand(Model::kIdBrowse);
  EXPECT_EQ("c:\\audio\\take1.wav", Control(Model::kIdAudioFile).text);
  EXPECT_TRUE(m_ui.AllAnswered());
}

TEST_F(MainSettingsDialogModelTest, OkChecksTheAudioFile) {
  // Drive q cannot be used: a file stands where its folder would be.
  std::filesystem::create_directories(qv::sys::Root() + "/drives");
  std::ofstream(qv::sys::Root() + "/drives/q") << "x";
  std::filesystem::create_directories(qv::sys::Root() + "/drives/c/audio");
  struct Case {
    std::string path;
    uint32_t message;  // 0: OK ends the dialog
    std::string text;
  };
  const Case kCases[] = {
      {"c:\\audio\\take1.wav", 0, ""},
      {"take1.wav", 0, ""},
      {"c:\\" + std::string(247, 'a'), 0, ""},  // 250 characters
      {"c:\\" + std::string(248, 'a'), 6820, "006820 : Specified file name is too long."},
      {"q:\\take1.wav", 6535, "006535 : The drive (q) specified for audio output cannot be accessed."},
      {"c:\\missing\\take1.wav", 6536, "006536 : Specified audio file path does not exist."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    m_ui.messages.Clear();
    Open(kEsAudio).UserSetText(Model::kIdAudioFile, c.path);
    m_model->OnOk();
    if (c.message == 0) {
      EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
      EXPECT_EQ(Val(c.path), std::string(m_dialog.ioParam.szOutputAudioFileName));
    } else {
      EXPECT_EQ(std::nullopt, m_model->Result());
      ASSERT_EQ(std::vector<uint32_t>{c.message}, Shown());
      EXPECT_EQ(Val(c.text), m_ui.messages.Boxes()[0].request.text);
      EXPECT_EQ("Velmora Encoder Parameters", m_ui.messages.Boxes()[0].request.caption);
    }
  }
  // Other kinds do not check the file that they do not write.
  m_ui.messages.Clear();
  Open(kEs).UserSetText(Model::kIdAudioFile, "c:\\missing\\take1.wav");
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
}

TEST_F(MainSettingsDialogModelTest, OkSequenceWithEachAnswer) {
  struct Case {
    const char* name;
    uint16_t kind;
    bool vbr;
    uint32_t splicing;
    uint16_t preference;
    uint16_t softness;
    uint32_t entryList;
    std::vector<MessageAnswer> answers;
    std::vector<uint32_t> asked;
    bool ends;
  };
  const Case kCases[] = {
      {"nothing to ask", kEs, false, 0, 0, 2, 1, {}, {}, true},
      {"VOB splicing, OK", kVob, false, 1, 0, 0, 0, {MessageAnswer::kOk}, {6700}, true},
      {"VOB splicing, Cancel", kVob, false, 1, 0, 0, 0, {MessageAnswer::kCancel}, {6700}, false},
      {"VBR splicing, OK", kEs, true, 1, 0, 0, 0, {MessageAnswer::kOk}, {6675}, true},
      {"VBR splicing, Cancel", kEs, true, 1, 0, 0, 0, {MessageAnswer::kCancel}, {6675}, false},
      {"VOB VBR splicing: asked once", kVob, true, 1, 0, 0, 0, {MessageAnswer::kOk}, {6700}, true},
      {"CBR splicing outside VOB", kPs, false, 1, 0, 0, 0, {}, {}, true},
      {"adaptive, softness Medium, OK", kEs, false, 0, 4, 2, 0, {MessageAnswer::kOk}, {6915}, true},
      {"adaptive, softness Medium, Cancel", kEs, false, 0, 4, 2, 0, {MessageAnswer::kCancel}, {6915}, false},
      {"adaptive, entry list, OK", kEs, false, 0, 4, 4, 1, {MessageAnswer::kOk}, {6920}, true},
      {"adaptive, entry list, Cancel", kEs, false, 0, 4, 4, 1, {MessageAnswer::kCancel}, {6920}, false},
      {"adaptive, both, OK and OK", kEs, false, 0, 4, 0, 1, {MessageAnswer::kOk, MessageAnswer::kOk},
       {6915, 6920}, true},
      {"everything, OK throughout", kVob, true, 1, 4, 1, 1,
       {MessageAnswer::kOk, MessageAnswer::kOk, MessageAnswer::kOk}, {6700, 6915, 6920}, true},
  };
  ASSERT_TRUE(qv::sys::WritePrivateProfileStringA("Video", "Prefer-Item", "5", qv::settings::kProfileName));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_ui.messages.Clear();
    SqvUiAvParam& av = m_dialog.avParam;
    av.fuwEncodingForm = c.vbr ? 1 : 0;
    av.isSplicingMode = c.splicing;
    av.udwVBVInit = 100;
    av.udwVBVLast = 200;
    av.isNoSequenceEndCode = 1;
    av.fuwPreference = c.preference;
    av.fuwHorFilterMode = c.softness;
    av.isSceneChangeDetect = 0;
    av.entryPoint.isEntryPointList = c.entryList;
    for (const MessageAnswer answer : c.answers) m_ui.messages.Answer(answer);
    Open(c.kind).OnOk();
    EXPECT_EQ(Val(c.asked), Shown());
    EXPECT_EQ(0u, m_ui.messages.AnswersLeft());
    EXPECT_EQ(0u, m_ui.messages.Unanswered());
    EXPECT_EQ(c.ends ? std::optional<int>(qv::ui::kEndOk) : std::nullopt, m_model->Result());
    for (const auto& box : m_ui.messages.Boxes()) {
      EXPECT_EQ(qv::ui::MessageButtons::kOkCancel, Val(box.request.buttons));
      EXPECT_EQ(qv::ui::MessageIcon::kWarning, Val(box.request.icon));
    }
    const bool splicedOff = c.splicing != 0 && !c.answers.empty() && c.answers[0] == MessageAnswer::kOk &&
                            (c.kind == kVob || c.vbr);
    if (splicedOff) {
      EXPECT_EQ(0u, Val(av.isSplicingMode));
      EXPECT_EQ(0x8002CCCCu, Val(av.udwVBVInit));
      EXPECT_EQ(0x8002CCCCu, Val(av.udwVBVLast));
      EXPECT_EQ(0u, Val(av.isNoSequenceEndCode));
    } else {
      EXPECT_EQ(Val(c.splicing), Val(av.isSplicingMode));
      EXPECT_EQ(100u, Val(av.udwVBVInit));
    }
    if (c.ends && c.preference == 4) {
      EXPECT_EQ(4, Val(av.fuwHorFilterMode));
      EXPECT_EQ(1u, Val(av.isSceneChangeDetect));
      EXPECT_EQ(0u, Val(av.entryPoint.isEntryPointList));
    }
  }
  // Cancel on 6915 keeps the dialog open with the softness as it was.
  m_ui.messages.Clear();
  m_dialog.avParam.fuwPreference = 4;
  m_dialog.avParam.fuwHorFilterMode = 2;
  m_dialog.avParam.entryPoint.isEntryPointList = 0;
  m_ui.messages.Answer(MessageAnswer::kCancel);
  Open(kEs).OnOk();
  EXPECT_EQ(2, Val(m_dialog.avParam.fuwHorFilterMode));
  EXPECT_EQ(std::nullopt, m_model->Result());
}

TEST_F(MainSettingsDialogModelTest, OkStoresTheControlsAndKeepsTheRest) {
  std::memset(&m_dialog.ioParam, 0x11, sizeof(m_dialog.ioParam));
  std::memset(&m_dialog.avParam, 0x22, sizeof(m_dialog.avParam));
  const SettingsDialog before = m_dialog;
  SqvUiAvParam& av = m_dialog.avParam;
  SqvUiIoParam& io = m_dialog.ioParam;
  av.fuwPreference = 0;
  av.fuwEncodingForm = 0;
  av.isSplicingMode = 0;
  av.udwVideoBitRate = 8000000;
  io.psParam.isAutoSystemBitRate = 0;
  io.psParam.udwSystemBitRate = 10000000;
  io.psParam.udwVideoID = 0xE3;
  io.psParam.udwAudioID = 0xC5;
  io.szOutputAudioFileName[0] = '\0';
  ASSERT_TRUE(qv::sys::WritePrivateProfileStringA("Video", "Prefer-Item", "3", qv::settings::kProfileName));

  Open(kPs);
  EXPECT_EQ(3, Selected(Model::kIdVideoId));
  EXPECT_EQ(5, Selected(Model::kIdAudioId));
  m_model->UserSetCheck(Model::kIdVbr, true);
  EXPECT_FALSE(Control(Model::kIdCbr).checked);
  m_model->UserSetSelection(Model::kIdPreference, {2});
  m_model->UserSetValue(Model::kIdBitRateSlider, 64);
  m_model->UserSetValue(Model::kIdSystemSlider, 88);
  m_model->UserSetSelection(Model::kIdVideoId, {15});
  m_model->UserSetSelection(Model::kIdAudioId, {31});
  m_model->UserSetCheck(Model::kIdEmbedTimeCode, true);
  m_model->UserSetCheck(Model::kIdVobOver1G, true);
  m_model->OnCancel();
  EXPECT_EQ(0, std::memcmp(&before.ioParam.tsParam, &io.tsParam, sizeof(io.tsParam)));
  EXPECT_EQ(0xE3u, Val(io.psParam.udwVideoID));

  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(1, Val(av.fuwEncodingForm));
  EXPECT_EQ(2, Val(av.fuwPreference));
  EXPECT_EQ(6400000u, Val(av.udwVideoBitRate));
  EXPECT_EQ(1u, Val(av.isAddTimeCode));
  EXPECT_EQ(1u, Val(io.isVobSplitFlg));
  EXPECT_EQ(8800000u, Val(io.psParam.udwSystemBitRate));
  EXPECT_EQ(0u, Val(io.psParam.isSystemRateControl));  // VBR
  EXPECT_EQ(0xEFu, Val(io.psParam.udwVideoID));
  EXPECT_EQ(0xDFu, Val(io.psParam.udwAudioID));
  EXPECT_EQ(8800000u, Val(io.psParam.udwRequiredBitRateMpeg));
  // Untouched parts stay byte for byte.
  EXPECT_EQ(0, std::memcmp(&before.ioParam.tsParam, &io.tsParam, sizeof(io.tsParam)));
  EXPECT_EQ(0, std::memcmp(before.ioParam.psParam.ubReserved, io.psParam.ubReserved, 32));
  EXPECT_EQ(Val(before.ioParam.udwVOBID), Val(io.udwVOBID));
  EXPECT_EQ(0, std::memcmp(&before.avParam.entryPoint, &av.entryPoint, sizeof(av.entryPoint)));
  EXPECT_EQ(Val(before.avParam.fuwMaBitRate), Val(av.fuwMaBitRate));
  EXPECT_EQ(0, std::memcmp(before.avParam.ubUnused12, av.ubUnused12, sizeof(av.ubUnused12)));
}

TEST_F(MainSettingsDialogModelTest, StreamIdItemsAndTheirMapping) {
  // Every model has the same 32 audio items; 0xBD is the index past them, with no item to pick.
  for (uint32_t model : {2u, 5u, 8u}) {
    SCOPED_TRACE(model);
    m_dialog.context.modelIndex = model;
    Open(kPs);
    const auto& video = Control(Model::kIdVideoId).items;
    ASSERT_EQ(16u, video.size());
    EXPECT_EQ("E0 h", video.front());
    EXPECT_EQ("EA h", Val(video[10]));
    EXPECT_EQ("EF h", video.back());
    const auto& audio = Control(Model::kIdAudioId).items;
    ASSERT_EQ(32u, audio.size());
    EXPECT_EQ("C0 h", audio.front());
    EXPECT_EQ("CF h", Val(audio[15]));
    EXPECT_EQ("DF h", Val(audio[31]));
  }

  struct Case {
    uint32_t model;
    uint32_t videoId;
    uint32_t audioId;
    int videoItem;
    int audioItem;
  };
  const Case kCases[] = {
      {5, 0xE7, 0xD1, 7, 17}, {5, 0x00, 0x00, 0, 32}, {5, 0xF0, 0xBD, 0, 32},
      {2, 0xE1, 0xBD, 1, 0},  // no Dolby Digital: 0xBD shows as C0
      {2, 0xEF, 0xE0, 15, 32},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.videoId << " " << c.audioId << " model " << c.model);
    m_dialog.context.modelIndex = c.model;
    m_dialog.ioParam.psParam.udwVideoID = c.videoId;
    m_dialog.ioParam.psParam.udwAudioID = c.audioId;
    Open(kPs);
    EXPECT_EQ(Val(c.videoItem), Selected(Model::kIdVideoId));
    EXPECT_EQ(c.audioItem == 32 ? -1 : c.audioItem, Selected(Model::kIdAudioId)) << "32: no item selected";
    m_model->OnOk();
    EXPECT_EQ(0xE0u + static_cast<uint32_t>(c.videoItem), Val(m_dialog.ioParam.psParam.udwVideoID));
    EXPECT_EQ(c.audioItem == 32 ? 0xBDu : 0xC0u + static_cast<uint32_t>(c.audioItem),
              Val(m_dialog.ioParam.psParam.udwAudioID));
  }
}

TEST_F(MainSettingsDialogModelTest, PreferencesComeFromTheProfile) {
  Open(kEs);
  EXPECT_TRUE(Control(Model::kIdPreference).items.empty());
  using qv::sys::WritePrivateProfileStringA;
  ASSERT_TRUE(WritePrivateProfileStringA("Video", "Prefer-Item", "3", qv::settings::kProfileName));
  ASSERT_TRUE(WritePrivateProfileStringA("Video", "Prefer-P0", "Standard", qv::settings::kProfileName));
  ASSERT_TRUE(WritePrivateProfileStringA("Video", "Prefer-P2", "Fine", qv::settings::kProfileName));
  m_dialog.avParam.fuwPreference = 2;
  Open(kEs);
  EXPECT_EQ((std::vector<std::string>{"Standard", "PREFER_ERROR", "Fine"}), Control(Model::kIdPreference).items);
  EXPECT_EQ(2, Selected(Model::kIdPreference));
}

TEST_F(MainSettingsDialogModelTest, AudioButtonsRunTheirDialogsOnACopy) {
  m_dialog.context.modelIndex = 8;
  m_nested.NextSettings(DialogResult::kOk, [](SettingsDialog& nested) { nested.avParam.fuwMaBitRate = 11; });
  m_nested.NextSettings(DialogResult::kCancel, [](SettingsDialog& nested) { nested.avParam.fuwAc3BitRate = 18; });
  m_nested.NextSettings(DialogResult::kOk, [](SettingsDialog& nested) { nested.avParam.fuwAc3BitRate = 13; });
  Open(kPs);
  m_model->OnCommand(Model::kIdMpegAudio);
  m_model->OnCommand(Model::kIdDolbyDigital);
  ASSERT_EQ(2u, m_nested.openedSettings.size());
  const SettingsDialog& mpeg = m_nested.openedSettings[0];
  EXPECT_EQ(DialogId::kMpegAudio, Val(mpeg.id));
  EXPECT_EQ(1u, Val(mpeg.request.dwStereoSource));
  EXPECT_FALSE(Val(mpeg.context.live));
  EXPECT_EQ(kPs, Val(mpeg.context.outputKind));
  EXPECT_EQ(8u, Val(mpeg.context.modelIndex));
  EXPECT_EQ(7, Val(mpeg.avParam.fuwMaBitRate));
  const SettingsDialog& dolby = m_nested.openedSettings[1];
  EXPECT_EQ(DialogId::kDolbyDigital, Val(dolby.id));
  EXPECT_TRUE(Val(dolby.context.autoDeemphasisModel));
  EXPECT_EQ(1u, Val(dolby.request.dwStereoSource));
  // OK took the copy back and updated the required rate: 660 + 8000 = 8660 x 0.011 = 95.26 -> 9.6M.
  EXPECT_EQ(11, Val(m_dialog.avParam.fuwMaBitRate));
  EXPECT_EQ("9.6M", Control(Model::kIdRequiredMpeg).text);
  // Cancel did not.
  EXPECT_EQ(10, Val(m_dialog.avParam.fuwAc3BitRate));
  m_model->OnCommand(Model::kIdDolbyDigital);
  EXPECT_EQ(13, Val(m_dialog.avParam.fuwAc3BitRate));
  EXPECT_EQ("9.2M", Control(Model::kIdRequiredDolby).text);  // 8320 x 0.011 = 91.52
}

TEST_F(MainSettingsDialogModelTest, AdvancedRunsAdvancedVideoWithTimeCodeGenerationFixedOn) {
  ASSERT_TRUE(qv::sys::WritePrivateProfileStringA("Video", "Prefer-Item", "5", qv::settings::kProfileName));
  m_dialog.avParam.fuwHorFilterMode = 1;
  m_dialog.avParam.entryPoint.isEntryPointList = 1;
  m_dialog.context.tcMode = 1;
  m_dialog.context.vtrControl = 1;
  m_nested.NextSettings(DialogResult::kOk, [](SettingsDialog& nested) { nested.avParam.isClosedGOP = 1; });
  Open(kVob).UserSetSelection(Model::kIdPreference, {4});
  m_model->OnCommand(Model::kIdAdvanced);
  ASSERT_EQ(1u, m_nested.openedSettings.size());
  const SettingsDialog& advanced = m_nested.openedSettings[0];
  EXPECT_EQ(DialogId::kAdvancedVideo, Val(advanced.id));
  EXPECT_EQ(1u, Val(advanced.avParam.isCtrlGtcCheck));
  EXPECT_EQ(4, Val(advanced.avParam.fuwPreference));
  EXPECT_EQ(4, Val(advanced.avParam.fuwHorFilterMode));
  EXPECT_EQ(1u, Val(advanced.avParam.isSceneChangeDetect));
  EXPECT_EQ(0u, Val(advanced.avParam.entryPoint.isEntryPointList));
  EXPECT_EQ(3, Val(advanced.context.tcMode));
  EXPECT_EQ(0u, Val(advanced.context.vtrControl));
  EXPECT_FALSE(Val(advanced.context.live));
  EXPECT_EQ(kVob, Val(advanced.context.outputKind));
  EXPECT_EQ(1u, Val(m_dialog.avParam.isClosedGOP));
  // Nothing left to ask at OK.
  m_model->OnOk();
  EXPECT_TRUE(Shown().empty());

  // A host without Advanced Video leaves the copy as it was.
  m_dialog.avParam.isClosedGOP = 0;
  m_nested.NextSettings(DialogResult::kNotBuilt, [](SettingsDialog& nested) { nested.avParam.isClosedGOP = 1; });
  Open(kVob).OnCommand(Model::kIdAdvanced);
  EXPECT_EQ(0u, Val(m_dialog.avParam.isClosedGOP));
}

TEST_F(MainSettingsDialogModelTest, VersionShowsTheInstalledVersion) {
  std::vector<std::string> shown;
  Open(kEs);
  EXPECT_FALSE(Control(Model::kIdVersion).enabled);
  Open(kEs, [&shown](const std::string& version) { shown.push_back(version); });
  EXPECT_TRUE(Control(Model::kIdVersion).enabled);
  m_model->OnCommand(Model::kIdVersion);
  qv::sys::RegKey key;
  ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE,
                          "Software\\Velmora Technologies, Inc.\\KR-540/760\\Install Info"));
  ASSERT_EQ(0, qv::sys::RegSetString(key.Get(), "InstallVer", "4.00.12"));
  m_model->OnCommand(Model::kIdVersion);
  EXPECT_EQ((std::vector<std::string>{"", "4.00.12"}), shown);
}

TEST_F(MainSettingsDialogModelTest, CaptionIsTheTitleOrTheProductName) {
  Open(kEs);
  EXPECT_EQ("KR-Ruzozududi", m_model->Caption());
  std::strcpy(m_dialog.request.szTitle, "Settings");
  Open(kEs);
  EXPECT_EQ("Settings", m_model->Caption());
}

}  // namespace
