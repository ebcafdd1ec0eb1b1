#pragma once
// The dialogs of the settings library as the exports see them: a dialog object per dialog that keeps its working
// copies between runs, and a host that runs a dialog on its object modally. The exports fill the object, ask the
// host to run it and take the edited copies back after OK; how a dialog looks and checks its controls is the
// host's. The host in use is process-wide: the built-in one (QtDialogHost) shows the Qt views and answers
// kNotBuilt where it cannot show them; tests install a scripted host.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QvMpgUIRecords.h"
#include "settings/DeckCallbacks.h"

namespace qv::settings {

/// The dialogs that qvUiSetting runs.
enum class DialogId : uint8_t {
  kMain,           // the plug-ins' main settings dialog
  kAdvancedInput,  // page 1
  kSystemTs,       // page 2
  kSystemPs,       // page 3
  kAdvancedVideo,  // page 8
  kDolbyDigital,   // page 32
  kMpegAudio,      // page 64
};
constexpr int kDialogCount = 7;

enum class DialogResult : uint8_t {
  kOk,
  kCancel,
  kNotBuilt,  // the host cannot show the dialog: nothing was shown and nothing edited
};

/// What qvUiSetting gives a settings dialog besides its working copies; each dialog reads the values it uses.
struct SettingContext {
  uint32_t modelIndex = 0;
  std::string modelText;
  uint32_t hardwareGeneration = 0;
  uint16_t outputKind = 0;  // kQvUiOutput...
  uint16_t tcMode = 0;
  uint32_t vtrControl = 0;
  bool live = false;                 // mode code kQvUiModeLive
  bool autoDeemphasisModel = false;  // model indexes 3, 4, 8 and 9 (Dolby Digital's automatic de-emphasis)
  uint16_t audioFormat = 0;          // qvUiAudioFormatSet's word (program-stream System Parameters)
  const DeckCallbacks* deck = nullptr;
};

/// A settings dialog's object: the request, the working copies of the record parts, the run's values, and where
/// the dialog stood when it closed. Kept from one run to the next; every run overwrites the request, the copies
/// and the context before the dialog opens.
struct SettingsDialog {
  DialogId id = DialogId::kMain;
  SqvUiCustom request{};
  SqvUiIoParam ioParam{};
  SqvUiAvParam avParam{};
  SettingContext context;
  // Set by the dialog after OK or Cancel: the position that SqvUiResult reports.
  int32_t posX = 0;
  int32_t posY = 0;
};

/// Set Time-Code (qvUiTCSetting).
struct TimeCodeDialog {
  uint16_t purpose = 0;  // 0 start, 1 stop, 3 time-code generation start, 4 entry point
  uint16_t tcMode = 0;
  uint32_t vtrControl = 0;
  const DeckCallbacks* deck = nullptr;
  SqvTimeCode timeCode{};  // set by the dialog after OK
};

/// Setting Entry Points (SetEntryPoint).
struct EntryPointDialog {
  uint16_t tcMode = 0;
  uint32_t vtrControl = 0;
  DeckCallbacks deck;                // the registered callbacks with SetEntryPoint's seek
  std::vector<SqvTimeCode> entries;  // the caller's list; after OK the edited one, at most 256 entries
};

/// Runs the library's dialogs modally on the caller's thread.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  [[nodiscard]] virtual DialogResult RunSettings(SettingsDialog& dialog) = 0;
  [[nodiscard]] virtual DialogResult RunTimeCode(TimeCodeDialog& dialog) = 0;
  [[nodiscard]] virtual DialogResult RunEntryPoints(EntryPointDialog& dialog) = 0;
  /// The library application's main window, or NULL when it has none.
  [[nodiscard]] virtual void* MainWindow() const = 0;
};

/// The host of this process: the one given to SetDialogHost, else the built-in one.
DialogHost& CurrentDialogHost();
/// Installs `host` (borrowed: it must stay until it is replaced); NULL returns to the built-in host.
void SetDialogHost(DialogHost* host);

/// The caption message of a page dialog (9000-9009); none for the main dialog, which keeps its own.
[[nodiscard]] std::optional<uint32_t> CaptionMessage(DialogId id);
/// The caption a dialog shows: the request's title when it is not empty (at most its 32 characters), else the
/// dialog's caption message; none when the dialog keeps its own caption.
[[nodiscard]] std::optional<std::string> DialogCaption(DialogId id, const SqvUiCustom& request);

}  // namespace qv::settings
