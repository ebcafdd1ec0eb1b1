#pragma once
// How a player sees a multiplex: the presentation times ffprobe gives its decoded pictures and audio frames, and
// what ffmpeg complains about while it decodes the whole file.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct Presentation {
  std::vector<int64_t> videoTimes;  // 90 kHz, picture by picture as the decoder shows them; -1 where it has none
  int64_t firstAudio = -1;          // the first audio frame's time; -1 without audio
  std::string warnings;             // `ffmpeg -v warning -i <file> -f null -`: empty for a clean file
};

/// Probes `path` with ffprobe and decodes it with ffmpeg.
Presentation ProbePresentation(const std::string& path);

/// Empty when the pictures are shown one `period` apart in the order they are decoded (a last picture whose time
/// the decoder cannot tell is left out) and the first audio frame comes with the first picture; else what is
/// wrong.
std::string PresentationFaults(const Presentation& p, int64_t period);

}  // namespace qv::test
