#include "manager/CBoardStatus.h"

#include "manager/ManagerStatus.h"

using namespace qv::manager;

int32_t CBoardStatus::Check(uint32_t* module, uint32_t* detail) const {
  uint32_t video = m_info.udwVideoStatus1;
  if (video == 5) {
    *module = 3;
    *detail = (video & 0xFF) << 16;
    return kErrBoardVideoStatus;
  }
  *module = 0;
  *detail = 0;
  return kOk;
}
