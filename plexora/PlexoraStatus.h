#pragma once
// Status codes of the multiplexer program.

#include <cstdint>

namespace qv::plexora {

enum PlexoraStatus : int32_t {
  kErrExecutedAlone = -31300,    // "This Program cannot be Executed alone! \n"
  kErrFileMapping = -31301,      // "Failed to File-Mapping! \n"
  kErrIniOpen = -11450,          // "Ini-File Open Error! \n"
  kErrVideoOpen = -11451,        // "Video-File Open Error! \n"
  kErrAllocManObject = -21131,   // "Cannot alloc for CManObject\n"
  kErrInvalidOutType = -31554,   // "Invalid data found\n"
  kErrMuxThreadArg = -31731,     // "Multiplex thread illegal argument\n"
  kErrIllegalOutFormat = -31732, // "Illegal OutFormat\n"
  kErrUnknownRequest = -31735,   // "Unknown TS request : 0x%x \n"
  kErrNoAC3File = -31302,        // "Not Found AC-3 Audio File Name! \n"
  kErrNoMPEG1File = -31303,      // "Not Found MPEG1-Audio File Name! \n"
  kErrBadPID = -31304,           // a PID outside 0x0010..0x1FFE, or a PID key missing
  kErrSharedPID = -31305,        // two streams (or the map table and a stream) on one PID
  kErrNameTooLong = -31306,      // a file name of the job does not fit its 259 characters

  // AC-3 header
  kErrAC3RawFormat = -31744,
  kErrAC3Fscod = -31746,
  kErrAC3NoSync = -31737,
  kErrAC3ShortHeader = -31738,
  kErrAC3Open = -11202,
  kErrAC3Read = -12206,
  kErrAC3Buffer = -21264,

  // MPEG-1 audio header
  kErrM1ARawFormat = -31864,
  kErrM1AFscod = -31748,
  kErrM1AShortHeader = -31873,
  kErrM1AOpen = -11403,
  kErrM1ARead = -12401,
  kErrM1ABuffer = -21470,

  // objects that cannot be allocated (nothing logged)
  kErrAllocAC3Stream = -21267,
  kErrAllocAC3Source = -21268,
  kErrAllocMPEG1Stream = -21269,
  kErrAllocMPEG1Source = -21270,
  kErrAllocOutputStream = -21230,
  kErrAllocTSSystem = -21233,
  kErrAllocUpdateStream = -21258,

  // the output cannot be opened
  kErrOutputOpen = -11413,
  kErrDescriptorOpen = -11410,
};

/// The process's exit code: 0 only for a run and a clean-up that both succeeded. A status cannot be the exit
/// code itself: only its low 8 bits would reach the caller (-31744 would read as 0).
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

}  // namespace qv::plexora
