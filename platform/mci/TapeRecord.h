#pragma once
// The simulated deck's tape, kept in the runtime directory so that it outlives the program that drives the deck:
// a restarted program, and the board model that follows the tape, find it where it was. The record holds the
// position at a reference time of the steady clock and how it moves from there, so a reader works out the
// position at any later time without the deck's help. It is replaced whole on every change.
//
// Header only: the board model reads the record through this header alone.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/sys/Paths.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/ReplaceFileAtomically.h"

namespace qv::mci {

// MCI_STATUS_MODE values.
inline constexpr uint32_t MCI_MODE_NOT_READY = 524;
inline constexpr uint32_t MCI_MODE_STOP = 525;
inline constexpr uint32_t MCI_MODE_PLAY = 526;
inline constexpr uint32_t MCI_MODE_RECORD = 527;
inline constexpr uint32_t MCI_MODE_SEEK = 528;
inline constexpr uint32_t MCI_MODE_PAUSE = 529;
inline constexpr uint32_t MCI_MODE_OPEN = 530;

/// Normal play speed in the record's unit (thousandths of normal speed).
inline constexpr int32_t kNormalSpeed = 1000;
/// Steady-clock ticks (100 ns) per second.
inline constexpr int64_t kTicksPerSecond = 10'000'000;

// ---- Time-code words: bits 0-7 hours, 8-15 minutes, 16-23 seconds, 24-31 frames ---------------------------------

constexpr uint32_t PackTimeCode(uint32_t h, uint32_t m, uint32_t s, uint32_t f) {
  return (h & 0xFF) | (m & 0xFF) << 8 | (s & 0xFF) << 16 | (f & 0xFF) << 24;
}

/// The frame count of a time-code word from 00:00:00:00 in a numbering of `fps` frames a second; with `drop`
/// (30 only) frames 0 and 1 of each minute not a multiple of ten are not counted.
constexpr int64_t TimeCodeToFrames(uint32_t word, uint32_t fps, bool drop) {
  const int64_t h = word & 0xFF, m = word >> 8 & 0xFF, s = word >> 16 & 0xFF, f = word >> 24 & 0xFF;
  const int64_t minutes = h * 60 + m;
  int64_t frames = (minutes * 60 + s) * fps + f;
  if (drop) frames -= 2 * (minutes - minutes / 10);
  return frames;
}

/// The time-code word of a frame count from 00:00:00:00 (hours wrap at 24).
constexpr uint32_t FramesToTimeCode(int64_t frames, uint32_t fps, bool drop) {
  if (frames < 0) frames = 0;
  if (drop) {
    // 17982 frames in ten minutes, 1798 in each of the nine minutes that drop two labels.
    const int64_t tens = frames / 17982, rest = frames % 17982;
    frames += 18 * tens + (rest < 2 ? 0 : 2 * ((rest - 2) / 1798));
  }
  const int64_t f = frames % fps, totalSeconds = frames / fps;
  return PackTimeCode(static_cast<uint32_t>(totalSeconds / 3600 % 24), static_cast<uint32_t>(totalSeconds / 60 % 60),
                      static_cast<uint32_t>(totalSeconds % 60), static_cast<uint32_t>(f));
}

// ---- The record -----------------------------------------------------------------------------------------------

struct TapeRecord {
  bool tapeIn = true;
  uint32_t framesPerSecond = 25;  // 25 or 30
  bool dropFrame = false;         // the tape's own numbering (30 frames only)
  uint32_t firstTimeCode = 0;     // time-code word of the tape's first frame
  int64_t lengthFrames = 0;
  uint32_t mode = MCI_MODE_STOP;  // while the motion lasts
  int64_t refTicks = 0;           // the reference time, steady-clock ticks
  int64_t refMilliFrames = 0;     // the position then, thousandths of a frame from the tape's start
  int32_t speed = 0;              // signed, thousandths of normal speed
  int64_t stopMilliFrames = -1;   // where the motion ends; -1 at an end of the tape
  uint32_t modeAtStop = MCI_MODE_STOP;  // the mode once it has ended

  bool operator==(const TapeRecord&) const = default;

  int64_t EndMilliFrames() const { return lengthFrames * 1000; }
  // The tape's frame rate: an NTSC tape runs at 30000/1001 frames a second.
  int64_t RateNum() const { return framesPerSecond == 30 ? 30000 : framesPerSecond; }
  int64_t RateDen() const { return framesPerSecond == 30 ? 1001 : 1; }

  /// Where the motion ends: its stop, or the end of the tape it runs towards.
  int64_t LimitMilliFrames() const {
    if (stopMilliFrames >= 0) return stopMilliFrames;
    return speed < 0 ? 0 : EndMilliFrames();
  }

  /// The position at `ticks` (not before refTicks), in thousandths of a frame.
  int64_t MilliFramesAt(int64_t ticks) const {
    const __int128 moved = static_cast<__int128>(speed) * std::max<int64_t>(0, ticks - refTicks) * RateNum() /
                           (static_cast<__int128>(kTicksPerSecond) * RateDen());
    const __int128 at = refMilliFrames + moved;
    const int64_t limit = LimitMilliFrames();
    if (speed > 0) return static_cast<int64_t>(std::min<__int128>(at, limit));
    if (speed < 0) return static_cast<int64_t>(std::max<__int128>(at, limit));
    return refMilliFrames;
  }

