#pragma once
// What AVIFileOpen finds in a file, described once and shared by the file's handle, its stream handles and their
// frame decoders and sample readers (each of which opens the file again for its own reading).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Vfw.h"

struct AVCodecParameters;

namespace qv::media {

/// One stream as AVIFile describes it, with what a reader of it needs.
struct AviStreamFacts {
  AVISTREAMINFOA info{};
  /// The stream's format block: a BITMAPINFOHEADER for video, a WAVEFORMATEX (a PCMWAVEFORMAT for plain PCM) for
  /// sound, each followed by the codec's extra data; empty for other streams.
  std::vector<uint8_t> format;
  /// The decoder's parameters as the description found them (owned).
  std::shared_ptr<const AVCodecParameters> codec;
  /// Packet time stamps of the stream: video counts frames, PCM sound counts sample frames.
  int timeBaseNum = 1;
  int timeBaseDen = 1;
  /// Sound whose packets hold the samples themselves, interleaved (AVIStreamRead can hand them out).
  bool interleavedPcm = false;
};

class AviFileObject {
 public:
  /// Opens and describes the file at the Linux path `nativePath` (results as MediaSource::Open).
  [[nodiscard]] static HRESULT Open(const std::string& nativePath, std::shared_ptr<const AviFileObject>* out);

  const std::string& Path() const { return m_path; }
  const AVIFILEINFOA& Info() const { return m_info; }
  const std::vector<AviStreamFacts>& Streams() const { return m_streams; }

 private:
  std::string m_path;
  AVIFILEINFOA m_info{};
  std::vector<AviStreamFacts> m_streams;
};

}  // namespace qv::media
