#pragma once
// Status codes of the plug-ins (besides those of the manager and the settings library, which pass through).

#include <cstdint>

namespace qv::plugins {

enum PluginStatus : int32_t {
  kOk = 0,
  kEndOfList = 2100,                 // a format index past the list
  kErrInvalidSelector = -31531,      // "Invalid selector (%d)\n"
  kErrInvalidInitialStatus = -31532, // "Invalid initial status\n": start-up while the wrappers exist
  kErrNoBoard = -31560,              // "Board or Driver is not installed\n" (logged; message 205 is shown)
  kErrNotStarted = -31591,           // a selector that needs both wrappers, without a successful start-up
  kErrNullRecord = -31592,           // a record the selector writes is null; nothing is written
  kErrManagerAlloc = -21136,         // "Cannot alloc memory for CqvManager\n"
  kErrUiAlloc = -21137,              // "Cannot alloc memory for CqvUI\n"
  kErrEsPcmFormatAlloc = -21142,     // audio format record, elementary streams, PCM
  kErrEsAudioFormatAlloc = -21143,   // audio format record, elementary streams, others
  kErrVobPcmFormatAlloc = -21149,    // audio format record, VOB, PCM
  kErrAudioFormatAlloc = -21150,     // audio format record, program stream; VOB others
  kErrLogFileCreate = -11102,        // the log file named by "Print File" cannot be created
  kErrManagerInit = -1,              // the start-up scan's qvInitManager failed (logged only)
};

}  // namespace qv::plugins
