/*
 * Runs the main settings dialog: it loads the caller's records into controls, checks what the user
 * enters, opens the nested video and audio dialogs, and writes the result back on OK. OnInitDialog
 * fills the controls and ends in UpdatePanel, which recomputes the file sizes and required system
 * rates and is called again after changes that affect them. Rates are held on sliders in steps of
 * 100000 bit/s, with an edit beside each showing the same value in megabits. Most controls reach
 * the records only in Store, but the nested dialogs and the answers given in OnOk change the audio
 * and video record directly. A refused edit sets m_keepOpen, which makes the next OK do nothing.
 */
#include "settings/dialogs/MainSettingsDialogModel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/sys/File.h"
#include "platform/sys/FormatText.h"
#include "platform/sys/Registry.h"
#include "platform/sys/WinPath.h"
#include "settings/MessageTable.h"
#include "settings/SettingsProfile.h"
#include "settings/dialogs/AudioRates.h"
#include "settings/dialogs/DialogMessages.h"
#include "settings/dialogs/RateText.h"
#include "settings/dialogs/SizeEstimate.h"

namespace qv::settings {
namespace {

using ui::MessageAnswer;
using ui::MessageButtons;
using ui::MessageIcon;

// Message-box captions: the plug-ins' parameters, the system-rate checks', and the file chooser's.
constexpr uint32_t kCaptionParameters = 7135;
constexpr uint32_t kCaptionSystemRate = 6000;
constexpr uint32_t kCaptionFileName = 7105;
// The dialog's own caption when the caller gives none: the product's name.
constexpr uint32_t kOwnCaption = 9006;

constexpr int kMinimumUnits = 5;  // 0.5 Mbit/s
// The system-rate slider runs from 0.7 to 14.0 Mbit/s in these units.
constexpr int kSystemMinimumUnits = 7;
constexpr int kSystemMaximumUnits = 140;
constexpr uint32_t kUnit = 100000;  // bit/s of one slider step
constexpr size_t kAudioPathLimit = 250;
// Choosing preference item 4 forces filter mode 4, turns scene-change detection on and the
// entry-point list off. Advanced and OnOk both apply this rule, so a change to it belongs in both.
constexpr uint16_t kAdaptivePreference = 4;
constexpr uint16_t kAdaptiveFilter = 4;
/// VBV occupancies that mean "no splicing", with the top bit set.
constexpr uint32_t kNoSplicingVbv = 0x8002CCCC;
constexpr uint32_t kFirstVideoId = 0xE0;
constexpr uint32_t kFirstAudioId = 0xC0;
constexpr uint32_t kDolbyAudioId = 0xBD;
// The ids C0 to DF fill items 0 to 31, so 32 is the first index past the end of the combo.
constexpr int kDolbyAudioItem = 32;

constexpr const char* kAudioFilter =
    "PCM Audio Files (*.wav) | *.wav; |Dolby Digital Audio Files (*.ac3) | *.ac3; |All Files (*.*) | *.*; ||";
constexpr const char* kInstallKey = "Software\\Velmora Technologies, Inc.\\KR-540/760\\Install Info";

const std::vector<std::string> kVobPicturesNtsc = {"720 x 480 : 1.6M -  9.0M", "352 x 480 : 0.9M -  5.0M",
                                                   "352 x 240 : 0.5M -  3.0M"};
const std::vector<std::string> kVobPicturesPal = {"720 x 576 : 1.6M -  9.0M", "352 x 576 : 0.9M -  5.0M",
                                                  "352 x 288 : 0.5M -  3.0M"};
const std::vector<std::string> kPsPicturesNtsc = {"720 x 480 : 1.6M - 12.0M", "352 x 480 : 0.9M -  5.0M",
                                                  "352 x 240 : 0.5M -  3.0M"};
const std::vector<std::string> kPsPicturesPal = {"720 x 576 : 1.6M - 12.0M", "352 x 576 : 0.9M -  5.0M",
                                                 "352 x 288 : 0.5M -  3.0M"};
const std::vector<std::string> kEsPicturesNtsc = {"720 x 480 : 1.6M - 10.0M", "640 x 480 : 1.6M - 10.0M",
                                                  "352 x 480 : 0.9M -  5.0M", "320 x 480 : 0.9M -  5.0M",
                                                  "352 x 240 : 0.5M -  3.0M", "320 x 240 : 0.5M -  3.0M"};
const std::vector<std::string> kEsPicturesPal = {"720 x 576 : 1.6M - 10.0M", "640 x 576 : 1.6M - 10.0M",
                                                 "352 x 576 : 0.9M -  5.0M", "320 x 576 : 0.9M -  5.0M",
                                                 "352 x 288 : 0.5M -  3.0M", "320 x 288 : 0.5M -  3.0M"};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

/// A slider position as the edit shows it: one decimal (5 gives "0.5", 120 gives "12.0").
std::string Tenths(int units) { return std::to_string(units / 10) + "." + std::to_string(units % 10); }

// Reads a fixed-size record field. strnlen stops at the field's end, so a field filled to its last
// byte without a terminator is read whole and not beyond.
std::string Fixed(const char* chars, size_t size) { return std::string(chars, strnlen(chars, size)); }

// Clears the whole field first, so nothing of a longer old text remains, then copies at most size
// - 1 bytes so that the last byte stays a terminator. A field of 8 bytes takes 7 characters; size
// must not be 0.
void CopyText(char* out, size_t size, const std::string& text) {
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

std::string IdItem(uint32_t id) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02X h", static_cast<unsigned>(id));
  return text;
}

}  // namespace

MainSettingsDialogModel::MainSettingsDialogModel(SettingsDialog& dialog, ui::UiServices services, DialogHost& nested,
                                                 AboutBox about)
    : m_dialog(&dialog),
      m_services(services),
      m_messages(services.messages, SettingsMessageLookup()),
      m_nested(&nested),
      m_about(std::move(about)) {}

// Any output kind other than VOB and program stream is treated as elementary, including the one
// with a separate audio file.
MainSettingsDialogModel::Kind MainSettingsDialogModel::OutputKind() const {
  switch (m_dialog->context.outputKind) {
    case kQvUiOutputVob:
      return Kind::kVob;
    case kQvUiOutputPs:
      return Kind::kProgramStream;
    default:
      return Kind::kElementary;
  }
}

// The top of the bit-rate slider in steps of 0.1 Mbit/s, so 90 means 9.0 Mbit/s. CheckBitRate uses
// the same limit for typed rates.
int MainSettingsDialogModel::MaximumUnits() const {
  switch (OutputKind()) {
    case Kind::kVob:
      return 90;
    case Kind::kProgramStream:
      return 120;
    case Kind::kElementary:
      break;
  }
  return 100;
}

// Decides both whether the extension edit is visible and whether Store writes it back, so a hidden
// edit never changes the record.
bool MainSettingsDialogModel::ExtensionShown() const {
  return m_dialog->context.outputKind == 1 || m_dialog->context.outputKind == 2;
}

// With nothing selected the stored preference is used, which keeps a negative index from being
// cast to an unsigned value.
uint16_t MainSettingsDialogModel::Preference() const {
  const int item = Selected(kIdPreference);
  return item < 0 ? m_dialog->avParam.fuwPreference : static_cast<uint16_t>(item);
}

void MainSettingsDialogModel::OnInitDialog() {
  const SqvUiAvParam& av = m_dialog->avParam;
  const SqvUiIoParam& io = m_dialog->ioParam;
  const Kind kind = OutputKind();
  const uint16_t outputKind = m_dialog->context.outputKind;

  if (const auto caption = DialogCaption(DialogId::kMain, m_dialog->request)) {
    SetCaption(*caption);
  } else if (const auto own = FindMessage(kOwnCaption)) {
    SetCaption(std::string(*own));
  }

  std::vector<std::string> tabs = {"Video", "Audio"};
  if (kind == Kind::kProgramStream) tabs.emplace_back("System");
  SetItems(kIdTabs, std::move(tabs));

  // Video tab.
  SetItems(kIdPreference, PreferenceNames());
  SetSelection(kIdPreference, {av.fuwPreference});
  // Only form 1 means variable rate; any other stored value shows as constant rate, and Store then
  // writes it back as 0.
  SetCheck(kIdCbr, av.fuwEncodingForm != 1);
  SetCheck(kIdVbr, av.fuwEncodingForm == 1);
  SetCheck(kIdVobOver1G, io.isVobSplitFlg != 0);
  Show(kIdVobOver1G, kind == Kind::kVob);
  SetRange(kIdBitRateSlider, kMinimumUnits, MaximumUnits());
  // The quotient is capped before the cast to int. The edit is then filled from the slider, so
  // both show the same step: 8050000 bit/s gives 80 and "8.0".
  SetValue(kIdBitRateSlider, static_cast<int>(std::min<uint32_t>(av.udwVideoBitRate / kUnit, 1000)));
  SetText(kIdBitRate, Tenths(Control(kIdBitRateSlider).value));
  SetText(kIdMaximumRate, kind == Kind::kVob ? " 9.0Mbps" : kind == Kind::kProgramStream ? " 12.0Mbps" : "10.0Mbps");
  SetText(kIdPicturesNtsc, Joined(kind == Kind::kVob             ? kVobPicturesNtsc
                                  : kind == Kind::kProgramStream ? kPsPicturesNtsc
                                                                 : kEsPicturesNtsc));
  SetText(kIdPicturesPal, Joined(kind == Kind::kVob             ? kVobPicturesPal
                                 : kind == Kind::kProgramStream ? kPsPicturesPal
                                                                : kEsPicturesPal));
  const std::string extension = Fixed(io.szOutputEsVideoExtension, sizeof(io.szOutputEsVideoExtension));
  // Brings the stored extension to the "*.ext" form: "m2v", ".m2v" and "*.m2v" all show as
  // "*.m2v", and an empty one as "*.". Store takes the star off again.
  if (!extension.empty() && extension.front() == '*') {
    m_extension = extension;
  } else if (!extension.empty() && extension.front() == '.') {
    m_extension = "*" + extension;
  } else {
    m_extension = "*." + extension;
  }
  SetText(kIdExtension, m_extension);
  Show(kIdExtension, ExtensionShown());
  Show(kIdExtensionLabel, ExtensionShown());

  // Audio tab.
  Show(kIdDolbyDigital, DolbyModel());
  Show(kIdEmbedTimeCode, DolbyModel());
  SetCheck(kIdEmbedTimeCode, av.isAddTimeCode != 0);
  SetText(kIdAudioFile, Fixed(io.szOutputAudioFileName, sizeof(io.szOutputAudioFileName)));
  // These controls matter only when the audio goes to a file of its own, and OnOk checks the path
  // under the same condition.
  for (const int id : {kIdAudioFileLabel, kIdAudioFile, kIdBrowse, kIdEmbedTimeCode}) {
    Enable(id, outputKind == kQvUiOutputEsWithAudioFile);
  }
  Enable(kIdVersion, static_cast<bool>(m_about));

  // System tab.
  m_systemRate = io.psParam.udwSystemBitRate;
  // UpdatePanel recomputes the required rates only for a program stream, and the Dolby one only on
  // boards that have it. Otherwise the loaded values stay.
  m_requiredMpeg = io.psParam.udwRequiredBitRateMpeg;
  m_requiredDolby = io.psParam.udwRequiredBitRateDolby;
  SetRange(kIdSystemSlider, kSystemMinimumUnits, kSystemMaximumUnits);
  SetValue(kIdSystemSlider, static_cast<int>(std::min<uint32_t>(m_systemRate / kUnit, 1000)));
  SetText(kIdSystemRate, MegabitText(m_systemRate));
  std::vector<std::string> videoIds;
  for (uint32_t id = kFirstVideoId; id <= 0xEF; ++id) videoIds.push_back(IdItem(id));
  SetItems(kIdVideoId, std::move(videoIds));
  std::vector<std::string> audioIds;
  // 0xBD has no item of its own: the selection index after the last item stands for it.
  for (uint32_t id = kFirstAudioId; id <= 0xDF; ++id) audioIds.push_back(IdItem(id));
  SetItems(kIdAudioId, std::move(audioIds));
  const uint32_t videoId = io.psParam.udwVideoID;
  // An id outside E0 to EF falls back to the first item; 0xE3 selects item 3.
  SetSelection(kIdVideoId,
               {videoId >= kFirstVideoId && videoId <= 0xEF ? static_cast<int>(videoId - kFirstVideoId) : 0});
  const uint32_t audioId = io.psParam.udwAudioID;
  int audioItem = kDolbyAudioItem;
  // The item is the distance from 0xC0, so 0xC5 selects item 5.
  if (audioId >= kFirstAudioId && audioId <= 0xDF) {
    audioItem = static_cast<int>(audioId - kFirstAudioId);
  } else if (audioId == kDolbyAudioId && !DolbyModel()) {
    // Boards without Dolby Digital have no use for its stream id.
    audioItem = 0;
  }
  // The index past the items selects nothing a user could pick: it is kept beside the combo.
  m_dolbyAudioId = audioItem == kDolbyAudioItem;
  SetSelection(kIdAudioId, {audioItem});
  SetCheck(kIdAutoAdjust, io.psParam.isAutoSystemBitRate != 0);
  // Needs the automatic check box set just above, since it decides whether the rate controls can
  // be used.
  EnableSystemRate();

  ShowTab(0);
  // Comes last because it reads the sliders, the preference and the automatic check box, and in
  // automatic mode replaces the system rate loaded above.
  UpdatePanel();
}

// Tab 2 can be reached only for a program stream, as only then does the tab list contain "System".
void MainSettingsDialogModel::ShowTab(int tab) {
  SetSelection(kIdTabs, {tab});
  Show(kIdVideoGroup, tab == 0);
  Show(kIdAudioGroup, tab == 1);
  Show(kIdSystemGroup, tab == 2);
}

// m_systemRate keeps the exact rate while the slider holds whole steps: 6250000 bit/s puts the
// slider at 62, yet Store writes 6250000.
void MainSettingsDialogModel::ShowSystemRate(uint32_t rate) {
  m_systemRate = rate;
  SetValue(kIdSystemSlider, static_cast<int>(std::min<uint32_t>(rate / kUnit, 1000)));
  SetText(kIdSystemRate, MegabitText(rate));
}

// In automatic mode UpdatePanel sets the rate, so the edit and slider are locked against input.
void MainSettingsDialogModel::EnableSystemRate() {
  const bool manual = !Control(kIdAutoAdjust).checked;
  Enable(kIdSystemRate, manual);
  Enable(kIdSystemSlider, manual);
}

void MainSettingsDialogModel::OnCommand(int id) {
  // Any further action by the user drops an earlier refusal, so m_keepOpen holds back only an OK
  // that directly follows the refused edit.
  m_keepOpen = false;
  switch (id) {
    case kIdCbr:
    case kIdVbr:
      CheckRadio({kIdCbr, kIdVbr}, id);
      break;
    case kIdAutoAdjust:
      // The controls are locked or freed first; UpdatePanel then shows the computed rate at once
      // if automatic mode was just switched on.
      EnableSystemRate();
      UpdatePanel();
      break;
    case kIdBrowse:
      Browse();
      break;
    case kIdAdvanced:
      Advanced();
      break;
    case kIdMpegAudio:
      RunAudio(DialogId::kMpegAudio);
      break;
    case kIdDolbyDigital:
      RunAudio(DialogId::kDolbyDigital);
      break;
    case kIdVersion:
      if (m_about) m_about(InstalledVersion());
      break;
    default:
      break;
  }
}

void MainSettingsDialogModel::OnSelectionChanged(int id) {
  m_keepOpen = false;
  if (id == kIdTabs) {
    const int tab = Selected(kIdTabs);
    if (tab >= 0) ShowTab(tab);
  } else if (id == kIdPreference) {
    UpdatePanel();
  }
}

void MainSettingsDialogModel::OnTextEdited(int id) {
  m_keepOpen = false;
  // The extension is checked at every edit and not on leaving, so an overlong text is turned back
  // as it is typed.
  if (id == kIdExtension) CheckExtension();
}

void MainSettingsDialogModel::OnEditLeft(int id) {
  // A message box opened by a check can take the focus from the edit and lead here again. The flag
  // stops the same text from being refused twice.
  if (m_checking) return;
  // The edit may have been left by pressing OK, whose command arrives next. m_keepOpen makes OnOk
  // ignore that press so the user can see the corrected value.
  if (id == kIdBitRate && !CheckBitRate()) m_keepOpen = true;
  if (id == kIdSystemRate && !CheckSystemRate()) m_keepOpen = true;
}

void MainSettingsDialogModel::OnValueChanged(int id) {
  m_keepOpen = false;
  if (id == kIdBitRateSlider) {
    SetText(kIdBitRate, Tenths(Control(kIdBitRateSlider).value));
    UpdatePanel();
  } else if (id == kIdSystemSlider) {
    // Moving the slider replaces an exact typed or computed rate with a whole step: position 62
    // gives 6200000 bit/s.
    ShowSystemRate(static_cast<uint32_t>(Control(kIdSystemSlider).value) * kUnit);
    UpdatePanel();
  }
}

// The slider holds the last good rate, so a refused text is undone by showing the slider's value
// again.
bool MainSettingsDialogModel::CheckBitRate() {
  const auto rate = ParseRateText(Control(kIdBitRate).text);
  // The test for a readable rate must come first, as the others dereference it. Both limits are
  // allowed: a VOB takes 500000 to 9000000 bit/s.
  const bool good = rate && *rate >= kMinimumUnits * kUnit && *rate <= static_cast<uint32_t>(MaximumUnits()) * kUnit;
  if (good) {
    // The slider keeps whole steps of 100000 bit/s.
    SetValue(kIdBitRateSlider, static_cast<int>(*rate / kUnit));
  } else {
    m_checking = true;
    (void)m_messages.Show(6570, kCaptionParameters, MessageIcon::kWarning);
    m_checking = false;
  }
  // Runs after success too, so the edit shows what was kept: a typed 8.25 Mbit/s becomes step 82
  // and reads "8.2".
  SetText(kIdBitRate, Tenths(Control(kIdBitRateSlider).value));
  UpdatePanel();
  return good;
}

// Unlike CheckBitRate, a refused text stays in the edit for the user to correct, while
// m_systemRate and the slider keep their previous values.
bool MainSettingsDialogModel::CheckSystemRate() {
  const SystemRateCheck check = CheckSystemRateText(Control(kIdSystemRate).text, kSystemMaximumUnits);
  if (check.message != 0) {
    m_checking = true;
    (void)m_messages.Show(check.message, kCaptionSystemRate, MessageIcon::kWarning);
    m_checking = false;
    return false;
  }
  m_systemRate = check.rate;
  SetValue(kIdSystemSlider, static_cast<int>(check.rate / kUnit));
  // A manual system rate determines the program stream's size, so the panel has to follow it.
  UpdatePanel();
  return true;
}

void MainSettingsDialogModel::CheckExtension() {
  const std::string& text = Control(kIdExtension).text;
  // Six characters are allowed for the extension itself, and the limit grows by one for a leading
  // dot or by two for "*.". So "abcdef", ".abcdef" and "*.abcdef" all pass.
  size_t limit = 6;
  if (text.starts_with("*.")) {
    limit = 8;
  } else if (text.starts_with(".")) {
    limit = 7;
  }
  if (text.size() <= limit) {
    m_extension = text;
    return;
  }
  (void)m_messages.ShowFormatted(8090, kCaptionParameters, MessageIcon::kWarning, MessageButtons::kOk,
                                 static_cast<int>(limit));
  // m_extension holds the last accepted text, which replaces the overlong one.
  SetText(kIdExtension, m_extension);
}

// Tests the length, then the drive, then the folder, and stops at the first failure, so the user
// sees one message that names the broadest problem.
bool MainSettingsDialogModel::CheckAudioFile() {
  const std::string& path = Control(kIdAudioFile).text;
  if (path.size() > kAudioPathLimit) {
    (void)m_messages.Show(6820, kCaptionParameters, MessageIcon::kWarning);
    return false;
  }
  // Only a path starting with a letter and a colon has a drive to test; others, such as network
  // paths, go straight to the folder test.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    // A drive is usable when its folder is there (or can be made): the stand-in for the kinds of drive files
    // can be written on.
    std::error_code error;
    if (!std::filesystem::is_directory(sys::ToNativePath(path.substr(0, 2) + "\\"), error)) {
      (void)m_messages.ShowFormatted(6535, kCaptionParameters, MessageIcon::kWarning, MessageButtons::kOk, path[0]);
      return false;
    }
  }
  const std::string folder = sys::DirPart(path);
  // A bare file name has no folder part and passes.
  if (!folder.empty() && !sys::FileExists(folder.c_str(), nullptr)) {
    (void)m_messages.Show(6536, kCaptionParameters, MessageIcon::kWarning);
    return false;
  }
  return true;
}

