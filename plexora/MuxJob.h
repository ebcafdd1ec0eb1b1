#pragma once
// The run of one transport-stream job: preparation of the three inputs and the output, the request loop that feeds
// the system multiplexer, progress and cancel through the shared record, and the ending.

#include <cstdint>
#include <memory>

#include "tsmux/STSParam.h"

class CAudioPES;
class CEncObject;
class CEncStatus;
class CNFileStream;
class CNVideoFileStream;
class CStream;
class CStreamManFIFO;
class CTS_AVSystem;

namespace qv::tsmux {
class CAC3AudioES;
class CMPEG1AudioES;
class CMPEG2VideoES;
class CNAC3AudioFileStream;
class CNMPEG1AudioFileStream;
}  // namespace qv::tsmux

namespace qv::plexora {

class MuxEncObject;

struct MuxSharedParam;

/// Everything a run holds, deleted in the order of the run's end: sources, system multiplexer, the three file
/// streams, the output stream, the FIFO.
struct MuxRun {
  MuxRun();
  ~MuxRun();
  MuxRun(const MuxRun&) = delete;
  MuxRun& operator=(const MuxRun&) = delete;

  /// Deletes every object of the run in that order (what the run's end and its error end do).
  void Release();

  MuxEncObject* job = nullptr;
  MuxSharedParam* shared = nullptr;  // null for a job from an INI file
  uint64_t videoFileSize = 0;        // the progress divisor
  STSParam param{};
  uint16_t firstRequest = 0;

  std::unique_ptr<qv::tsmux::CAC3AudioES> ac3;
  std::unique_ptr<qv::tsmux::CMPEG1AudioES> mpeg1;
  std::unique_ptr<qv::tsmux::CMPEG2VideoES> video;
  std::unique_ptr<CTS_AVSystem> system;
  std::unique_ptr<qv::tsmux::CNAC3AudioFileStream> ac3Stream;
  std::unique_ptr<qv::tsmux::CNMPEG1AudioFileStream> mpeg1Stream;
  std::unique_ptr<CNVideoFileStream> videoStream;
  std::unique_ptr<CStream> output;
  std::unique_ptr<CStreamManFIFO> fifo;
};

/// Runs a created job: output type 1 and types 2 to 4 without the transport-stream bit give 0; types 2 to 4
/// with it run the multiplex; any other type: "Invalid data found\n", -31554. `shared` (may be null) receives
/// the frame count and progress as the run goes and is read for a cancel request.
[[nodiscard]] int32_t RunMuxJob(MuxEncObject* job, MuxSharedParam* shared, uint64_t videoFileSize);

/// The multiplex on the calling thread, with the file-output thread beside it. 0 after a normal end or a cancel;
/// otherwise the first failure of the run, which is also recorded in the encoder object's status.
[[nodiscard]] int32_t TSMultiplexThread(MuxRun* run);

/// Records an error unless a negative one is recorded already; for module 1 a negative detail becomes the
/// thread's last error. Always 0.
int32_t SetMuxErrorCode(CEncStatus* status, int32_t code, uint32_t module, int32_t detail);

/// The audio file of each kind, told by the third character from the end of its path: 'a' AC-3, 'm' MPEG-1
/// audio. Null when neither path qualifies. A path shorter than three characters qualifies for nothing.
const char* ChooseAC3Path(const char* audio1, const char* audio2);
const char* ChooseMPEG1Path(const char* audio1, const char* audio2);

/// PIDs of a job: each of the four in 0x0010..0x1FFE (-31304; a key missing from an INI file gives -1, which
/// is refused here) and all four different (-31305). Logged.
[[nodiscard]] int32_t CheckPIDs(uint32_t mapPID, uint32_t videoPID, uint32_t ac3PID, uint32_t mpeg1PID);

}  // namespace qv::plexora
