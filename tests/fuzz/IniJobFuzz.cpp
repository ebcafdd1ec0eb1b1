// The multiplexer's job from an INI file: the "InputParam" keys read into the job condition, then the job's
// checks (file names, PIDs, the choice of the audio files).

#include <cstddef>
#include <cstdint>

#include "plexora/MuxJob.h"
#include "plexora/Plexora.h"
#include "manager/CEncParam.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qv::fuzz::WriteInput("job.ini", data, size);
  char paths[4][260];
  STSCondition cond{};
  (void)qv::plexora::ReadIniJob(path.c_str(), paths, &cond);
  (void)qv::plexora::CheckPIDs(cond.uwMapPID, cond.uwVideoPID, cond.uwAudio1PID, cond.uwAudio2PID);
  (void)qv::plexora::ChooseAC3Path(cond.szInputAudio1FileName, cond.szInputAudio2FileName);
  (void)qv::plexora::ChooseMPEG1Path(cond.szInputAudio1FileName, cond.szInputAudio2FileName);
  return 0;
}
