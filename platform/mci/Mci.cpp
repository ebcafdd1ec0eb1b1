/*
 * Serves MCI commands for a simulated tape deck whose position is worked out from a clock rather
 * than stepped. mciSendCommand opens a device or finds it in the table and hands the command to
 * the device, which brings the tape up to the present, starts the new motion and saves the tape
 * record. A motion is only a reference position, a speed and a limit, and Update is what ends it,
 * turns a finished wind into play where asked and posts the notification. Update is driven by
 * commands, by a timer thread on the steady clock, or by DeckClockMoved on a clock that was set.
 * Device state is guarded by the device's mutex; the table and the clock have their own, and the
 * table's is not held while a command runs.
 */
#include "platform/mci/Mci.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/SteadyClock.h"
#include "platform/mci/DeckConfig.h"
#include "platform/mci/TapeRecord.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/MessageQueue.h"
#include "platform/sys/Profile.h"

namespace qv::mci {
namespace {

// ---- The clock ------------------------------------------------------------------------------------------------

struct DeckClock {
  std::mutex mutex;
  const kernel::Clock* clock = nullptr;  // null: the steady clock
};

// Allocated once and not freed, so a timer thread still running at program exit does not find it
// destroyed.
DeckClock& TheClock() {
  static DeckClock* clock = new DeckClock;
  return *clock;
}

const kernel::SteadyClock kSteady;

// Sets `*manual` when a clock was given to SetDeckClock. The lock covers only the reading of the
// pointer; the reference is used after it is released, so the clock must outlive its users.
const kernel::Clock& CurrentClock(bool* manual) {
  DeckClock& c = TheClock();
  std::lock_guard lock(c.mutex);
  *manual = c.clock != nullptr;
  return c.clock ? *c.clock : kSteady;
}

// ---- Error texts ----------------------------------------------------------------------------------------------

const std::map<MCIERROR, const char*>& ErrorTexts() {
  static const std::map<MCIERROR, const char*> texts = {
      {MCIERR_INVALID_DEVICE_ID, "Invalid MCI device ID. Use the ID returned when opening the MCI device."},
      {MCIERR_UNRECOGNIZED_KEYWORD, "The driver cannot recognize the specified command parameter."},
      {MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command."},
      {MCIERR_HARDWARE,
       "There is a problem with your media device. Make sure it is working correctly or contact the device "
       "manufacturer."},
      {MCIERR_INVALID_DEVICE_NAME, "The specified device is not open or is not recognized by MCI."},
      {MCIERR_MISSING_PARAMETER, "The specified command requires a parameter. Please supply one."},
      {MCIERR_UNSUPPORTED_FUNCTION, "The MCI device the system is using does not support the specified command."},
      {MCIERR_DEVICE_NOT_READY, "The device is not ready."},
      {MCIERR_OUTOFRANGE, "The specified parameter is out of range for the specified command."},
      {MCIERR_FLAGS_NOT_COMPATIBLE, "The specified parameters cannot be used together."},
      {MCIERR_BAD_TIME_FORMAT,
       "The specified value for the time format is invalid. Refer to the MCI documentation for valid formats."},
      {MCIERR_NULL_PARAMETER_BLOCK, "A null parameter block was passed to MCI."},
  };
  return texts;
}

// Shuttle speeds in thousandths of normal speed.
const std::map<int32_t, int32_t> kShuttleRates = {{4, 100},   {6, 500},     {7, 1000},  {8, 2000},
                                                  {11, 15000}, {12, 30000}, {0, 0}};

// Checks hours, minutes and seconds, lowest byte first: 0x00003B00 is 00:59:00:00 and passes,
// 0x00003C00 has minute 60 and does not. The frames byte depends on the frame rate and is left to
// FrameOf.
bool ValidWord(uint32_t word) {
  if (word & 0x00808080) return false;
  return (word & 0xFF) <= 23 && (word >> 8 & 0xFF) <= 59 && (word >> 16 & 0xFF) <= 59;
}

// ---- One open device on the simulated deck ----------------------------------------------------------------------

class VcrDevice {
 public:
  // A new device counts in 25 or in non-drop 30 frames, even with a drop-frame tape in it, until
  // MCI_SET changes the format.
  VcrDevice(MCIDEVICEID id, DeckConfig config, bool pal, TapeRecord tape, bool manualClock)
      : m_id(id), m_config(std::move(config)), m_pal(pal), m_tape(tape),
        m_timeFormat(pal ? MCI_FORMAT_SMPTE_25 : MCI_FORMAT_SMPTE_30) {
    if (!m_config.failCommand.empty()) m_failsLeft[m_config.failCommand] = m_config.failTries;
    // On the steady clock a thread of the device ends its motions when they are due.
    if (!manualClock) m_timer = std::jthread([this](std::stop_token stop) { RunTimer(stop); });
  }

  ~VcrDevice() {
    if (m_timer.joinable()) {
      {
        // Under the lock: the thread looks at the stop before each wait, so the wake-up cannot come between.
        std::lock_guard lock(m_mutex);
        m_timer.request_stop();
      }
      m_changed.notify_all();
    }
  }

  MCIERROR Command(uint32_t message, uint32_t flags, void* param);
  void ClockMoved();
  /// The device is closed: a pending notification is aborted.
  void Closing();

 private:
  int64_t Now() const {
    bool manual = false;
    return CurrentClock(&manual).Now();
  }
  void Update(int64_t now);
  void Save();
  // Callback 0 means nobody is to be told. The message is only queued, so it can be posted with
  // the device's mutex held.
  void Notify(uint32_t callback, uint32_t flag) {
    if (callback != 0) (void)sys::PostThreadMessageA(callback, MM_MCINOTIFY, flag, static_cast<intptr_t>(m_id));
  }
  void AbortPending() {
    if (m_pending) Notify(*m_pending, MCI_NOTIFY_ABORTED);
    m_pending.reset();
  }
  // A device keeps at most one notification, so the old one is answered before its slot is used
  // again.
  void NewPending(uint32_t flags, uintptr_t callback) {
    if (m_pending) Notify(*m_pending, MCI_NOTIFY_SUPERSEDED);
    m_pending.reset();
    if (flags & MCI_NOTIFY) m_pending = static_cast<uint32_t>(callback);
  }
  // Local mode is looked at first, so a deck in local mode without a tape reports a hardware
  // error, not "not ready".
  MCIERROR TransportCheck() const {
    if (!m_config.remote) return MCIERR_HARDWARE;
    if (m_config.notReady || !m_tape.tapeIn) return MCIERR_DEVICE_NOT_READY;
    return 0;
  }
  uint32_t Fps() const { return m_tape.framesPerSecond; }
  // The first frame's count from 00:00:00:00 in the tape's own numbering. Drop-frame counting
  // exists only at 30 frames.
  int64_t StartFrames() const {
    return TimeCodeToFrames(m_tape.firstTimeCode, Fps(), m_tape.dropFrame && Fps() == 30);
  }
  /// The tape frame a word of the current format names; false when it is not on the tape.
  bool FrameOf(uint32_t word, int64_t* frame) const {
    // The rate bounds the frames byte here: frame 25 is refused on a PAL tape and accepted on an
    // NTSC one. For a PAL tape starting at 00:59:00:00 (count 88500), the word 01:00:00:00 (count
    // 90000) names frame 1500.
    if (!ValidWord(word) || (word >> 24) >= Fps()) return false;
    *frame = TimeCodeToFrames(word, Fps(), m_timeFormat == MCI_FORMAT_SMPTE_30DROP) - StartFrames();
    return *frame >= 0 && *frame < m_tape.lengthFrames;
  }
  // The reverse of FrameOf: it uses the same start and the same format, so a reported position can
  // be sent back as a target.
  uint32_t WordOf(int64_t frame) const {
    return FramesToTimeCode(StartFrames() + frame, Fps(), m_timeFormat == MCI_FORMAT_SMPTE_30DROP);
  }
  /// Starts a motion from where the tape is now.
  void Move(int64_t now, uint32_t mode, int32_t speed, int64_t stopMilli, uint32_t modeAtStop) {
    // Must come first: the position now follows from the old reference, speed and stop, which the
    // next lines overwrite.
    m_tape.refMilliFrames = m_tape.MilliFramesAt(now);
    m_tape.refTicks = now;
    m_tape.mode = mode;
    // TimeScale is applied here, for every motion alike: with WindSpeed 30 and TimeScale 2 a wind
    // is stored as 60000 thousandths.
    m_tape.speed = speed * static_cast<int32_t>(m_config.timeScale);
    m_tape.stopMilliFrames = stopMilli;
    m_tape.modeAtStop = modeAtStop;
    // A motion without speed has no end for Update to find, so the end mode is taken at once.
    if (speed == 0) m_tape.mode = modeAtStop;
  }
  void Stand(int64_t now, uint32_t mode) { Move(now, mode, 0, -1, mode); }
  /// Winds towards `frame` at the wind speed; `then` is the mode once there.
  void WindTo(int64_t now, int64_t frame, uint32_t then) {
    const int64_t at = m_tape.MilliFramesAt(now);
    const int64_t target = frame * 1000;
    const int32_t wind = static_cast<int32_t>(m_config.windSpeed) * kNormalSpeed;
    Move(now, MCI_MODE_SEEK, target == at ? 0 : (target > at ? wind : -wind), target, then);
  }
  // Releases the mutex while it sleeps and has no deadline: it relies on the timer thread,
  // DeckClockMoved or another command to change the state and signal m_changed.
  void WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
    m_changed.wait(lock, [&] { return done(); });
  }
  void RunTimer(std::stop_token stop);

  MCIERROR Status(MCI_STATUS_PARMS* p, int64_t now);
  MCIERROR Play(uint32_t flags, MCI_PLAY_PARMS* p, int64_t now);
  MCIERROR Seek(uint32_t flags, MCI_SEEK_PARMS* p, int64_t now);

  const MCIDEVICEID m_id;
  const DeckConfig m_config;
  const bool m_pal;
  std::mutex m_mutex;
  std::condition_variable m_changed;  // the tape moved on or the clock did
  TapeRecord m_tape;                  // guarded by m_mutex, as all below
  // Governs how words are read and reported, not how the tape itself is numbered.
  uint32_t m_timeFormat;
  std::optional<uint32_t> m_pending;  // the callback thread of the notification pending
  bool m_playAfterSeek = false;       // a play-from: play once the seek has arrived...
  int64_t m_playToMilli = -1;         // ...up to here (-1: to the tape's end)
  // Kept per device, so a new open arms the one-time fault again.
  bool m_seekOnceUsed = false;
  // Failures still to come, by command name. Only the configured FailCommand has an entry, filled
  // anew at each open.
  std::map<std::string, uint32_t> m_failsLeft;
  std::jthread m_timer;  // last: joined before the members it uses go
};

// A failed write is only reported; the device goes on with its copy in memory.
void VcrDevice::Save() {
  if (const int error = SaveTapeRecord(m_tape); error != 0) {
    sys::OutputDebugStringA(("vcr: the tape record cannot be written: " + std::string(std::strerror(error)) + "\n").c_str());
  }
}

// Ends each motion that was due by `now`, as of the tick it was due. It loops because a late call
// can find both the wind and the play after it finished. The caller holds m_mutex.
void VcrDevice::Update(int64_t now) {
  for (;;) {
    const std::optional<int64_t> end = m_tape.EndTicks();
    if (!end || *end > now) return;
    // Read before the speed is cleared below: without an explicit stop the limit is the start or
    // the end of the tape, depending on the direction.
    const int64_t limit = m_tape.LimitMilliFrames();
    m_tape.refTicks = *end;
    m_tape.refMilliFrames = limit;
    if (m_playAfterSeek) {
      m_playAfterSeek = false;
      const bool to = m_playToMilli >= 0;
      // Play starts at the tick the wind arrived, not at `now`, so a late call loses no tape. If
      // the wind was due at tick 10,000,000 and this runs at 15,000,000, the tape has already
      // played for half a second. The pending notification stays until the play ends.
      Move(*end, MCI_MODE_PLAY, kNormalSpeed, m_playToMilli, to ? MCI_MODE_PAUSE : MCI_MODE_STOP);
      m_playToMilli = -1;
      Save();
      m_changed.notify_all();
      continue;
    }
    m_tape.mode = m_tape.modeAtStop;
    m_tape.speed = 0;
    m_tape.stopMilliFrames = -1;
    // Saved before the message is posted, so a thread woken by it can already read the ended
    // motion from the record.
    Save();
    if (m_pending) Notify(*m_pending, MCI_NOTIFY_SUCCESSFUL);
    m_pending.reset();
    m_changed.notify_all();
    return;
  }
}

void VcrDevice::ClockMoved() {
  std::lock_guard lock(m_mutex);
  Update(Now());
  // Signalled even when no motion ended: a slow command waits for the time itself, not for the
  // tape.
  m_changed.notify_all();
}

void VcrDevice::Closing() {
  std::lock_guard lock(m_mutex);
  // Comes first, so a motion that is already over reports success rather than an abort. A motion
  // still running is not stopped; the saved record carries it on after the close.
  Update(Now());
  AbortPending();
}

// Holds the mutex except while waiting. Every wake-up, whether for the due time, a new command or
// no reason at all, goes back to the top and works out the end afresh. The first pass also catches
// up with a tape that was already moving when the record was loaded.
void VcrDevice::RunTimer(std::stop_token stop) {
  std::unique_lock lock(m_mutex);
  while (!stop.stop_requested()) {
    Update(Now());
    const std::optional<int64_t> end = m_tape.EndTicks();
    if (end) {
      m_changed.wait_until(lock, kernel::SteadyClock::ToTimePoint(*end));
    } else {
      m_changed.wait(lock);
    }
  }
}

// Needs no remote mode: a deck in local mode still tells its mode and position, though it reports
// itself not ready.
MCIERROR VcrDevice::Status(MCI_STATUS_PARMS* p, int64_t now) {
  switch (p->dwItem) {
    case MCI_STATUS_MODE:
      // A missing tape outranks NotReady here.
      if (!m_tape.tapeIn) {
        p->dwReturn = MCI_MODE_OPEN;
      } else if (m_config.notReady) {
        p->dwReturn = MCI_MODE_NOT_READY;
      } else {
        p->dwReturn = m_tape.ModeAt(now);
      }
      return 0;
    case MCI_STATUS_READY:
      p->dwReturn = m_config.remote && !m_config.notReady && m_tape.tapeIn ? 1 : 0;
      return 0;
    case MCI_STATUS_MEDIA_PRESENT:
      p->dwReturn = m_tape.tapeIn ? 1 : 0;
      return 0;
    case MCI_STATUS_POSITION:
      if (!m_tape.tapeIn || m_config.notReady) return MCIERR_DEVICE_NOT_READY;
      p->dwReturn = WordOf(m_tape.FrameAt(now));
      return 0;
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

MCIERROR VcrDevice::Play(uint32_t flags, MCI_PLAY_PARMS* p, int64_t now) {
  int64_t from = -1, to = -1;
  // Both targets are checked before anything changes, so a refused play leaves the running motion
  // and its notification alone.
  if ((flags & MCI_FROM) && !FrameOf(p->dwFrom, &from)) return MCIERR_OUTOFRANGE;
  if ((flags & MCI_TO) && !FrameOf(p->dwTo, &to)) return MCIERR_OUTOFRANGE;
  if (flags & MCI_NOTIFY) {
    NewPending(flags, p->dwCallback);
  } else {
    AbortPending();  // the motion it waited for ends here
  }
  m_playAfterSeek = false;
  m_playToMilli = -1;
  if (from >= 0) {
    m_playAfterSeek = true;
    m_playToMilli = to >= 0 ? to * 1000 : -1;
    WindTo(now, from, MCI_MODE_PLAY);
    Update(now);
    return 0;
  }
  if (to >= 0) {
    // Plays forward to the target and pauses there; a target behind the head is reached at once.
    const int64_t at = m_tape.MilliFramesAt(now);
    Move(now, MCI_MODE_PLAY, to * 1000 > at ? kNormalSpeed : 0, std::max(to * 1000, at), MCI_MODE_PAUSE);
    if (to * 1000 <= at) Move(now, MCI_MODE_PAUSE, 0, -1, MCI_MODE_PAUSE);
    // Nothing moves, so Update would find no end to report; the success is posted here.
    if (to * 1000 <= at && m_pending) {
      Notify(*m_pending, MCI_NOTIFY_SUCCESSFUL);
      m_pending.reset();
    }
    return 0;
  }
  Move(now, MCI_MODE_PLAY, kNormalSpeed, -1, MCI_MODE_STOP);
  // A tape already at its end has no distance left: the motion is due at once, and this call stops
  // it and posts the success.
  Update(now);
  return 0;
}

MCIERROR VcrDevice::Seek(uint32_t flags, MCI_SEEK_PARMS* p, int64_t now) {
  if (!(flags & MCI_TO)) return MCIERR_MISSING_PARAMETER;
  int64_t target = 0;
  if (!FrameOf(p->dwTo, &target)) return MCIERR_OUTOFRANGE;
  // Only after the checks, so a refused seek disturbs neither the running motion nor its
  // notification.
  NewPending(flags, p->dwCallback);
  m_playAfterSeek = false;
  // The deck's faults: where the tape really stops.
  target += m_config.seekOffFrames;
  // Used up only by a seek whose target was accepted.
  if (m_config.seekOffOnceFrames != 0 && !m_seekOnceUsed) {
    m_seekOnceUsed = true;
    target += m_config.seekOffOnceFrames;
  }
  // The requested target was on the tape, but the faults can push it off. On a tape of 90000
  // frames, a seek to 89990 with SeekOffFrames=20 gives 90010 and stops at the last frame, 89999.
  target = std::clamp<int64_t>(target, 0, m_tape.lengthFrames - 1);
  WindTo(now, target, MCI_MODE_PAUSE);
  // The tape already stands at the target, so there is no arrival for Update to report.
  if (m_tape.speed == 0 && m_pending) {
    Notify(*m_pending, MCI_NOTIFY_SUCCESSFUL);
    m_pending.reset();
  }
  return 0;
}

// The arguments are checked first, without the lock, as that touches no device state. Then come
// the motions already due, the configured failure, the configured delay and last the command
// itself.
MCIERROR VcrDevice::Command(uint32_t message, uint32_t flags, void* param) {
  // The flags each command takes.
  static const std::map<uint32_t, std::pair<const char*, uint32_t>> kCommands = {
      {MCI_CLOSE, {"close", MCI_WAIT | MCI_NOTIFY}},
      {MCI_STATUS, {"status", MCI_WAIT | MCI_NOTIFY | MCI_STATUS_ITEM}},
      {MCI_SET, {"set", MCI_WAIT | MCI_NOTIFY | MCI_SET_TIME_FORMAT | kVcrSetEject}},
      {MCI_STOP, {"stop", MCI_WAIT | MCI_NOTIFY}},
      {MCI_PAUSE, {"pause", MCI_WAIT | MCI_NOTIFY}},
      {MCI_PLAY, {"play", MCI_WAIT | MCI_NOTIFY | MCI_FROM | MCI_TO}},
      {MCI_SEEK, {"seek", MCI_WAIT | MCI_NOTIFY | MCI_TO}},
      {kVcrFastForward, {"ff", MCI_WAIT}},
      {kVcrRewind, {"rw", MCI_WAIT}},
      {kVcrShuttle, {"shuttle", MCI_WAIT | kVcrShuttleFactor}},
  };
  const auto command = kCommands.find(message);
  if (command == kCommands.end()) return MCIERR_UNRECOGNIZED_COMMAND;
  if (flags & ~command->second.second) return MCIERR_UNRECOGNIZED_KEYWORD;
  if ((flags & MCI_NOTIFY) && (flags & MCI_WAIT)) return MCIERR_FLAGS_NOT_COMPATIBLE;
  // The commands left out here do not read `param`, so null is fine for them.
  const bool needsBlock = message != MCI_STOP && message != MCI_PAUSE && message != MCI_CLOSE &&
                          message != kVcrFastForward && message != kVcrRewind;
  if (needsBlock && param == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  const std::string name = command->second.first;

  std::unique_lock lock(m_mutex);
  const int64_t start = Now();
  Update(start);
  // With FailTries=2 the first two sends fail and the third goes through. A failing send has no
  // effect on the tape beyond ending motions that were due.
  if (auto fail = m_failsLeft.find(name); fail != m_failsLeft.end() && fail->second > 0) {
    --fail->second;
    return m_config.failError;
  }
  // A slow deck: the command takes its time on the deck's clock before it is carried out.
  if (name == m_config.slowCommand && m_config.slowMs > 0) {
    // A tick is 100 ns, so a millisecond is 10,000 ticks: SlowMs=250 waits 2,500,000 ticks.
    const int64_t until = start + int64_t{m_config.slowMs} * (kTicksPerSecond / 1000);
    bool manual = false;
    (void)CurrentClock(&manual);
    // A clock that was set signals each advance through ClockMoved. The steady clock gives no such
    // signal, so that wait needs a deadline. The condition is tested again after each wake-up,
    // since other events signal m_changed too.
    if (manual) {
      WaitUntil(lock, [&] { return Now() >= until; });
    } else {
      m_changed.wait_until(lock, kernel::SteadyClock::ToTimePoint(until), [&] { return Now() >= until; });
    }
  }
  // The wait may have let time pass and other commands in, so the time is read and the tape
  // updated again.
  const int64_t now = Now();
  Update(now);

  MCIERROR result = 0;
  // These are answered before the transport check, so they also work in local mode or without a
  // tape; eject makes its own checks.
  switch (message) {
    case MCI_CLOSE:
      return 0;  // the table removes the device
    case MCI_STATUS: {
      auto* p = static_cast<MCI_STATUS_PARMS*>(param);
      if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
      return Status(p, now);
    }
    case MCI_SET: {
      auto* p = static_cast<MCI_SET_PARMS*>(param);
      if (flags & MCI_SET_TIME_FORMAT) {
        // The format must suit the deck's standard: 25 frames for PAL, either kind of 30 for NTSC.
        const bool fits = m_pal ? p->dwTimeFormat == MCI_FORMAT_SMPTE_25
                                : (p->dwTimeFormat == MCI_FORMAT_SMPTE_30 || p->dwTimeFormat == MCI_FORMAT_SMPTE_30DROP);
        if (!fits) return MCIERR_BAD_TIME_FORMAT;
        m_timeFormat = p->dwTimeFormat;
      }
      if (flags & kVcrSetEject) {
        if (!m_config.remote) return MCIERR_HARDWARE;
        if (!m_tape.tapeIn) return MCIERR_DEVICE_NOT_READY;
        AbortPending();
        m_playAfterSeek = false;
        Stand(now, MCI_MODE_OPEN);
        m_tape.tapeIn = false;
        // The eject outlasts the program: a later open takes the tape state from this record, not
        // from Tape=in.
        Save();
      }
      return 0;
    }
    default:
      break;
  }

  // Transport commands.
  if ((result = TransportCheck()) != 0) return result;
  switch (message) {
    case MCI_STOP:
    case MCI_PAUSE:
      AbortPending();
      m_playAfterSeek = false;
      Stand(now, message == MCI_STOP ? MCI_MODE_STOP : MCI_MODE_PAUSE);
      break;
    case kVcrFastForward:
    case kVcrRewind: {
      AbortPending();
      // Update looks at this flag at the end of whatever motion is running. Left over from a
      // play-from cut short here, it would turn the end of this wind into play.
      m_playAfterSeek = false;
      const int32_t wind = static_cast<int32_t>(m_config.windSpeed) * kNormalSpeed;
      // A stop of -1 lets the wind run to the end of the tape it heads for.
      Move(now, MCI_MODE_SEEK, message == kVcrFastForward ? wind : -wind, -1, MCI_MODE_STOP);
      break;
    }
    case kVcrShuttle: {
      if (!(flags & kVcrShuttleFactor)) return MCIERR_MISSING_PARAMETER;
      const int32_t speed = static_cast<VcrShuttleParms*>(param)->speed;
      // The table is keyed by magnitude and the sign gives the direction: -8 finds 2000 and moves
      // backwards at twice normal speed. A factor not in the table, such as 5, is out of range; 0
      // is in it and pauses below.
      const auto rate = kShuttleRates.find(speed < 0 ? -speed : speed);
      if (rate == kShuttleRates.end()) return MCIERR_OUTOFRANGE;
      AbortPending();
      m_playAfterSeek = false;
      if (speed == 0) {
        Stand(now, MCI_MODE_PAUSE);
      } else {
        Move(now, MCI_MODE_SEEK, speed < 0 ? -rate->second : rate->second, -1, MCI_MODE_STOP);
      }
      break;
    }
    case MCI_PLAY:
      result = Play(flags, static_cast<MCI_PLAY_PARMS*>(param), now);
      break;
    case MCI_SEEK:
      result = Seek(flags, static_cast<MCI_SEEK_PARMS*>(param), now);
      break;
    default:
      break;
  }
  if (result != 0) return result;
  Save();
  // Makes the timer thread work out the new due time; otherwise it would sleep on until the old
  // one, or without end if the tape stood. Commands waiting for the tape to stop look again too.
  m_changed.notify_all();
  // With MCI_WAIT a motion to a target returns once it has arrived.
  if ((flags & MCI_WAIT) && (message == MCI_SEEK || (message == MCI_PLAY && (flags & MCI_TO)))) {
    // The flag is part of the condition because the wait covers the wind and the play after it. On
    // a clock that was set, another thread must advance it, as this one sleeps here.
    WaitUntil(lock, [&] { return m_tape.speed == 0 && !m_playAfterSeek; });
  }
  return 0;
}

// ---- The device table -----------------------------------------------------------------------------------------

struct DeviceTable {
  // Guards the map and the next id. Ids count up from 1, so 0 names no device, and a closed
  // device's id is not handed to the next one opened.
  std::mutex mutex;
  MCIDEVICEID next = 1;
  std::map<MCIDEVICEID, std::shared_ptr<VcrDevice>> devices;
};

// Not freed either, so devices still open at program exit are not destroyed with the static
// objects.
DeviceTable& TheTable() {
  static DeviceTable* table = new DeviceTable;
  return *table;
}

// Returns a shared owner, so the device stays alive for the caller even if another thread closes
// it meanwhile.
std::shared_ptr<VcrDevice> Find(MCIDEVICEID id) {
  DeviceTable& t = TheTable();
  std::lock_guard lock(t.mutex);
  const auto it = t.devices.find(id);
  return it == t.devices.end() ? nullptr : it->second;
}

// The tape the deck holds: the one in the record when it is this deck's kind, else a fresh one.
TapeRecord LoadTape(const DeckConfig& config, uint32_t fps, int64_t now) {
  bool damaged = false;
  // A usable record wins over the configured tape start, length and numbering, which count only
  // for a fresh tape. A record with the other frame rate is passed over and replaced below.
  if (std::optional<TapeRecord> tape = LoadTapeRecord(&damaged); tape && tape->framesPerSecond == fps) return *tape;
  if (damaged) {
    sys::OutputDebugStringA(("vcr: the tape record " + TapeRecordPath() + " is damaged; a fresh tape\n").c_str());
  }
  TapeRecord tape;
  tape.tapeIn = config.tapeIn;
  tape.framesPerSecond = fps;
  tape.dropFrame = config.dropFrame && fps == 30;
  tape.firstTimeCode = config.tapeStart;
  // 60 minutes give 90000 frames for PAL and 108000 for NTSC. At 30000/1001 frames a second the
  // NTSC tape really runs 3603.6 seconds.
  tape.lengthFrames = int64_t{config.tapeMinutes} * 60 * fps;
  tape.mode = config.tapeIn ? MCI_MODE_STOP : MCI_MODE_OPEN;
  tape.modeAtStop = tape.mode;
  tape.refTicks = now;
  if (const int error = SaveTapeRecord(tape); error != 0) {
    sys::OutputDebugStringA(("vcr: the tape record cannot be written: " + std::string(std::strerror(error)) + "\n").c_str());
  }
  return tape;
}

MCIERROR Open(uint32_t flags, MCI_OPEN_PARMS* p) {
  if (p == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  if (flags & ~(MCI_WAIT | MCI_NOTIFY | MCI_OPEN_TYPE)) return MCIERR_UNRECOGNIZED_KEYWORD;
  if (!(flags & MCI_OPEN_TYPE) || p->lpstrDeviceType == nullptr) return MCIERR_MISSING_PARAMETER;
  std::string type = p->lpstrDeviceType;
  // Lower-cased in a copy, so "VCR" is accepted and the caller's text stays as it is.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  if (type != "vcr") return MCIERR_INVALID_DEVICE_NAME;
  const DeckConfig config = ReadDeckConfig();
  if (!config.power) return MCIERR_HARDWARE;
  if (config.failCommand == "open" && config.failTries > 0) {
    // The open's failures are counted across opens: the deck keeps them, not a device.
    static std::mutex mutex;
    static std::map<std::string, uint32_t> used;  // by root, so each test's deck counts afresh
    std::lock_guard lock(mutex);
    // Counts before comparing: with FailTries=2 the opens numbered 0 and 1 fail and the next one
    // succeeds.
    if (used[sys::Root()]++ < config.failTries) return config.failError;
  }
  // The vcr driver takes the deck's standard from "vtr.ini" when it opens: 1 a PAL deck, else NTSC.
  const bool pal = sys::GetPrivateProfileIntA("VideoTape", "Pal", 2, "vtr.ini") == 1;
  bool manual = false;
  // The same call gives the time and the kind of clock, which decides below whether the device
  // gets a timer thread.
  const int64_t now = CurrentClock(&manual).Now();
  TapeRecord tape = LoadTape(config, pal ? 25 : 30, now);
  DeviceTable& t = TheTable();
  std::lock_guard lock(t.mutex);
  const MCIDEVICEID id = t.next++;
  t.devices[id] = std::make_shared<VcrDevice>(id, config, pal, tape, manual);
  p->wDeviceID = id;
  if (flags & MCI_NOTIFY) {
    (void)sys::PostThreadMessageA(static_cast<uint32_t>(p->dwCallback), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, id);
  }
  return 0;
}

}  // namespace

MCIERROR mciSendCommand(MCIDEVICEID id, uint32_t message, uint32_t flags, void* param) {
  if (message == MCI_OPEN) return Open(flags, static_cast<MCI_OPEN_PARMS*>(param));
  std::shared_ptr<VcrDevice> device = Find(id);
  if (!device) return MCIERR_INVALID_DEVICE_ID;
  const MCIERROR result = device->Command(message, flags, param);
  // A close that fails, for instance through FailCommand=close, leaves the device open under its
  // id.
  if (message == MCI_CLOSE && result == 0) {
    device->Closing();
    DeviceTable& t = TheTable();
    std::lock_guard lock(t.mutex);
    // `device` still owns the object, so its destructor, which joins the timer thread, runs after
    // the table's lock is released.
    t.devices.erase(id);
  }
  return result;
}

bool mciGetErrorString(MCIERROR error, char* text, uint32_t size) {
  if (text == nullptr || size == 0) return false;
  const auto it = ErrorTexts().find(error);
  const char* source = it == ErrorTexts().end() ? "" : it->second;
  // `size` is at least 1 here, so the subtraction cannot wrap, and there is room for the
  // terminator: size 5 keeps four characters.
  const size_t length = std::min<size_t>(std::strlen(source), size - 1);
  std::memcpy(text, source, length);
  text[length] = '\0';
  return it != ErrorTexts().end();
}

void SetDeckClock(const kernel::Clock* clock) {
  DeckClock& c = TheClock();
  std::lock_guard lock(c.mutex);
  c.clock = clock;
}

void DeckClockMoved() {
  std::vector<std::shared_ptr<VcrDevice>> devices;
  {
    DeviceTable& t = TheTable();
    std::lock_guard lock(t.mutex);
    // Copied so that the table's lock is released before the devices' own locks are taken; the
    // shared owners keep a device alive if it is closed in between.
    for (const auto& [id, device] : t.devices) devices.push_back(device);
  }
  for (const auto& device : devices) device->ClockMoved();
}

}  // namespace qv::mci