void MainSettingsDialogModel::Browse() {
  ui::FileRequest request;
  request.filters = ui::ParseWindowsFilter(kAudioFilter);
  request.defaultExtension = "wav";
  request.initialPath = Control(kIdAudioFile).text;
  const auto path = m_services.files.OpenFile(request);
  // Cancel in the chooser leaves the edit as it was.
  if (!path) return;
  // A path that is too long is refused before it reaches the edit. CheckAudioFile tests the length
  // again on OK, because a path can also be typed.
  if (path->size() > kAudioPathLimit) {
    (void)m_messages.Show(6820, kCaptionFileName, MessageIcon::kWarning);
    return;
  }
  SetText(kIdAudioFile, *path);
}

void MainSettingsDialogModel::Advanced() {
  SqvUiAvParam& av = m_dialog->avParam;
  // The preference shown in the combo, with the settings it forces, is written first so that the
  // copy handed to the nested dialog starts from it.
  av.fuwPreference = Preference();
  if (av.fuwPreference == kAdaptivePreference) {
    av.isSceneChangeDetect = 1;
    av.fuwHorFilterMode = kAdaptiveFilter;
    av.entryPoint.isEntryPointList = 0;
  }
  SettingsDialog nested;
  nested.id = DialogId::kAdvancedVideo;
  nested.avParam = av;
  // Time-code generation is fixed on for the plug-ins, whose time codes are not fixed and have no deck.
  nested.avParam.isCtrlGtcCheck = 1;
  nested.context = m_dialog->context;
  nested.context.tcMode = kQvUiTcNotFixed;
  nested.context.vtrControl = 0;
  nested.context.live = false;
  nested.context.deck = nullptr;
  // The nested dialog works on a copy, which replaces the caller's settings only after OK.
  if (m_nested->RunSettings(nested) == DialogResult::kOk) av = nested.avParam;
  UpdatePanel();
}

