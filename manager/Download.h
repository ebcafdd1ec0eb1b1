#pragma once
// The firmware download of a real board: which files make up the firmware of a download mode (the firmware list,
// FirmwareList.h), and the sequence that brings a board from one mode to another: the FPGA configuration through
// the STAPL player over the JTAG controls (JamPlayerEntry.h), the VDSP program in one memory write, the ADSP
// program in blocks (DspDownload.h), then a DSP reset. Failed steps are recovered and retried in passes.
//
// Every operation runs on the thread that opens the board and returns 0 or a negative status; failures are logged
// as "# Error: %d : " and their message line.

#include <cstdint>

struct Sqv23Handle;

namespace qv::manager {

enum DownloadStatus : int32_t {
  kErrDownloadNullHandle = -31662,     // qv23EncDownload without a handle
  kErrNoKeyADSP = -31680,              // "Nothing Key %s %s": the mode's section lacks the key
  kErrNoKeyVDSP = -31681,
  kErrNoKeyFPGA = -31682,
  kErrNoKeyMPG = -31683,
  kErrVdspNullHandle = -31684,
  kErrVppNullHandle = -31685,
  kErrJamPlayer = -31686,              // "Failed JamPlayer Download! "
  kErrAdspNullHandle = -31638,
  kErrIllegalMemoryType = -31637,      // "Illegal memory type %06x %c"
  kErrRestoreBar0Fpga = -16401,        // "DL wakeup": BAR0 could not be restored after a failed FPGA try
  kErrRestoreBar0Adsp = -16402,        // "Failed DL wakeup"
  kErrRestoreBar0Vdsp = -16403,        // "Failed DL wakeup"
  kErrAdspOpen = -11203,               // "Can't open download program E%d"
  kErrVdspOpen = -11204,
  kErrAdspSize = -14200,               // "Illegal download program size E%d"
  kErrVdspSize = -14201,
  kErrAdspReadCount = -12202,          // "Read program size E%d"
  kErrAdspReadAddress = -12203,        // "Read start address E%d"
  kErrAdspReadType = -12204,           // "Read memory type E%d"
  kErrAdspReadProgram = -12205,        // "Read program E%d"
  kErrVdspRead = -12230,               // "Read program size E%d"
  kErrAdspAlloc = -21245,              // "Alloc work area for download program"
  kErrVdspAlloc1 = -21246,             // "Alloc work area1 for download program"
  kErrVdspAlloc2 = -21443,             // "Alloc work area2 for download program"
  kErrAdspSend = -16213,               // "Failed to Send program(ADSP)"
  kErrVdspSend = -16222,               // "Failed to Send program(VDSP)"
  kErrVdspStart = -16223,              // "Failed to Send to VDSP"
};

/// Passes of the download sequence before it gives up, and FPGA tries per pass.
inline constexpr int kDownloadPasses = 6;
inline constexpr int kFpgaTries = 3;

}  // namespace qv::manager

/// Brings the board from `oldMode` (the mode it holds) to `newMode`: reads both modes' file lists and downloads
/// what differs, retrying in passes. A negative result is also logged with "Download".
[[nodiscard]] int32_t qv23EncDownload(Sqv23Handle* handle, const char* oldMode, const char* newMode);
/// Configures the FPGA with the STAPL file `fpgaFile`; on failure logs -31686, recovers the board (abort, cancel,
/// wake-up) and returns -31686.
[[nodiscard]] int32_t qv23EncDownloadVPP(Sqv23Handle* handle, const char* fpgaFile);
/// Downloads the VDSP program file; on failure recovers the board and returns the download's status.
[[nodiscard]] int32_t qv23EncDownloadVDSP(Sqv23Handle* handle, const char* vdspFile);
/// Downloads the ADSP program file; on failure recovers the board and returns the download's status.
[[nodiscard]] int32_t qv23EncDownloadADSP(Sqv23Handle* handle, const char* adspFile);
