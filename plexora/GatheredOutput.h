#pragma once
// The stream the multiplexer's packets are queued for: it gathers the 188-byte packets into large writes to the
// real output, so the file-output thread makes one system call per megabyte instead of one per packet.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream/CStream.h"

namespace qv::plexora {

/// The file-output thread performs each queued request through Write, which appends the area's bytes to a buffer
/// and writes the buffer to the output whenever it is full; FlushBuffered writes the rest once that thread has
/// ended. The bytes and their order are those the multiplexer queued. The other operations go straight to the
/// output, for the multiplexer's thread.
class GatheredOutput : public CStream {
 public:
  static constexpr uint32_t kDefaultBufferBytes = 1u << 20;

  explicit GatheredOutput(CStream* output, uint32_t bufferBytes = kDefaultBufferBytes);
  ~GatheredOutput() override = default;

  /// Writes what the buffer holds to the output: 0 or the output's failure.
  [[nodiscard]] int32_t FlushBuffered();

  int32_t Close() override { return 0; }
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;
  /// Takes the area's bytes and deletes the area. A byte swap is not taken (kErrFileStreamWrite); a failure of
  /// the output leaves the area with the caller.
  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;
  [[nodiscard]] int32_t Seek(uint32_t method, uint32_t pos[2]) override;
  [[nodiscard]] int32_t Tell(uint32_t pos[2]) override;
  [[nodiscard]] int32_t SetEndOfFile() override;
  [[nodiscard]] int32_t Flush() override;
  [[nodiscard]] int32_t GetStreamSize(uint32_t size[2]) override;

 private:
  CStream* m_pOutput;
  std::vector<uint8_t> m_buffer;
  size_t m_used = 0;
};

}  // namespace qv::plexora