// Runs either audio dialog, chosen by id, on a copy of the settings and takes the copy back only
// after OK.
void MainSettingsDialogModel::RunAudio(DialogId id) {
  SettingsDialog nested;
  nested.id = id;
  nested.avParam = m_dialog->avParam;
  // Off-line, from the editing host's stereo audio.
  nested.request.dwStereoSource = 1;
  nested.context = m_dialog->context;
  nested.context.live = false;
  const uint32_t model = m_dialog->context.modelIndex;
  nested.context.autoDeemphasisModel = model == 3 || model == 4 || model == 8 || model == 9;
  if (m_nested->RunSettings(nested) == DialogResult::kOk) m_dialog->avParam = nested.avParam;
  // The audio bit rates chosen there enter the size estimates.
  UpdatePanel();
}

// Recomputes everything derived from the settings: the size lines, the required system rates and,
// in automatic mode, the system rate itself. It reads the bit rate, preference and automatic
// switch from the controls but the audio rates from the record, where RunAudio leaves them.
void MainSettingsDialogModel::UpdatePanel() {
  const SqvUiAvParam& av = m_dialog->avParam;
  const uint32_t units = static_cast<uint32_t>(Control(kIdBitRateSlider).value);
  const uint16_t preference = Preference();
  const bool automatic = Control(kIdAutoAdjust).checked;
  // The stored value is an index into the rate table. Capping it at the last entry keeps an
  // out-of-range record from reading past the table.
  const uint32_t ac3Rate = kAc3Rates[std::min<size_t>(av.fuwAc3BitRate, kAc3Rates.size() - 1)];
  const uint32_t mpegRate = kMpegAudioRates[std::min<size_t>(av.fuwMaBitRate, kMpegAudioRates.size() - 1)];
  auto dolby = [this](std::string label, double megabytes) {
    // Boards without Dolby Digital keep the line, empty.
    return DolbyModel() ? SizeLine{std::move(label), megabytes} : SizeLine{};
  };

  std::vector<SizeLine> lines;
  switch (OutputKind()) {
    case Kind::kElementary:
      // A line without a number, such as "Audio ES", is a heading for the bracketed lines below
      // it.
      lines = {{"Video ES", VideoEsMegabytes(units)},
               {"Audio ES", std::nullopt},
               {"[ PCM 48kHz 16bit 2ch ]", PcmEsMegabytes()},
               dolby("[ Dolby Digital ]", Ac3EsMegabytes(av.fuwAc3BitRate)),
               {"[ MPEG Audio ]", MpegEsMegabytes(av.fuwMaBitRate)}};
      break;
    case Kind::kVob:
      lines = {{"VOB File", std::nullopt},
               {"[ PCM 48kHz 16bit 2ch ]", VobPcmMegabytes(units, preference)},
               dolby("[ Dolby Digital ]", VobAc3Megabytes(units, preference, av.fuwAc3BitRate)),
               {"[ MPEG Audio ]", VobMpegMegabytes(units, preference, av.fuwMaBitRate)}};
      break;
    case Kind::kProgramStream:
      // In automatic mode the system rate follows the audio stream, so each audio kind gets its
      // own size. A manual rate alone fixes the size, and one line is enough.
      if (automatic) {
        lines = {{"PS File", std::nullopt},
                 {"[ MPEG Audio ]", PsFollowingMegabytes(units, mpegRate)},
                 dolby("[ Dolby Digital ]", PsFollowingMegabytes(units, ac3Rate))};
      } else {
        lines = {{"PS File", PsMegabytes(static_cast<uint32_t>(Control(kIdSystemSlider).value) * kUnit)}};
      }
      m_requiredMpeg = RequiredSystemRate(MpegAudioAllowanceKbps(av.fuwMaBitRate), units);
      // The table rate is divided by 1000 to match the kilobit figure passed for MPEG audio above:
      // 192000 would go in as 192.
      if (DolbyModel()) m_requiredDolby = RequiredSystemRate(ac3Rate / 1000, units);
      // Automatic mode adopts the MPEG audio requirement as the system rate, which Store later
      // writes; the Dolby requirement is kept apart.
      if (automatic) ShowSystemRate(m_requiredMpeg);
      break;
  }
  m_sizeLines = std::move(lines);

  std::string panel;
  for (const SizeLine& line : m_sizeLines) {
    if (!panel.empty()) panel += '\n';
    panel += line.label;
    // A tab separates label and size, and the number is padded to six characters: 45.3 gives "
    // 45.3 MB". Headings and the blank Dolby line get neither.
    if (line.megabytes) {
      panel += '\t';
      panel += sys::FormatText("%6.1f MB", *line.megabytes);
    }
  }
  SetText(kIdSizePanel, panel);

  auto required = [](uint32_t rate) { return sys::FormatText("%.1fM", rate / 1000000.0); };
  const bool ps = OutputKind() == Kind::kProgramStream;
  // Other output kinds have no system rate, so both fields are emptied.
  SetText(kIdRequiredMpeg, ps ? required(m_requiredMpeg) : std::string());
  SetText(kIdRequiredDolby, ps && DolbyModel() ? required(m_requiredDolby) : std::string());
}

