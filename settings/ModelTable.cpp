#include "settings/ModelTable.h"

#include <cstdio>

namespace qv::settings {
namespace {

constexpr BoardModel kModels[] = {
    {0, 1, 1, 1, 0, "KR-570NN (S/N : %05d)"},  //
    {0, 0, 0, 0, 1, "KR-570SA (S/N : %05d)"},  //
    {0, 0, 0, 1, 2, "KR-570CA (S/N : %05d)"},  //
    {0, 1, 0, 1, 3, "KR-570CD (S/N : %05d)"},  //
    {0, 1, 1, 0, 4, "KR-570DD (S/N : %05d)"},  //
    {1, 1, 1, 1, 5, "KR-790NN (S/N : %05d)"},  //
    {1, 0, 0, 0, 6, "KR-790SA (S/N : %05d)"},  //
    {1, 0, 0, 1, 7, "KR-790CA (S/N : %05d)"},  //
    {1, 1, 0, 1, 8, "KR-790CD (S/N : %05d)"},  //
    {1, 1, 1, 0, 9, "KR-790DD (S/N : %05d)"},  //
    {0, 0, 0, 2, 10, "KR-540C (S/N : %05d)"},  //
};

constexpr uint32_t kModeCodes[] = {kQvUiModeLive, kQvUiModeFile, kQvUiModeEsPlugIn, kQvUiModeVobPlugIn,
                                   kQvUiModePsPlugIn};

}  // namespace

const BoardModel* FindModel(const SqvUiInit& init) {
  for (const BoardModel& model : kModels) {
    if (model.boardType == init.dwBoardType && model.option1 == init.dwBoardOption1 &&
        model.option2 == init.dwBoardOption2 && model.option3 == init.dwBoardOption3) {
      return &model;
    }
  }
  return nullptr;
}

std::array<char, 32> ModelText(const SqvUiInit& init) {
  std::array<char, 32> text{};
  // The words are printed as the signed numbers they were always shown as; snprintf keeps any of them within the
  // 32 bytes (four large option words would not fit).
  if (const BoardModel* model = FindModel(init)) {
    std::snprintf(text.data(), text.size(), model->format, static_cast<int>(init.dwBoardID));
  } else {
    std::snprintf(text.data(), text.size(), "%d-%d-%d-%d)", static_cast<int>(init.dwBoardType),
                  static_cast<int>(init.dwBoardOption1), static_cast<int>(init.dwBoardOption2),
                  static_cast<int>(init.dwBoardOption3));
  }
  return text;
}

uint32_t ModeCodeOf(uint32_t actionMode) {
  return actionMode < std::size(kModeCodes) ? kModeCodes[actionMode] : kQvUiModeNone;
}

bool IsPlugInMode(uint32_t modeCode) {
  return modeCode == kQvUiModeEsPlugIn || modeCode == kQvUiModeVobPlugIn || modeCode == kQvUiModePsPlugIn;
}

}  // namespace qv::settings