  /// The frame under the head at `ticks`.
  int64_t FrameAt(int64_t ticks) const { return std::min(MilliFramesAt(ticks) / 1000, std::max<int64_t>(0, lengthFrames - 1)); }

  /// The tick at which the motion reaches its limit; nullopt while the tape stands.
  std::optional<int64_t> EndTicks() const {
    if (speed == 0) return std::nullopt;
    const __int128 distance = LimitMilliFrames() - refMilliFrames;
    const __int128 perSecond = static_cast<__int128>(speed) * RateNum();
    if (distance == 0 || (distance > 0) != (perSecond > 0)) return refTicks;
    // Rounded up: at the tick returned the position has reached the limit.
    const __int128 ticks = (distance * kTicksPerSecond * RateDen() + perSecond - (perSecond > 0 ? 1 : -1)) / perSecond;
    return refTicks + static_cast<int64_t>(ticks);
  }

  /// The mode at `ticks`: the motion's, or modeAtStop once it has ended.
  uint32_t ModeAt(int64_t ticks) const {
    const std::optional<int64_t> end = EndTicks();
    return end && ticks >= *end ? modeAtStop : mode;
  }

  /// The tape's own time code of `frame`, in its numbering.
  uint32_t TimeCodeOf(int64_t frame) const {
    const bool drop = dropFrame && framesPerSecond == 30;
    return FramesToTimeCode(TimeCodeToFrames(firstTimeCode, framesPerSecond, drop) + frame, framesPerSecond, drop);
  }
};

/// The record's file in the runtime directory as it is now.
inline std::string TapeRecordPath() { return sys::RuntimeDir() + "/deck/tape.record"; }

inline constexpr char kTapeRecordMagic[] = "qv-tape 1";

/// The record in the file: nullopt when there is none (*damaged false) or it cannot be read as one (*damaged true).
inline std::optional<TapeRecord> LoadTapeRecord(bool* damaged) {
  *damaged = false;
  std::string text;
  if (sys::ReadWholeFile(TapeRecordPath(), &text) != 0) return std::nullopt;
  *damaged = true;
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kTapeRecordMagic) return std::nullopt;
  std::map<std::string, int64_t> fields;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string value = line.substr(equals + 1);
    size_t used = 0;
    int64_t number = 0;
    try {
      number = std::stoll(value, &used);
    } catch (...) {
      return std::nullopt;
    }
    if (used != value.size()) return std::nullopt;
    fields[line.substr(0, equals)] = number;
  }
  static constexpr const char* kKeys[] = {"tapeIn", "fps",   "drop",  "firstTimeCode", "length", "mode",
                                          "ref",    "at",    "speed", "stop",          "modeAtStop"};
  for (const char* key : kKeys) {
    if (fields.count(key) == 0) return std::nullopt;
  }
  TapeRecord r;
  r.tapeIn = fields["tapeIn"] != 0;
  r.framesPerSecond = static_cast<uint32_t>(fields["fps"]);
  r.dropFrame = fields["drop"] != 0;
  r.firstTimeCode = static_cast<uint32_t>(fields["firstTimeCode"]);
  r.lengthFrames = fields["length"];
  r.mode = static_cast<uint32_t>(fields["mode"]);
  r.refTicks = fields["ref"];
  r.refMilliFrames = fields["at"];
  r.speed = static_cast<int32_t>(fields["speed"]);
  r.stopMilliFrames = fields["stop"];
  r.modeAtStop = static_cast<uint32_t>(fields["modeAtStop"]);
  const bool sane = (r.framesPerSecond == 25 || r.framesPerSecond == 30) && r.lengthFrames > 0 &&
                    r.refMilliFrames >= 0 && r.refMilliFrames <= r.EndMilliFrames() &&
                    r.stopMilliFrames >= -1 && r.stopMilliFrames <= r.EndMilliFrames() &&
                    r.mode >= MCI_MODE_NOT_READY && r.mode <= MCI_MODE_OPEN && r.modeAtStop >= MCI_MODE_NOT_READY &&
                    r.modeAtStop <= MCI_MODE_OPEN && r.speed >= -1'000'000 && r.speed <= 1'000'000;
  if (!sane) return std::nullopt;
  *damaged = false;
  return r;
}

/// Writes the record whole; 0 or the errno of the step that failed.
inline int SaveTapeRecord(const TapeRecord& r) {
  const std::string path = TapeRecordPath();
  if (!sys::MakeDirs(path.substr(0, path.rfind('/')), 0700)) return errno != 0 ? errno : ENOENT;
  std::ostringstream text;
  text << kTapeRecordMagic << "\n"
       << "tapeIn=" << int{r.tapeIn} << "\nfps=" << r.framesPerSecond << "\ndrop=" << int{r.dropFrame}
       << "\nfirstTimeCode=" << r.firstTimeCode << "\nlength=" << r.lengthFrames << "\nmode=" << r.mode
       << "\nref=" << r.refTicks << "\nat=" << r.refMilliFrames << "\nspeed=" << r.speed
       << "\nstop=" << r.stopMilliFrames << "\nmodeAtStop=" << r.modeAtStop << "\n";
  return sys::ReplaceFileAtomically(path, text.str(), 0600, false);
}

}  // namespace qv::mci
