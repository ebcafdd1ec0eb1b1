#pragma once
// One opened AVI or WAV file as libavformat demuxes it. Every reader of a file (the description, each frame
// decoder, each sample reader) opens its own, so that each reads on from where it stopped and never disturbs the
// position of another.

#include <memory>
#include <string>

#include "platform/media/Vfw.h"

struct AVFormatContext;
struct AVPacket;

namespace qv::media {

class MediaSource {
 public:
  /// Opens the file at the Linux path `nativePath` for reading; only AVI and WAV files are taken, as AVIFile has
  /// handlers for no others. AVIERR_FILEOPEN when it cannot be opened or read, AVIERR_BADFORMAT when it is
  /// neither, AVIERR_MEMORY. With `describe` the streams' parameters are completed by reading the first packets
  /// (what a description needs); without it they are as the headers give them, which is enough to read.
  [[nodiscard]] static HRESULT Open(const std::string& nativePath, bool describe, std::unique_ptr<MediaSource>* out);

  ~MediaSource();
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  AVFormatContext* Context() const { return m_context; }

  /// Reads only stream `index` from now on: the demuxer skips the others' data.
  void KeepOnly(int index);

  /// The next packet of the kept stream into `packet` (unreferenced first). 0, AVERROR_EOF at the end, or another
  /// negative libav error.
  [[nodiscard]] int ReadPacket(int index, AVPacket* packet);

 private:
  explicit MediaSource(AVFormatContext* context) : m_context(context) {}

  AVFormatContext* m_context;
};

}  // namespace qv::media