// Only an explicit OK counts as consent. Callers use it before changing a setting the user made
// elsewhere, and stay in the dialog on any other answer.
bool MainSettingsDialogModel::Ask(uint32_t message) {
  return m_messages.Show(message, kCaptionParameters, MessageIcon::kWarning, MessageButtons::kOkCancel) ==
         MessageAnswer::kOk;
}

void MainSettingsDialogModel::OnOk() {
  // The refusal is used up by this one press, so pressing OK again goes on to the checks below.
  if (m_keepOpen) {
    m_keepOpen = false;
    return;
  }
  // Checked again here because the edit may still hold text that was never checked by leaving it.
  if (!CheckBitRate()) return;
  if (m_dialog->context.outputKind == kQvUiOutputEsWithAudioFile && !CheckAudioFile()) return;
  SqvUiAvParam& av = m_dialog->avParam;
  const bool vbr = Control(kIdVbr).checked;
  auto spliceOff = [&av] {
    av.isSplicingMode = 0;
    av.udwVBVInit = kNoSplicingVbv;
    av.udwVBVLast = kNoSplicingVbv;
    av.isNoSequenceEndCode = 0;
  };
  // VOB output does not go with splicing. Accepting clears isSplicingMode, so the variable-rate
  // test below does not ask a second time.
  if (OutputKind() == Kind::kVob && av.isSplicingMode != 0) {
    if (!Ask(6700)) return;
    spliceOff();
  }
  if (av.isSplicingMode != 0 && vbr) {
    if (!Ask(6675)) return;
    spliceOff();
  }
  // The forced filter and the loss of the entry-point list are each confirmed when they would
  // change something; scene-change detection is switched on without a question.
  if (Preference() == kAdaptivePreference) {
    if (av.fuwHorFilterMode != kAdaptiveFilter) {
      if (!Ask(6915)) return;
      av.fuwHorFilterMode = kAdaptiveFilter;
    }
    av.isSceneChangeDetect = 1;
    if (av.entryPoint.isEntryPointList != 0) {
      if (!Ask(6920)) return;
      av.entryPoint.isEntryPointList = 0;
    }
  }
  // Reached only when every check and question has passed, so a refusal leaves the control values
  // unstored and the dialog open.
  Store();
  EndDialog(ui::kEndOk);
}

