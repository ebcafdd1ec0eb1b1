#pragma once
// The settings library's process-wide state: what qvUiInitialize, qvUiModeChange, qvUiVtrCallBackSetup and
// qvUiAudioFormatSet keep, and one object per dialog.

#include <array>
#include <cstdint>

#include "QvMpgUIRecords.h"
#include "settings/DeckCallbacks.h"
#include "settings/DialogHost.h"

namespace qv::settings {

/// One instance lives from the library's load to its unload (Process()); tests make their own. Not thread-safe:
/// the exports are called from one thread at a time.
class LibraryState {
 public:
  LibraryState();

  static LibraryState& Process();

  /// qvUiInitialize: takes the action mode, deck flag, model and hardware generation, and returns the mode code.
  /// When no model matches, the model index keeps its previous value and the text names the option words.
  [[nodiscard]] uint32_t Initialize(const SqvUiInit& init);
  /// qvUiModeChange: takes the action mode and the deck flag only.
  void ModeChange(const SqvUiInit& init);

  uint32_t ActionMode() const { return m_actionMode; }
  uint32_t VtrControl() const { return m_vtrControl; }
  uint32_t ModelIndex() const { return m_modelIndex; }
  /// Zero-padded to its 32 bytes and terminated.
  const std::array<char, 32>& ModelText() const { return m_modelText; }
  uint32_t HardwareGeneration() const { return m_hardwareGeneration; }

  DeckCallbacks& Deck() { return m_deck; }
  const DeckCallbacks& Deck() const { return m_deck; }

  uint16_t AudioFormat() const { return m_audioFormat; }
  void SetAudioFormat(uint16_t format) { m_audioFormat = format; }

  SettingsDialog& Dialog(DialogId id) { return m_dialogs[static_cast<size_t>(id)]; }
  TimeCodeDialog& TimeCode() { return m_timeCode; }
  EntryPointDialog& EntryPoints() { return m_entryPoints; }

 private:
  uint32_t m_actionMode = 0;
  uint32_t m_vtrControl = 0;
  uint32_t m_modelIndex = 0;
  std::array<char, 32> m_modelText{};
  uint32_t m_hardwareGeneration = 0;
  DeckCallbacks m_deck;
  uint16_t m_audioFormat = 0;
  std::array<SettingsDialog, kDialogCount> m_dialogs;
  TimeCodeDialog m_timeCode;
  EntryPointDialog m_entryPoints;
};

}  // namespace qv::settings
