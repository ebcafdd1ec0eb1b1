#include "manager/jobs/ReadRounds.h"

#include "platform/sys/Event.h"
#include "stream/log/CLogObject.h"

namespace qv::manager {

void ReadRounds::Done(bool moved) {
  if (moved) {
    m_readNow = true;
    m_resetLast = false;
  } else if (!m_resetLast) {
    g_LogObject.PrintTrace("%s", m_resetTrace);
    for (qv::sys::Event* e : m_events) e->Reset();
    m_readNow = true;
    m_resetLast = true;
  } else {
    m_readNow = false;
    m_resetLast = false;
  }
}

}  // namespace qv::manager
