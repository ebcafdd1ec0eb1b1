#pragma once
// The Windows MCI calls the deck program makes, served by an MCI "vcr" device on the simulated tape deck that the
// machine description's [Deck] section describes (DeckConfig.h). Numbers, flags and parameter blocks are MCI's.
// A command's callback is a thread id (sys::CurrentThreadId()): MM_MCINOTIFY is posted to that thread's message
// queue (sys/MessageQueue.h) with wParam the MCI_NOTIFY_... flag and lParam the device id.
//
// The deck's motion runs on a clock: the steady clock, or a test's kernel::ManualClock given to SetDeckClock; the
// test then calls DeckClockMoved (with sys::WakeMessageLoops) from the clock's advance hook.

#include <cstdint>

#include "platform/kernel/Clock.h"

namespace qv::mci {

using MCIERROR = uint32_t;
using MCIDEVICEID = uint32_t;

// Commands.
inline constexpr uint32_t MCI_OPEN = 0x0803;
inline constexpr uint32_t MCI_CLOSE = 0x0804;
inline constexpr uint32_t MCI_PLAY = 0x0806;
inline constexpr uint32_t MCI_SEEK = 0x0807;
inline constexpr uint32_t MCI_STOP = 0x0808;
inline constexpr uint32_t MCI_PAUSE = 0x0809;
inline constexpr uint32_t MCI_SET = 0x080D;
inline constexpr uint32_t MCI_STATUS = 0x0814;
// The vcr driver's own commands.
inline constexpr uint32_t kVcrFastForward = 0x0C80;  // "ff"
inline constexpr uint32_t kVcrRewind = 0x0C81;       // "rw"
inline constexpr uint32_t kVcrShuttle = 0x0C82;      // "shuttle"

// Flags.
inline constexpr uint32_t MCI_NOTIFY = 0x00000001;
inline constexpr uint32_t MCI_WAIT = 0x00000002;
inline constexpr uint32_t MCI_FROM = 0x00000004;
inline constexpr uint32_t MCI_TO = 0x00000008;
inline constexpr uint32_t MCI_STATUS_ITEM = 0x00000100;
inline constexpr uint32_t MCI_SET_TIME_FORMAT = 0x00000400;
inline constexpr uint32_t MCI_OPEN_TYPE = 0x00002000;
inline constexpr uint32_t kVcrShuttleFactor = 0x00010000;  // "factor" of the shuttle command
inline constexpr uint32_t kVcrSetEject = 0x00080000;       // MCI_SET: eject the tape

// Status items.
inline constexpr uint32_t MCI_STATUS_POSITION = 2;
inline constexpr uint32_t MCI_STATUS_MODE = 4;
inline constexpr uint32_t MCI_STATUS_MEDIA_PRESENT = 5;
inline constexpr uint32_t MCI_STATUS_READY = 7;

// Time formats.
inline constexpr uint32_t MCI_FORMAT_SMPTE_25 = 5;
inline constexpr uint32_t MCI_FORMAT_SMPTE_30 = 6;
inline constexpr uint32_t MCI_FORMAT_SMPTE_30DROP = 7;

// Notification.
inline constexpr uint32_t MM_MCINOTIFY = 0x03B9;
inline constexpr uint32_t MCI_NOTIFY_SUCCESSFUL = 1;
inline constexpr uint32_t MCI_NOTIFY_SUPERSEDED = 2;
inline constexpr uint32_t MCI_NOTIFY_ABORTED = 4;
inline constexpr uint32_t MCI_NOTIFY_FAILURE = 8;

// Errors.
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD = 259;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
inline constexpr MCIERROR MCIERR_HARDWARE = 262;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
inline constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
inline constexpr MCIERROR MCIERR_DEVICE_NOT_READY = 276;
inline constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
inline constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = 284;
inline constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;
inline constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = 297;

// Parameter blocks.
struct MCI_GENERIC_PARMS {
  uintptr_t dwCallback = 0;
};
struct MCI_OPEN_PARMS {
  uintptr_t dwCallback = 0;
  MCIDEVICEID wDeviceID = 0;
  const char* lpstrDeviceType = nullptr;
  const char* lpstrElementName = nullptr;
  const char* lpstrAlias = nullptr;
};
struct MCI_STATUS_PARMS {
  uintptr_t dwCallback = 0;
  uintptr_t dwReturn = 0;
  uint32_t dwItem = 0;
  uint32_t dwTrack = 0;
};
struct MCI_SET_PARMS {
  uintptr_t dwCallback = 0;
  uint32_t dwTimeFormat = 0;
  uint32_t dwAudio = 0;
};
struct MCI_PLAY_PARMS {
  uintptr_t dwCallback = 0;
  uint32_t dwFrom = 0;
  uint32_t dwTo = 0;
};
struct MCI_SEEK_PARMS {
  uintptr_t dwCallback = 0;
  uint32_t dwTo = 0;
};
/// The shuttle command's block: the callback, then the signed speed (-12 to 12, of the speeds the deck knows).
struct VcrShuttleParms {
  uintptr_t dwCallback = 0;
  int32_t speed = 0;
};

/// Sends a command to device `id` (0 for MCI_OPEN, which writes the new id into its block). 0 or an MCIERR_...
/// number. Any thread may call it; commands to one device are served one at a time.
MCIERROR mciSendCommand(MCIDEVICEID id, uint32_t message, uint32_t flags, void* param);

/// Copies the text of `error` into `text` (cut to `size` - 1 characters and terminated). False for a number MCI
/// has no text for (the buffer then holds an empty text).
bool mciGetErrorString(MCIERROR error, char* text, uint32_t size);

/// The clock the deck moves on; null restores the steady clock. Set it while no device is open.
void SetDeckClock(const kernel::Clock* clock);

/// The clock moved on: every open device brings its deck up to the new time (finished motions, their
/// notifications, commands waiting for time to pass). For a test clock; the steady clock needs no call.
void DeckClockMoved();

}  // namespace qv::mci
