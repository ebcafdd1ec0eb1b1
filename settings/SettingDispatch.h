#pragma once
// qvUiSetting: which dialog runs, what it is given, and how its edits reach the caller's records.

#include <cstdint>
#include <optional>

#include "QvMpgUIRecords.h"
#include "settings/DialogHost.h"
#include "settings/LibraryState.h"

namespace qv::settings {

/// The arguments of qvUiSetting that the library reads.
struct SettingCall {
  uint32_t modeCode = 0;
  const SqvUiCustom* request = nullptr;
  uint16_t outputKind = 0;
  SqvUiParam* in = nullptr;
  SqvUiParam* out = nullptr;
  SqvUiResult* result = nullptr;
  uint16_t tcMode = 0;
};

/// The main dialog for the plug-ins' mode codes whatever the page; else the dialog of `page`; none for a page
/// without a dialog.
[[nodiscard]] std::optional<DialogId> SettingDialogFor(uint32_t modeCode, uint32_t page);
/// Whether the dialog edits IoParam and whether it edits avParam (the main dialog edits both).
[[nodiscard]] bool EditsIoParam(DialogId id);
[[nodiscard]] bool EditsAvParam(DialogId id);

/// Runs the dialog of the call on the host. The dialog's object takes the request, the parts it edits and the
/// run's values. After OK the main dialog's parts are written back into the input record, which is then copied
/// whole to the output record; a page copies the input record whole to the output record and then its edited
/// part over it, leaving the input as it was. After Cancel only isCancelled (1) is written. Either way the result
/// then takes the dialog's closing position. The records may be one and the same.
/// kQvUiOk; also for a page without a dialog, which writes nothing. kQvUiBadArgument for a NULL record.
/// kQvUiNotAvailable when the host has no such dialog: isCancelled is 1 and nothing else is written.
[[nodiscard]] uint16_t RunSetting(LibraryState& state, DialogHost& host, const SettingCall& call);

}  // namespace qv::settings
