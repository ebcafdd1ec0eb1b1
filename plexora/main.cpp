// Plexora: multiplexes an MPEG-2 video, an AC-3 and an MPEG-1 audio elementary stream into one transport stream.

#include "platform/sys/Timeouts.h"
#include "plexora/Plexora.h"
#include "plexora/PlexoraManager.h"
#include "stream/log/CLogObject.h"

CLogObject g_LogObject(qv::plexora::kPlexoraKeyPath);

int main(int argc, char** argv) {
  qv::sys::ApplyTimeoutsFromEnvironment();
  return qv::plexora::ExitCodeOf(qv::plexora::PlexoraMain(argc, argv));
}
