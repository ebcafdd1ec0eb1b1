#pragma once
// The main settings dialog's figures: the system bit rate a program stream needs for its video and audio, and
// the size of ten minutes of encoding of each output. The arithmetic is the panel's own: unsigned 32-bit integer
// steps and a final scaling to megabytes, so that the figures read as users know them.

#include <cstdint>

namespace qv::settings {

/// Audio allowance in kbit/s of an MPEG audio bit-rate index (0-11; larger indexes count as 11) in the required
/// rate: the audio rate with its multiplex overhead.
[[nodiscard]] uint32_t MpegAudioAllowanceKbps(uint16_t index);
/// The required system rate in bit/s for audio of `audioKbps` and a video rate of `videoUnits` x 100000 bit/s:
/// 1.1 times their sum, rounded up to 100000 bit/s, at least 700000 bit/s.
[[nodiscard]] uint32_t RequiredSystemRate(uint32_t audioKbps, uint32_t videoUnits);

/// Ten minutes of a video elementary stream at `videoUnits` x 100000 bit/s.
[[nodiscard]] double VideoEsMegabytes(uint32_t videoUnits);
/// Ten minutes of 48 kHz 16-bit stereo PCM.
[[nodiscard]] double PcmEsMegabytes();
/// Ten minutes of a Dolby Digital elementary stream at bit-rate code `code` (0-18; larger codes count as 18).
[[nodiscard]] double Ac3EsMegabytes(uint16_t code);
/// Ten minutes of an MPEG audio elementary stream at bit-rate index `index`, in units of 1048576 bytes.
[[nodiscard]] double MpegEsMegabytes(uint16_t index);

/// Ten minutes of a VOB with video of `videoUnits` and the preference `preference` (which sets the GOP length and
/// so the navigation overhead), with each kind of audio.
[[nodiscard]] double VobPcmMegabytes(uint32_t videoUnits, uint16_t preference);
[[nodiscard]] double VobAc3Megabytes(uint32_t videoUnits, uint16_t preference, uint16_t code);
[[nodiscard]] double VobMpegMegabytes(uint32_t videoUnits, uint16_t preference, uint16_t index);

/// Ten minutes of a program stream at the system rate `systemRate` bit/s.
[[nodiscard]] double PsMegabytes(uint32_t systemRate);
/// Ten minutes of a program stream whose rate follows its video (`videoUnits`) and audio (`audioRate` bit/s).
[[nodiscard]] double PsFollowingMegabytes(uint32_t videoUnits, uint32_t audioRate);

}  // namespace qv::settings
