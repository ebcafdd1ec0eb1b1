#pragma once
// The simulated tape deck as the machine description gives it, in the [Deck] section of $QV_ROOT/machine.ini:
//
//   [Deck]
//   Power=1               ; 0: switched off, the device does not open
//   Remote=1              ; 0: in local mode, never ready, transport commands fail with a hardware error
//   Tape=in               ; or "out": the tape a fresh deck starts with
//   TapeStart=00:59:00:00 ; time code of the tape's first frame
//   TapeMinutes=60        ; the tape's length
//   DropFrame=0           ; 1: an NTSC tape numbered drop-frame
//   WindSpeed=30          ; times normal speed when winding (fast forward, rewind, seeks)
//   TimeScale=1           ; speeds the deck's every motion; a board that follows the tape needs 1
//   ; faults
//   NotReady=0            ; 1: the deck does not report itself ready
//   SeekOffFrames=0       ; every seek lands this many frames past (negative: short of) its target
//   SeekOffOnceFrames=0   ; the first seek after the open lands this many frames off, once
//   FailCommand=          ; open, close, play, seek, stop, pause, set, status, ff, rw or shuttle: its first
//   FailTries=0           ; FailTries sends fail
//   FailError=262         ; with this MCI error
//   SlowCommand=          ; the same names: that command takes SlowMs of the deck's clock before it returns
//   SlowMs=0
//
// No [Deck] section: no deck is connected, as if it were switched off.

#include <cstdint>
#include <string>

namespace qv::mci {

struct DeckConfig {
  bool power = false;
  bool remote = true;
  bool tapeIn = true;
  uint32_t tapeStart = 0;  // time-code word
  uint32_t tapeMinutes = 60;
  bool dropFrame = false;
  uint32_t windSpeed = 30;
  uint32_t timeScale = 1;
  bool notReady = false;
  int32_t seekOffFrames = 0;
  int32_t seekOffOnceFrames = 0;
  std::string failCommand;
  uint32_t failTries = 0;
  uint32_t failError = 262;
  std::string slowCommand;
  uint32_t slowMs = 0;
};

/// Reads [Deck] from the machine description. A missing section gives a deck switched off. A key with a bad value,
/// or a key it does not know, is named in the debug output and the deck counts as switched off: no silent default.
DeckConfig ReadDeckConfig();

}  // namespace qv::mci
