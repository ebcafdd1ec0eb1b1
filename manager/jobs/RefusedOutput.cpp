#include "manager/jobs/RefusedOutput.h"

#include <string>

#include "manager/CEncParam.h"
#include "manager/CEncStatus.h"
#include "platform/sys/WinPath.h"
#include "stream/files/qvmanFile.h"
#include "stream/log/CLogObject.h"

namespace qv::manager {

bool NothingWasWritten(CEncStatus* status) {
  const SqvStatus st = status->ReadStatus();
  return st.udwNumVideoFrame == 0 && st.udwNumAudioSample == 0;
}

uint32_t RemoveOutputFiles(const CEncParam* param) {
  uint32_t removed = 0;
  for (const std::string& name : param->OutputFileNames()) {
    if (name.empty() || qv::sys::IsLocalPipeName(name)) continue;
    if (qvmanFDelete(name.c_str()) == 0) {
      g_LogObject.PrintTrace("Refused job: output \"%s\" removed\n", name.c_str());
      ++removed;
    }
  }
  return removed;
}

}  // namespace qv::manager
