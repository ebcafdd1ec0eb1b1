/*
 * Puts an abstract reader and an abstract factory between the encode code and CAviWaveReader. A
 * caller gets a MediaReader from a factory's Create, calls Open itself, and then works on streams
 * by number. AviWaveMediaReader holds one CAviWaveReader and forwards each call to it; the result
 * codes come back unchanged, so the rules on state and call order are those of that reader.
 */
#pragma once
// The calls of the AVI/WAV reader that the encode start and the off-line encode make, behind an interface so that
// tests can refuse a depth or fail a read. Results are the reader's (controller/input/ReaderResult.h).

#include <cstdint>
#include <memory>
#include <string>

#include "controller/input/CAviWaveReader.h"
#include "controller/input/MediaRecords.h"

namespace qv::controller {

class MediaReader {
 public:
  // Create returns unique_ptr<MediaReader>, so the concrete reader is destroyed through this base.
  virtual ~MediaReader() = default;
  [[nodiscard]] virtual uint16_t Open() = 0;
  [[nodiscard]] virtual uint16_t Close() = 0;
  [[nodiscard]] virtual uint16_t GetInfo(SMediaFileInfo* info) = 0;
  [[nodiscard]] virtual uint16_t OpenStream(uint32_t n, uint32_t bitsPerPixel) = 0;
  [[nodiscard]] virtual uint16_t ReleaseStream(uint32_t n) = 0;
  [[nodiscard]] virtual uint16_t GetStreamInfo(uint32_t n, SMediaStreamInfo* info) = 0;
  [[nodiscard]] virtual uint16_t SetupConversion(uint32_t n, char quality, char target) = 0;
  [[nodiscard]] virtual uint16_t GetConvertedInfo(uint32_t n, SMediaStreamInfo* info) = 0;
  // Hands back a pointer where ReadAudio fills the caller's buffer; no call here frees a frame.
  [[nodiscard]] virtual uint16_t ReadFrame(uint32_t n, uint32_t frame, const void** dib) = 0;
  [[nodiscard]] virtual uint16_t ReadAudio(uint32_t n, uint32_t first, uint32_t count, void* buffer,
                                           uint32_t bufferBytes, uint32_t* bytes, uint32_t* samples) = 0;
};

/// Makes the reader of one input file (a Windows-style or native path).
class MediaReaderFactory {
 public:
  virtual ~MediaReaderFactory() = default;
  [[nodiscard]] virtual std::unique_ptr<MediaReader> Create(const std::string& path) = 0;
};

/// CAviWaveReader on AVIFile and the direct WAV reader.
class AviWaveMediaReader : public MediaReader {
 public:
  explicit AviWaveMediaReader(const std::string& path);
  // The overrides do not repeat [[nodiscard]], so the compiler warns of a dropped result just for
  // calls made through MediaReader.
  uint16_t Open() override;
  uint16_t Close() override { return m_reader.Close(); }
  uint16_t GetInfo(SMediaFileInfo* info) override { return m_reader.GetInfo(info); }
  uint16_t OpenStream(uint32_t n, uint32_t bitsPerPixel) override { return m_reader.OpenStream(n, bitsPerPixel); }
  uint16_t ReleaseStream(uint32_t n) override { return m_reader.ReleaseStream(n); }
  uint16_t GetStreamInfo(uint32_t n, SMediaStreamInfo* info) override { return m_reader.GetStreamInfo(n, info); }
  uint16_t SetupConversion(uint32_t n, char quality, char target) override {
    return m_reader.SetupConversion(n, quality, target);
  }
  uint16_t GetConvertedInfo(uint32_t n, SMediaStreamInfo* info) override {
    return m_reader.GetConvertedInfo(n, info);
  }
  uint16_t ReadFrame(uint32_t n, uint32_t frame, const void** dib) override {
    return m_reader.ReadFrame(n, frame, dib);
  }
  uint16_t ReadAudio(uint32_t n, uint32_t first, uint32_t count, void* buffer, uint32_t bufferBytes,
                     uint32_t* bytes, uint32_t* samples) override {
    return m_reader.ReadAudio(n, first, count, buffer, bufferBytes, bytes, samples);
  }

 private:
  std::string m_path;
  // Declared after m_path and so destroyed before it: the text that Open() passes stays valid as
  // long as the reader lives.
  CAviWaveReader m_reader;
};

class AviWaveMediaReaderFactory final : public MediaReaderFactory {
 public:
  // Opens nothing: a path that does not exist is found out at Open(), not here.
  std::unique_ptr<MediaReader> Create(const std::string& path) override {
    return std::make_unique<AviWaveMediaReader>(path);
  }
};

}  // namespace qv::controller