void MainSettingsDialogModel::Store() {
  SqvUiAvParam& av = m_dialog->avParam;
  SqvUiIoParam& io = m_dialog->ioParam;
  const bool cbr = !Control(kIdVbr).checked;
  av.fuwEncodingForm = cbr ? 0 : 1;
  av.fuwPreference = Preference();
  io.isVobSplitFlg = Control(kIdVobOver1G).checked ? 1 : 0;
  av.udwVideoBitRate = static_cast<uint32_t>(Control(kIdBitRateSlider).value) * kUnit;
  if (ExtensionShown()) {
    // Turns the shown form back into the stored one: "*.m2v" and "m2v" both become ".m2v". The
    // star must go first, or the test for the dot would fail.
    std::string extension = Control(kIdExtension).text;
    if (extension.starts_with("*")) extension.erase(0, 1);
    if (!extension.starts_with(".")) extension.insert(0, ".");
    CopyText(io.szOutputEsVideoExtension, sizeof(io.szOutputEsVideoExtension), extension);
  }
  CopyText(io.szOutputAudioFileName, sizeof(io.szOutputAudioFileName), Control(kIdAudioFile).text);
  av.isAddTimeCode = Control(kIdEmbedTimeCode).checked ? 1 : 0;
  SqvUiPsParam& ps = io.psParam;
  const bool automatic = Control(kIdAutoAdjust).checked;
  ps.isAutoSystemBitRate = automatic ? 1 : 0;
  ps.udwSystemBitRate = m_systemRate;
  ps.isSystemRateControl = cbr ? 1 : 0;
  // Without a selection the first id, E0, is stored; item 3 gives E3.
  ps.udwVideoID = kFirstVideoId + static_cast<uint32_t>(std::max(Selected(kIdVideoId), 0));
  const int audioItem = Selected(kIdAudioId);
  // A pick from the combo outranks the remembered Dolby id. With neither, the id in the record is
  // left alone.
  if (audioItem >= 0) {
    ps.udwAudioID = kFirstAudioId + static_cast<uint32_t>(audioItem);
  } else if (m_dolbyAudioId) {
    ps.udwAudioID = kDolbyAudioId;
  }
  // With a manual rate both required rates are stored as that rate, and the computed ones are used
  // only in automatic mode.
  ps.udwRequiredBitRateMpeg = automatic ? m_requiredMpeg : m_systemRate;
  ps.udwRequiredBitRateDolby = automatic ? m_requiredDolby : m_systemRate;
}

// Answers an empty text when the key or its value cannot be read, so the about box is still
// called, just without a version.
std::string MainSettingsDialogModel::InstalledVersion() {
  sys::RegKey key;
  if (key.Open(sys::HKEY_LOCAL_MACHINE, kInstallKey) != 0) return {};
  std::string version;
  if (sys::RegGetString(key.Get(), "InstallVer", &version) != 0) return {};
  // The value is read into 256 bytes, its terminator among them.
  if (version.size() > 255) version.resize(255);
  return version;
}

}  // namespace qv::settings
