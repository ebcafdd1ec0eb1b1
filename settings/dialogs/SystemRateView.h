#pragma once
// The system bit-rate controls of both System Parameters views (SystemRateEdit keeps their rules).

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/SystemRateEdit.h"

class QGroupBox;

namespace qv::settings {

/// A "System Bit-Rate" group with the automatic-adjust check box, the edit and the slider bound to `ids` on
/// `view`; `maximum` labels the slider's upper end.
QGroupBox* SystemRateGroup(ui::ModelDialog& view, const SystemRateEdit::Ids& ids, const QString& maximum);

}  // namespace qv::settings
