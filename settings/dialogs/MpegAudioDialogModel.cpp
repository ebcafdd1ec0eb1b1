/*
 * Moves the MPEG audio fields of avParam into list items and check marks, and back on OK. Bit
 * rates are stored as indexes into kMpegAudioRates, while the list shows only a window of that
 * table, so RateOffset converts between item and index in both directions. SetConfig is the common
 * path for opening, a change of coding mode and Default: it records m_shownConfig, rebuilds the
 * rate list and enables what the mode allows. Check marks for the channel must be set before it,
 * because it also refreshes the labels that depend on them. Until OK, avParam is only read.
 */
#include "settings/dialogs/MpegAudioDialogModel.h"

#include <algorithm>

#include "settings/dialogs/AudioRates.h"

namespace qv::settings {
namespace {

// These are positions in the lists filled by OnInitDialog and also the stored values, so
// reordering a list would change the meaning of stored settings.
constexpr int kJointAuto = 0;
constexpr int kJointOff = 2;
constexpr int kEmphasisNone = 0;
constexpr int kEmphasisAuto = 3;

// 1+1 counts as two channels, so it shares the rate list of 2/0.
bool TwoChannels(uint16_t config) { return config != MpegAudioDialogModel::kSingle; }

}  // namespace

MpegAudioDialogModel::MpegAudioDialogModel(SettingsDialog& dialog, ui::UiServices services) : m_dialog(&dialog) {
  (void)services;  // nothing here asks the user anything
}

// One channel starts at index 1 for VOB and 0 otherwise; two channels start at 5 for a transport
// stream and 4 otherwise. Item 2 of a two-channel VOB list is thus index 6.
int MpegAudioDialogModel::RateOffset(uint16_t config, uint16_t outputKind) {
  if (!TwoChannels(config)) return outputKind == kQvUiOutputVob ? 1 : 0;
  return outputKind == kQvUiOutputTs ? 5 : 4;
}

int MpegAudioDialogModel::RateCount(uint16_t config, uint16_t outputKind) {
  // One channel ends at 192000 bit/s (index 7), two channels at 384000 (index 11).
  const int last = TwoChannels(config) ? 11 : 7;
  // Both ends are included: two channels give 11 - 4 + 1 = 8 items, or 7 for a transport stream;
  // one channel gives 8, or 7 for VOB.
  return last - RateOffset(config, outputKind) + 1;
}

bool MpegAudioDialogModel::Vob() const { return m_dialog->context.outputKind == kQvUiOutputVob; }

bool MpegAudioDialogModel::StereoSource() const {
  return m_dialog->context.live || m_dialog->request.dwStereoSource != 0;
}

// Decides whether the emphasis list has its fourth item; it needs live input as well as one of
// these models.
bool MpegAudioDialogModel::AutoEmphasis() const {
  const uint32_t model = m_dialog->context.modelIndex;
  return m_dialog->context.live && (model == 3 || model == 4 || model == 8 || model == 9);
}

int MpegAudioDialogModel::ConfigOfItem(int item) const {
  if (item < 0) return -1;
  // The VOB list skips 1+1, so its item 1 is configuration 2; in the other lists item and
  // configuration are equal.
  if (Vob()) return item == 0 ? kSingle : kStereo;
  return item;
}

int MpegAudioDialogModel::ItemOfConfig(uint16_t config) const {
  if (Vob()) {
    if (config == kSingle) return 0;
    return config == kStereo ? 1 : -1;
  }
  return config <= kStereo ? config : -1;
}

// Without a selection this is the configuration whose rates are on show, so a stored 1+1 in a VOB
// keeps its two-channel offset when OK converts the rate.
uint16_t MpegAudioDialogModel::Config() const {
  const int config = ConfigOfItem(Selected(kIdCodingMode));
  return config < 0 ? m_shownConfig : static_cast<uint16_t>(config);
}

void MpegAudioDialogModel::OnInitDialog() {
  const SqvUiAvParam& av = m_dialog->avParam;
  if (const auto caption = DialogCaption(DialogId::kMpegAudio, m_dialog->request)) SetCaption(*caption);

  if (Vob()) {
    SetItems(kIdCodingMode, {"1/0 Single (C)", "2/0 Stereo (L,R)"});
  } else {
    SetItems(kIdCodingMode, {"1/0 Single (C)", "1+1 Dual (Ch1,Ch2)", "2/0 Stereo (L,R)"});
  }
  SetItems(kIdJointStereo, {"Auto", "On", "Off"});
  std::vector<std::string> emphasis = {"None", "50/15 microseconds", "CCITT J.17"};
  if (AutoEmphasis()) emphasis.emplace_back("Auto");
  SetItems(kIdEmphasis, std::move(emphasis));

  // A configuration the list lacks (1+1 for a VOB) is shown with the two-channel rates and no mode selected.
  const uint16_t config = av.fuwMaConfigration <= kStereo ? av.fuwMaConfigration : kStereo;
  SetSelection(kIdCodingMode, {ItemOfConfig(config)});
  SetCheck(kIdChannelL, av.fuwMaChannelSel == 0);
  SetCheck(kIdChannelR, av.fuwMaChannelSel != 0);
  SetSelection(kIdJointStereo, {av.fuwMaJointStereo});
  // The stored index becomes an item: index 8 with two channels in a VOB is item 8 - 4 = 4. An
  // index below the window gives a negative item, which names no entry.
  SetConfig(config, static_cast<int>(av.fuwMaBitRate) - RateOffset(config, m_dialog->context.outputKind));

  SetCheck(kIdLowpass, av.isMaBandwidthLowpass != 0);
  SetCheck(kIdCrc, av.isMaCRC != 0);
  SetCheck(kIdPrivateBit, av.isMaPrivateBit != 0);
  SetCheck(kIdCopyright, av.isMaCopyrightBit != 0);
  SetCheck(kIdOriginal, av.isMaOriginalBitStream != 0);
  SetSelection(kIdEmphasis, {av.fuwMaEmphasisItem});

  if (!StereoSource()) {
    Enable(kIdCodingMode, false);
    Enable(kIdChannelL, false);
    Enable(kIdChannelR, false);
  }
}

// `rateItem` counts within the new list, so callers must convert it before the call.
void MpegAudioDialogModel::SetConfig(uint16_t config, int rateItem) {
  m_shownConfig = config;
  std::vector<std::string> items;
  const int offset = RateOffset(config, m_dialog->context.outputKind);
  const int count = RateCount(config, m_dialog->context.outputKind);
  for (int item = 0; item < count; ++item) {
    items.push_back(RateItem(kMpegAudioRates[static_cast<size_t>(offset + item)]));
  }
  SetItems(kIdBitRate, std::move(items));
  SetSelection(kIdBitRate, {rateItem});
  // Picking a side makes sense only for 1/0 and 1+1, and only with a stereo source; joint stereo
  // applies to 2/0 alone.
  const bool channels = config != kStereo && StereoSource();
  Enable(kIdChannelL, channels);
  Enable(kIdChannelR, channels);
  Enable(kIdJointStereo, config == kStereo);
  ShowChannelLabels();
}

void MpegAudioDialogModel::ShowChannelLabels() {
  const uint16_t config = m_shownConfig;
  SetText(kIdChannelFirstLabel, config == kSingle ? "C" : config == kDual ? "Ch1" : "");
  SetText(kIdChannelSecondLabel, config == kDual ? "Ch2" : "");
  // Ch2 takes the side that Ch1 leaves: with R checked, Ch1 is fed from R and Ch2 from L.
  SetText(kIdChannelSecondSide, config == kDual ? (Control(kIdChannelR).checked ? "L" : "R") : "");
}

void MpegAudioDialogModel::OnSelectionChanged(int id) {
  if (id != kIdCodingMode) return;
  const uint16_t config = Config();
  const uint16_t kind = m_dialog->context.outputKind;
  int item = Selected(kIdBitRate);
  // m_shownConfig still holds the old mode here. Between 1+1 and 2/0 the list is the same, so the
  // item stands; a missing selection stays missing.
  if (TwoChannels(config) != TwoChannels(m_shownConfig) && item >= 0) {
    // Keep the rate where the new list has it: the one-channel list starts lower by this many rates.
    const int shift = RateOffset(kDual, kind) - RateOffset(kSingle, kind);
    // For VOB the shift is 4 - 1 = 3. One-channel item 5 (index 6) becomes item 2, the same index;
    // item 1 (index 2) has no counterpart and becomes 0. Back the other way, item 4 (index 8)
    // would be 7 and is held at 6, the last one.
    if (TwoChannels(config)) {
      item = std::max(item - shift, 0);
    } else {
      item += shift;
      if (item >= RateCount(config, kind)) item = RateCount(config, kind) - 1;
    }
  }
  SetConfig(config, item);
}

void MpegAudioDialogModel::OnCommand(int id) {
  switch (id) {
    case kIdChannelL:
    case kIdChannelR:
      // The radio pair is settled first, as the label reads the state of R.
      CheckRadio({kIdChannelL, kIdChannelR}, id);
      ShowChannelLabels();
      break;
    case kIdDefault:
      Defaults();
      break;
    default:
      break;
  }
}

void MpegAudioDialogModel::Defaults() {
  const uint16_t config = StereoSource() ? kStereo : kSingle;
  SetSelection(kIdCodingMode, {ItemOfConfig(config)});
  // Set ahead of SetConfig, which reads R for the Ch2 label.
  SetCheck(kIdChannelL, true);
  SetCheck(kIdChannelR, false);
  // With two channels both items mean index 8: 3 + 5 for a transport stream, 4 + 4 otherwise.
  SetConfig(config, m_dialog->context.outputKind == kQvUiOutputTs ? 3 : 4);
  SetCheck(kIdCrc, true);
  SetCheck(kIdPrivateBit, false);
  SetCheck(kIdCopyright, true);
  SetCheck(kIdOriginal, true);
  // A VOB defaults to no emphasis even where its list offers Auto.
  SetSelection(kIdEmphasis, {AutoEmphasis() && !Vob() ? kEmphasisAuto : kEmphasisNone});
  SetCheck(kIdLowpass, false);
  SetSelection(kIdJointStereo, {StereoSource() ? kJointAuto : kJointOff});
}

void MpegAudioDialogModel::OnOk() {
  SqvUiAvParam& av = m_dialog->avParam;
  const uint16_t config = Config();
  // With no mode selected the stored configuration survives, such as 1+1 in a VOB.
  if (Selected(kIdCodingMode) >= 0) av.fuwMaConfigration = config;
  av.fuwMaChannelSel = Control(kIdChannelR).checked ? 1 : 0;
  // A list without a selection (a stored value that the list does not offer) leaves its field as it was.
  if (const int item = Selected(kIdBitRate); item >= 0) {
    av.fuwMaBitRate = static_cast<uint16_t>(item + RateOffset(config, m_dialog->context.outputKind));
  }
  av.isMaBandwidthLowpass = Control(kIdLowpass).checked ? 1 : 0;
  // Joint stereo is disabled outside 2/0, so Off is stored whatever the list shows.
  if (config != kStereo) {
    av.fuwMaJointStereo = kJointOff;
  } else if (const int item = Selected(kIdJointStereo); item >= 0) {
    av.fuwMaJointStereo = static_cast<uint16_t>(item);
  }
  av.isMaCRC = Control(kIdCrc).checked ? 1 : 0;
  av.isMaPrivateBit = Control(kIdPrivateBit).checked ? 1 : 0;
  av.isMaCopyrightBit = Control(kIdCopyright).checked ? 1 : 0;
  av.isMaOriginalBitStream = Control(kIdOriginal).checked ? 1 : 0;
  if (const int item = Selected(kIdEmphasis); item >= 0) av.fuwMaEmphasisItem = static_cast<uint16_t>(item);
  EndDialog(ui::kEndOk);
}

}  // namespace qv::settings
