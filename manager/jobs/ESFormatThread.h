#pragma once
// The stream thread of elementary-stream jobs: takes the encoded audio and video from the job's FIFOs and writes
// each stream to its own target (a file, a named pipe or the application's callback) through the file-output
// thread, then finishes the output files (the video file's sequence end code, the WAV file's chunk sizes).

#include <cstdint>

class CEncObject;
class CEncParam;
class CEncStatus;
class CStream;
class CStreamManFIFO;

enum ESFormatThreadStatus : int32_t {
  kErrESOpenPCMWAV = -11410,
  kErrESOpenAC3 = -11411,
  kErrESOpenMPEG2Video = -11412,
  kErrESOpenMPEG1Audio = -11414,
  kErrESAllocAudioInput = -21210,   // "Alloc CAudio RawFIFO(%d)" / "Alloc CAudio EncodeFIFO(%d)"
  kErrESAllocVideoInput = -21211,   // "Alloc CVideoFIFO(%d)"
  kErrESAllocPCMWAV = -21212,       // also the ES object of any PCM creator
  kErrESAllocAC3 = -21213,
  kErrESAllocMPEG2Video = -21214,
  kErrESAllocHeaderArea = -21215,
  kErrESAllocFileStream = -21258,
  kErrESAllocMPEG1Audio = -21401,
  kErrMultiplexIllegalArgument = -31225,
  kErrMultiplexInvalidFormat = -31229,
  kErrESIllegalArgument = -31237,
  kErrESStandbyEventNull = -31242,
  kErrESStandbyEventSet = -31243,
  kErrESNoEncodeFIFO = -31244,
  kErrESResetEvent = -31245,
  kErrESReceiveThreadError = -31246,
  kErrWAVHeaderShort = -31247,
  kErrWAVHeaderCopy = -31248,
  kErrWAVOverSize = -31655,
  kErrSECReadSize = -31821,
};

/// Stream procedure of output type 1: VOBFormatThread for kQvOutVOB, ESFormatThread for
/// any elementary-stream bit, else -31229.
int32_t MultiplexStreamThread(CEncObject* object);

/// Stream procedure of elementary-stream jobs (STREAM_TH_SLOT). Ends when both inputs have ended, on its own
/// failure, or when another thread of the job records one; the first failure becomes the job's error.
int32_t ESFormatThread(CEncObject* object);

/// The output creators: make the target stream of `outType` and the write-mode ES object on it (published in
/// pOutAudio or pOutVideo); the stream goes to *out. On failure nothing is published and nothing is kept.
[[nodiscard]] int32_t CreateOutputPCMWAV(CEncObject* object, CEncParam* param, CEncStatus* status,
                                         CStreamManFIFO* fifo, uint16_t outType, CStream** out);
[[nodiscard]] int32_t CreateOutputAC3wTC_AUDIO(CEncObject* object, CEncParam* param, CEncStatus* status,
                                               CStreamManFIFO* fifo, uint16_t outType, CStream** out);
[[nodiscard]] int32_t CreateOutputMPEG1_AUDIO(CEncObject* object, CEncParam* param, CEncStatus* status,
                                              CStreamManFIFO* fifo, uint16_t outType, CStream** out);
[[nodiscard]] int32_t CreateOutputMPEG2_VIDEO(CEncObject* object, CEncParam* param, CEncStatus* status,
                                              CStreamManFIFO* fifo, uint16_t outType, CStream** out);

/// Writes the final chunk sizes into the WAV header this job wrote (at its start position for type 3). A file
/// whose header is not a WAV header at that place, or that is empty, is left as it is.
[[nodiscard]] int32_t PCMWAVHeaderWrite(CEncParam* param);

/// Cuts the video file at (or just after) the sequence end code among its last seven bytes, never before the
/// job's start position; stores the new size in the video byte count.
[[nodiscard]] int32_t CutSequenceEnd(CEncParam* param, CEncStatus* status);

namespace qv::manager {

/// Registers ESFormatThread and MultiplexStreamThread as the job's stream procedures (RegisterStreamProcedures
/// does it at start-up; call again after a test withdrew them).
void RegisterESFormatThread();

}  // namespace qv::manager
