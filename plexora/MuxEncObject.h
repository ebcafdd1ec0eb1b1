#pragma once
// The encoder object of a transport-stream job in the multiplexer program.

#include <cstdint>

#include "tsmux/MuxEncParam.h"

class CEncObject;

namespace qv::plexora {

using qv::tsmux::MuxEncParam;

/// A transport-stream job's encoder object: the framework's encoder object (status, thread slots, output FIFO)
/// with the job's transport-stream parameters beside it. Made and ended by PlexoraManager only.
class MuxEncObject {
 public:
  CEncObject* Object() const { return m_pObject; }
  const MuxEncParam& Param() const { return m_param; }

 private:
  friend class PlexoraManager;
  MuxEncObject(const STSCondition* cond, int32_t* status);
  ~MuxEncObject();
  MuxEncObject(const MuxEncObject&) = delete;
  MuxEncObject& operator=(const MuxEncObject&) = delete;

  CEncObject* m_pObject = nullptr;  // released through PlexoraManager's reaper
  MuxEncParam m_param;
};

}  // namespace qv::plexora
