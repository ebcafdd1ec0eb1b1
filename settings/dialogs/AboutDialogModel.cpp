#include "settings/dialogs/AboutDialogModel.h"

namespace qv::settings {
namespace {

constexpr const char* kCaption = "About";
constexpr const char* kVersionPrefix = "DA-Rararudi  Version ";

}  // namespace

AboutDialogModel::AboutDialogModel(uint32_t modelIndex, std::string modelText, std::string version)
    : m_modelText(std::move(modelText)),
      m_version(std::move(version)),
      // The 790 series (model indexes 5-9) has the bitmap; the 570 series and the KR-540C (10) have not.
      m_compact(modelIndex <= 4 || modelIndex >= 10) {}

void AboutDialogModel::OnInitDialog() {
  SetCaption(kCaption);
  SetText(kIdModelText, m_modelText);
  SetText(kIdVersion, kVersionPrefix + m_version);
  Show(kIdBitmap, !m_compact);
  Show(ui::kEndOk, !m_compact);
  Show(kIdCompactOk, m_compact);
}

void AboutDialogModel::OnCommand(int id) {
  if (id == kIdCompactOk) OnOk();
}

}  // namespace qv::settings
