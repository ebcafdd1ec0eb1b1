#include "tests/support/Presentation.h"

#include <cstdlib>
#include <sstream>

#include "tests/support/Shell.h"

namespace qv::test {

Presentation ProbePresentation(const std::string& path) {
  Presentation p;
  std::istringstream frames(ShellOutput("ffprobe -v error -show_entries frame=media_type,best_effort_timestamp "
                                        "-of csv=p=0 '" + path + "'"));
  for (std::string line; std::getline(frames, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string kind = line.substr(0, comma);
    const std::string time = line.substr(comma + 1, line.find(',', comma + 1) - comma - 1);
    const int64_t value = time.empty() || time == "N/A" ? -1 : std::strtoll(time.c_str(), nullptr, 10);
    if (kind == "video") p.videoTimes.push_back(value);
    if (kind == "audio" && p.firstAudio < 0) p.firstAudio = value;
  }
  p.warnings = ShellOutput("ffmpeg -nostdin -v warning -i '" + path + "' -f null - 2>&1");
  return p;
}

std::string PresentationFaults(const Presentation& p, int64_t period) {
  std::ostringstream faults;
  size_t n = p.videoTimes.size();
  if (n > 0 && p.videoTimes[n - 1] < 0) --n;
  if (n == 0) faults << "no picture has a time; ";
  for (size_t i = 0; i < n; ++i) {
    if (p.videoTimes[i] < 0 || (i > 0 && p.videoTimes[i] - p.videoTimes[i - 1] != period)) {
      faults << "picture " << i << " shown at " << p.videoTimes[i] << " after "
             << (i > 0 ? p.videoTimes[i - 1] : -1) << "; ";
      break;
    }
  }
  if (n > 0 && p.firstAudio != p.videoTimes[0])
    faults << "first audio at " << p.firstAudio << ", first picture at " << p.videoTimes[0] << "; ";
  if (!p.warnings.empty()) faults << "ffmpeg: " << p.warnings;
  return faults.str();
}

}  // namespace qv::test
