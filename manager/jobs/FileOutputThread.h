#pragma once
// The file-output thread of an encoder object (thread slot 3): performs, in order, the writes the stream thread
// has queued in the job's output-request FIFO, and ends after the stream thread has ended.

#include <cstdint>

class CEncObject;
class CEncStatus;
class CStreamManFIFO;

enum FileOutputThreadStatus : int32_t {
  kErrFileOutputNoFIFO = -21216,            // "Alloc StreamManFIFO(%d)"
  kErrFileOutputIllegalArgument = -31249,   // "FileOutput thread illegal argument"
  kErrFileOutputStandbyEventNull = -31252,  // "FileOutput thread Standby event is NULL"
  kErrFileOutputStandbyEventSet = -31253,   // "Set FileOutput thread Standby event (%d)"; our events always set
};

/// The thread procedure, started with StartThread(FILEOUTPUT_TH_SLOT, object, FileOutputThread) once the stream
/// thread has stored the FIFO in the status (Fifo().pStreamManFIFO). Returns 0 with the slot in TH_STAT_END, or
/// the first failure, which it records as the job's error (first error wins, module 1) with the slot in
/// TH_STAT_ERROR. The FIFO stays the stream thread's: it deletes it after this thread has ended.
int32_t FileOutputThread(CEncObject* object);

/// Tells the file-output thread that the stream thread's state changed (its end): it looks at once instead of at
/// its next time-out. Nothing happens while the job has no output-request FIFO.
void WakeFileOutputThread(CEncStatus* status);

/// The stream thread's normal end, once it has set TH_STAT_END: wakes the file-output thread, waits until it has
/// drained what is left and ended, and returns the wait's failure, or the job's error when a write failed while it
/// drained (a disk that fills at the very end), so that the stream thread ends the job as it ends one that fails
/// during the encode (the count is what the file got, a VOB keeps its packs). 0 otherwise.
[[nodiscard]] int32_t FinishFileOutput(CEncObject* object);

/// The main loop: writes each request as it comes; when the event stays unset for
/// CurrentTimeouts().fileOutputEventMs it looks at the stream thread. After TH_STAT_END it drains the FIFO once
/// more and stops at the next empty time-out; after TH_STAT_ERROR it stops at once, leaving what is queued to the
/// FIFO's destructor. A failing write ends the loop with its code; the area of that request is deleted here.
[[nodiscard]] int32_t FileOutputLoop(CEncObject* object, CEncStatus* status, CStreamManFIFO* fifo);
