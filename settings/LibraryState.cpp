#include "settings/LibraryState.h"

#include "settings/ModelTable.h"

namespace qv::settings {

LibraryState::LibraryState() {
  for (int i = 0; i < kDialogCount; ++i) m_dialogs[i].id = static_cast<DialogId>(i);
}

LibraryState& LibraryState::Process() {
  static LibraryState state;
  return state;
}

uint32_t LibraryState::Initialize(const SqvUiInit& init) {
  ModeChange(init);
  if (const BoardModel* model = FindModel(init)) m_modelIndex = model->index;
  m_modelText = qv::settings::ModelText(init);
  m_hardwareGeneration = init.dwHardwareGeneration;
  return ModeCodeOf(init.dwActionMode);
}

void LibraryState::ModeChange(const SqvUiInit& init) {
  m_actionMode = init.dwActionMode;
  m_vtrControl = init.dwVtrControl;
}

}  // namespace qv::settings
