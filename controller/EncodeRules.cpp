/*
 * Maps encode settings to the codes, format bits, output paths and texts that an encode start
 * needs. The functions share no state and can be called in any order. Their results depend on the
 * arguments alone, except for GetExistingFileSize, and MakeAppendTarget through it, which look at
 * the file system. Codes outside the handled ranges end in a default value, not in an error.
 */
#include "controller/EncodeRules.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/UniqueFd.h"
#include "platform/sys/WinPath.h"

namespace qv::controller {

// MPEG audio with index 2 gives 7, Dolby Digital with index 3 gives 4. PCM falls through to 0
// whatever the index.
uint16_t AudioCodeOf(int radio, int samplingIndex) {
  if (samplingIndex < 0 || samplingIndex > 3) return 0;
  if (radio == kRadioMpeg) return static_cast<uint16_t>(5 + samplingIndex);
  if (radio == kRadioDolby) return static_cast<uint16_t>(1 + samplingIndex);
  return 0;
}

bool RateConversionNeeded(uint32_t rate, uint16_t audioCode) {
  const bool convertible = rate == 22050 || rate == 32000 || rate == 44100;
  // These are the codes AudioCodeOf gives for PCM and for sampling-rate index 0 of the two
  // compressed formats.
  const bool target48k = audioCode == 0 || audioCode == 1 || audioCode == 5;
  return convertible && target48k;
}

// Under PAL only frame type 0 gives 2; a PAL file input (type 1) gives 4 and so does not count as
// PAL mode.
uint16_t VideoModeCode(bool ntsc, uint16_t frameType) {
  if (ntsc) {
    if (frameType == 0) return 0;
    if (frameType == 1) return 1;
    if (frameType == 2) return 3;
  } else if (frameType == 0) {
    return 2;
  }
  return 4;
}

OutputChoice ChooseOutputs(uint16_t outputFormat, int audioRadio, bool tsMpeg, bool tsDolby, bool liveInput) {
  // Audio bits of the three radios: PCM, MPEG audio, Dolby Digital.
  static constexpr uint16_t kAudioBits[3] = {0x0010, 0x0040, 0x0020};
  // An unknown radio counts as PCM, which also keeps the index inside kAudioBits.
  const int radio = (audioRadio >= 0 && audioRadio <= 2) ? audioRadio : 0;
  const uint16_t audio = kAudioBits[radio];
  OutputChoice c;
  switch (outputFormat) {
    case 0:
      // With Dolby Digital this gives 0x8001 | 0x0020 = 0x8021.
      c.fuwOutFormat = 0x8001 | audio;
      c.out[0] = OutPath::kVideo;
      break;
    case 1:
      c.fuwOutFormat = 0x0001 | audio;
      c.out[0] = OutPath::kAudio;
      c.out[1] = OutPath::kVideo;
      break;
    case 2:
      c.fuwOutFormat = 0x0001;
      c.out[1] = OutPath::kVideo;
      break;
    case 3:
      c.fuwOutFormat = audio;
      c.out[0] = OutPath::kAudio;
      break;
    case 4:
      c.fuwOutFormat = 0x4001 | audio;
      c.out[0] = OutPath::kVideo;
      break;
    case 5:
      // The two boxes decide the bits here; the radio's audio bits play no part in format 5.
      if (tsMpeg && tsDolby) {
        c.fuwOutFormat = 0x0011;
      } else if (tsMpeg) {
        c.fuwOutFormat = 0x1041;
      } else if (tsDolby) {
        c.fuwOutFormat = 0x1021;
      }
      c.out[0] = OutPath::kVideo;
      break;
    case 15:
      c.fuwOutFormat = 0x4001;
      c.out[0] = OutPath::kVideo;
      break;
    case 16:
      c.fuwOutFormat = 0x4000 | audio;
      c.out[0] = liveInput ? OutPath::kAudio : OutPath::kVideo;
      break;
    default:
      break;
  }
  return c;
}

// The radio and board type choose a base number, which format 5 may then replace. Dolby Digital on
// type 3 with option 1 gives 6006; format 5 with only the MPEG box and option 2 gives 6019. An
// option above 2 counts as 2.
uint32_t DownloadModeMessage(const DownloadModeChoice& c) {
  const uint32_t option = std::min<uint32_t>(c.audioOption, 2);
  uint32_t n;
  if (c.audioRadio == kRadioMpeg) {
    n = 11 + option;
  } else if (c.typeCode >= 5) {
    n = 8 + option;
  } else {
    n = 5 + option;
  }
  if (c.outputFormat == 5) {
    if (c.tsTwoAudio) {
      n = 8;
    } else if (c.tsMpeg && !c.tsDolby) {
      n = 17 + option;
    } else if (c.tsDolby && !c.tsMpeg) {
      n = 14 + option;
    }
  }
  return 6000 + n;
}

bool IsNamedPipePath(std::string_view path) {
  return path.substr(0, 2) == "\\\\" && path.find("\\pipe\\") != std::string_view::npos;
}

uint64_t GetExistingFileSize(const std::string& path) {
  const std::string native = sys::ToNativePath(path);
  sys::UniqueFd fd(sys::RetryAfterSignal(-1, [&] { return ::open(native.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.IsValid()) return 0;
  struct stat st {};
  // UniqueFd closes the descriptor on this return as well. A result of 0 can thus mean an empty
  // file or a failure.
  if (::fstat(fd.Get(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

SqvOutTarget MakeAppendTarget(const std::string& path) {
  SqvOutTarget target{};
  // Copies at most one byte less than the field holds; the zeroed struct supplies the terminator,
  // and a longer path is cut.
  std::strncpy(target.szFileName, path.c_str(), sizeof target.szFileName - 1);
  const uint64_t size = GetExistingFileSize(path);
  target.udwStartPosLow = static_cast<uint32_t>(size);
  target.udwStartPosHigh = static_cast<uint32_t>(size >> 32);
  return target;
}

std::string FormatSizeText(uint64_t bytes) {
  // Sizes from 1024 bytes round down, so 2047 still shows as 1KB.
  const uint64_t kb = bytes == 0 ? 0 : (bytes < 1024 ? 1 : bytes / 1024);
  const std::string digits = std::to_string(kb);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Tests how many digits are left: 1234567 gets commas at 6 and 3, giving 1,234,567. The i > 0
    // test stops 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text + "KB";
}

int32_t ConversionQualityFor(uint32_t rate, const std::array<int32_t, 3>& srq) {
  if (rate == 44100) return srq[0];
  if (rate == 32000) return srq[1];
  // Serves 22050 Hz and every other rate.
  return srq[2];
}

char QualityCharacter(int32_t quality) {
  return (quality >= 0 && quality <= 2) ? static_cast<char>('0' + quality) : '3';
}

}  // namespace qv::controller
