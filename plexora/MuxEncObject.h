#pragma once
// The encoder object of a transport-stream job in the multiplexer program.

#include <cstdint>

#include "manager/CEncObject.h"
#include "manager/CEncParam.h"

namespace qv::plexora {

/// A transport-stream job's encoder object: the framework's encoder object (status, thread slots, output FIFO),
/// whose parameters hold the job's transport-stream content. Made and ended by PlexoraManager only.
class MuxEncObject {
 public:
  CEncObject* Object() const { return m_pObject; }
  const CEncParam& Param() const { return *m_pObject->Param(); }

 private:
  friend class PlexoraManager;
  explicit MuxEncObject(CEncObject* object) : m_pObject(object) {}
  ~MuxEncObject() = default;
  MuxEncObject(const MuxEncObject&) = delete;
  MuxEncObject& operator=(const MuxEncObject&) = delete;

  CEncObject* m_pObject;  // released through PlexoraManager's reaper
};

}  // namespace qv::plexora
