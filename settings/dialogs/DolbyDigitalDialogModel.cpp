/*
 * Shows the working copy avParam in the controls and writes the controls back on OK; until then
 * avParam is not changed. Most lists are laid out so that the item number is the stored value. The
 * bit-rate list is the exception: its items count from the first code of the coding mode, so a
 * change of mode goes through SetCodingMode, which swaps the list and selects the item again.
 * m_shownMode holds the mode whose rates are on show, and OnSelectionChanged needs it to convert
 * the old item.
 */
#include "settings/dialogs/DolbyDigitalDialogModel.h"

#include <cstdio>

#include "settings/dialogs/AudioRates.h"
#include "settings/dialogs/DialogMessages.h"

namespace qv::settings {
namespace {

using ui::MessageButtons;
using ui::MessageIcon;

constexpr uint32_t kCaptionParameters = 7135;
constexpr uint32_t kMessageNoLowRateForStereo = 8040;

// Default list items and values.
constexpr int kDefaultRateItem = 4;
constexpr int kDefaultCompression = 1;           // Film Standard
constexpr int kDefaultMixLevel = 25;             // 105 dB
constexpr int kDefaultRoomType = 2;              // Small Room
constexpr int kDefaultDialogNormalization = 26;  // -27 dB

constexpr int kDeemphasisOff = 0;
constexpr int kDeemphasisAuto = 2;

// Item 0 is the rate of firstCode and the last is code 18, so 1/0 gets 16 items and 2/0 gets 13.
std::vector<std::string> RateItems(uint16_t firstCode) {
  std::vector<std::string> items;
  for (size_t code = firstCode; code < kAc3Rates.size(); ++code) items.push_back(RateItem(kAc3Rates[code]));
  return items;
}

// The format must take two ints, the running number and the value shown beside it. For the mixing
// level, row 25 gives "25 ( 105 dB )".
std::vector<std::string> Numbered(int count, const char* format, int first, int shown) {
  std::vector<std::string> items;
  char text[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(text, sizeof(text), format, first + i, shown + i);
    items.emplace_back(text);
  }
  return items;
}

}  // namespace

DolbyDigitalDialogModel::DolbyDigitalDialogModel(SettingsDialog& dialog, ui::UiServices services)
    : m_dialog(&dialog), m_messages(services.messages, SettingsMessageLookup()) {}

// Any value but kMono counts as 2/0.
uint16_t DolbyDigitalDialogModel::FirstCode(int codingMode) {
  return codingMode == kMono ? kAc3FirstCodeMono : kAc3FirstCodeStereo;
}

bool DolbyDigitalDialogModel::MonoOnly() const {
  return !m_dialog->context.live && m_dialog->request.dwStereoSource == 0;
}

bool DolbyDigitalDialogModel::AutoDeemphasis() const {
  return m_dialog->context.live && m_dialog->context.autoDeemphasisModel;
}

// A list without a selection reads as 2/0, so OnOk tests the selection itself before it stores the
// mode.
int DolbyDigitalDialogModel::CodingMode() const { return Selected(kIdCodingMode) == kMono ? kMono : kStereo; }

void DolbyDigitalDialogModel::OnInitDialog() {
  const SqvUiAvParam& av = m_dialog->avParam;
  if (const auto caption = DialogCaption(DialogId::kDolbyDigital, m_dialog->request)) SetCaption(*caption);

  SetItems(kIdCodingMode, {"1/0 (C)", "2/0 (L,R)"});
  SetItems(kIdBitStreamMode,
           {"complete main (CM)", "music and effects (ME)", "visually impaired (VI)", "hearing impaired (HI)",
            "dialogue (D)", "commentary (C)", "emergency (E)", "voice over (VO) / karaoke"});
  SetItems(kIdCompression, {"None", "Film Standard", "Film Light", "Music Standard", "Music Light", "Speech"});
  std::vector<std::string> deemphasis = {"off", "on"};
  // Appended last so that it lands on item 2, the value of kDeemphasisAuto.
  if (AutoDeemphasis()) deemphasis.emplace_back("auto");
  SetItems(kIdDeemphasis, std::move(deemphasis));
  SetItems(kIdSurround, {"not indicated", "Not Dolby Surround encoded", "Dolby Surround encoded"});
  SetItems(kIdMixLevel, Numbered(32, "%d ( %d dB )", 0, 80));
  SetItems(kIdRoomType, {"Not Indicated", "Large Room", "Small Room"});
  std::vector<std::string> normalization;
  // Item n reads -(n + 1) dB: item 0 is -1 dB and item 26 is -27 dB.
  for (int db = 1; db <= 31; ++db) normalization.push_back("-" + std::to_string(db) + " dB");
  SetItems(kIdDialogNormalization, std::move(normalization));

  int mode = av.fuwAudioCodingMode == kMono ? kMono : kStereo;
  uint16_t channel = av.fuwAudioCodingCenterChannelMode;
  // A one-channel source overrides the stored mode and channel on screen; avParam takes these
  // values only if the user presses OK.
  if (MonoOnly()) {
    mode = kMono;
    channel = 0;
  }
  Select(kIdCodingMode, mode);
  SetCheck(kIdChannelL, channel == 0);
  SetCheck(kIdChannelR, channel != 0);
  // The stored code becomes an item by taking off the first code of the list: code 10 in 2/0 is
  // item 10 - 6 = 4, 192000 bit/s. A code below the first gives a negative number, which matches
  // no item.
  SetCodingMode(mode, static_cast<int>(av.fuwAc3BitRate) - FirstCode(mode));

  Select(kIdBitStreamMode, av.fuwBitStreamMode);
  Select(kIdCompression, av.fuwDRangeCompMode);
  SetCheck(kIdRfProtection, av.isDRangeCompRF != 0);
  SetCheck(kIdLowpass, av.isCHBWLowpassFilter != 0);
  SetCheck(kIdDcFilter, av.isDCHighpassFilter != 0);
  // Off-line there is no digital input whose emphasis could be followed.
  const int deemphasisItem =
      !m_dialog->context.live && av.fuwDigitalDeempasis == kDeemphasisAuto ? kDeemphasisOff : av.fuwDigitalDeempasis;
  // When a stored "auto" is shown as off, OK stores off.
  Select(kIdDeemphasis, deemphasisItem);
  Select(kIdSurround, av.fuwSurroundMode);
  SetCheck(kIdCopyright, av.isCopyrightProtected != 0);
  SetCheck(kIdOriginal, av.isOriginal != 0);
  SetCheck(kIdProductionInfo, av.isCh1ProductionInfoExist != 0);
  Select(kIdMixLevel, av.fuwCh1MixLevel);
  Select(kIdRoomType, av.fuwCh1RoomType);
  Select(kIdDialogNormalization, av.fuwCh1DialogNormalization);
  EnableProductionInfo();

  if (MonoOnly()) {
    Enable(kIdCodingMode, false);
    Enable(kIdChannelL, false);
    Enable(kIdChannelR, false);
  }
}

// Callers select the mode in its own list; this brings the rest into line with it. The rates are
// replaced before the selection because `item` counts in the new list. The L and R choice belongs
// to 1/0 and the surround mode to 2/0, so one of the two is disabled in either mode.
void DolbyDigitalDialogModel::SetCodingMode(int mode, int item) {
  m_shownMode = mode;
  SetItems(kIdBitRate, RateItems(FirstCode(mode)));
  Select(kIdBitRate, item);
  const bool channelsFree = mode == kMono && !MonoOnly();
  Enable(kIdChannelL, channelsFree);
  Enable(kIdChannelR, channelsFree);
  Enable(kIdSurround, mode == kStereo);
}

// OnInitDialog and Defaults call this after they set the check box themselves. OnOk stores both
// lists whether they are enabled or not.
void DolbyDigitalDialogModel::EnableProductionInfo() {
  const bool on = Control(kIdProductionInfo).checked;
  Enable(kIdMixLevel, on);
  Enable(kIdRoomType, on);
}

void DolbyDigitalDialogModel::OnSelectionChanged(int id) {
  if (id != kIdCodingMode) return;
  const int mode = CodingMode();
  // Choosing the mode already shown must not shift the rate a second time.
  if (mode == m_shownMode) return;
  int item = Selected(kIdBitRate);
  // The same rate in the other list: the lists differ by their first three rates.
  const int shift = kAc3FirstCodeStereo - kAc3FirstCodeMono;
  // The 1/0 list starts three codes lower, so a rate sits three items further down: 192000 bit/s
  // is item 4 in 2/0 and item 7 in 1/0. A missing selection stays missing.
  if (mode == kMono) {
    item = item < 0 ? item : item + shift;
  } else if (item >= 0) {
    // Items 0 to 2 of the 1/0 list (56000, 64000 and 80000 bit/s) have no counterpart in 2/0. They
    // bring up the warning and fall to item 0, which is 96000 bit/s.
    item -= shift;
    if (item < 0) {
      (void)m_messages.Show(kMessageNoLowRateForStereo, kCaptionParameters, MessageIcon::kWarning);
      item = 0;
    }
  }
  SetCodingMode(mode, item);
}

void DolbyDigitalDialogModel::OnCommand(int id) {
  switch (id) {
    case kIdChannelL:
    case kIdChannelR:
      // The view switches Qt's own grouping off, so checking one button unchecks the other only
      // through this call.
      CheckRadio({kIdChannelL, kIdChannelR}, id);
      break;
    case kIdProductionInfo:
      EnableProductionInfo();
      break;
    case kIdDefault:
      Defaults();
      break;
    default:
      break;
  }
}

// Changes the controls alone, so the defaults reach avParam with OK.
void DolbyDigitalDialogModel::Defaults() {
  const int mode = MonoOnly() ? kMono : kStereo;
  Select(kIdCodingMode, mode);
  SetCheck(kIdChannelL, true);
  SetCheck(kIdChannelR, false);
  // The same item means a different rate in each mode: 4 is code 7, 112000 bit/s, in 1/0 and code
  // 10, 192000 bit/s, in 2/0.
  SetCodingMode(mode, kDefaultRateItem);
  Select(kIdBitStreamMode, 0);
  Select(kIdCompression, kDefaultCompression);
  SetCheck(kIdRfProtection, true);
  SetCheck(kIdLowpass, true);
  SetCheck(kIdDcFilter, true);
  // Item 2 is in the list only when AutoDeemphasis() holds, so the default follows the same test.
  Select(kIdDeemphasis, AutoDeemphasis() ? kDeemphasisAuto : kDeemphasisOff);
  Select(kIdSurround, 0);
  SetCheck(kIdCopyright, true);
  SetCheck(kIdOriginal, true);
  SetCheck(kIdProductionInfo, false);
  Select(kIdMixLevel, kDefaultMixLevel);
  Select(kIdRoomType, kDefaultRoomType);
  Select(kIdDialogNormalization, kDefaultDialogNormalization);
  EnableProductionInfo();
}

void DolbyDigitalDialogModel::OnOk() {
  SqvUiAvParam& av = m_dialog->avParam;
  // A list without a selection (a stored value that the list does not offer) leaves its field as it was.
  auto store = [this](int id, uint16_t& field, int offset = 0) {
    if (const int item = Selected(id); item >= 0) field = static_cast<uint16_t>(item + offset);
  };
  const int mode = CodingMode();
  if (Selected(kIdCodingMode) >= 0) av.fuwAudioCodingMode = static_cast<uint16_t>(mode);
  // Stored in 2/0 as well, where the two buttons are disabled but keep their checks.
  av.fuwAudioCodingCenterChannelMode = Control(kIdChannelR).checked ? 1 : 0;
  store(kIdBitStreamMode, av.fuwBitStreamMode);
  // Adds back the first code that OnInitDialog took off: item 4 is stored as 10 in 2/0 and as 7 in
  // 1/0. The offset has to come from the mode now selected, whose rates the list shows.
  store(kIdBitRate, av.fuwAc3BitRate, FirstCode(mode));
  store(kIdCompression, av.fuwDRangeCompMode);
  av.isDRangeCompRF = Control(kIdRfProtection).checked ? 1 : 0;
  av.isCHBWLowpassFilter = Control(kIdLowpass).checked ? 1 : 0;
  av.isDCHighpassFilter = Control(kIdDcFilter).checked ? 1 : 0;
  store(kIdDeemphasis, av.fuwDigitalDeempasis);
  store(kIdSurround, av.fuwSurroundMode);
  av.isCopyrightProtected = Control(kIdCopyright).checked ? 1 : 0;
  av.isOriginal = Control(kIdOriginal).checked ? 1 : 0;
  av.isCh1ProductionInfoExist = Control(kIdProductionInfo).checked ? 1 : 0;
  store(kIdMixLevel, av.fuwCh1MixLevel);
  store(kIdRoomType, av.fuwCh1RoomType);
  store(kIdDialogNormalization, av.fuwCh1DialogNormalization);
  EndDialog(ui::kEndOk);
}

}  // namespace qv::settings
