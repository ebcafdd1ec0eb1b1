#include "plexora/MuxEncObject.h"

namespace qv::plexora {

MuxEncObject::MuxEncObject(const STSCondition* cond, int32_t* status) : m_param(cond, status) {}

MuxEncObject::~MuxEncObject() = default;

}  // namespace qv::plexora
