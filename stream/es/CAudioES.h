#pragma once
// The base of the audio elementary streams (AC-3, MPEG-1 audio, LPCM). It runs what every codec shares: the
// open in read or write mode, the close, the size report of write mode, and the read lifecycle that probes the
// first header, checks the format, makes the packer, lets it cut one packet a call and drops it at the end or
// after an error. A codec supplies its texts, its header parse and its packer.

#include <cstdint>
#include <memory>

#include "stream/CAVStream.h"
#include "stream/es/AudioVOBPacker.h"
#include "stream/es/CAudioVOB_PES.h"
#include "stream/es/PSMuxPort.h"

/// Read mode (Open without a destination) hands out PES packets; write mode passes coded data through to the
/// output-request FIFO. Belongs to one stream thread.
///
/// Read and ReadForPS contract: isEnd is 0 on entry and 1 once the input is exhausted (a call that sets it may
/// still deliver a packet); 0 with an empty record and isEnd 0 asks the caller to call again later; a filled
/// record passes the PES area to the caller; a negative status was logged and leaves the record empty.
class CAudioES : public CAVStream {
 public:
  ~CAudioES() override;

  void SetDefaults() {
    udwSampleRate = 0;
    udwNumChannel = 0;
    udwBitPerSample = 0;
  }

  /// Read mode when `destination` is null, else write mode through it. A second Open fails with the wrapper's
  /// -31410.
  [[nodiscard]] int32_t Open(CStream* stream, qv::stream::OutputRequestQueue* destination);
  /// Drops the packer and the codec's state of the stream and releases the wrapper. Returns 0.
  int32_t Close();

  /// The next PES packet sized for one pack of the program-stream multiplexer.
  [[nodiscard]] virtual int32_t ReadForPS(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux);
  /// The next PES packet of a 2048-byte DVD pack (2034 bytes in all).
  [[nodiscard]] int32_t Read(CAudioVOB_PES* pes, uint32_t* isEnd);
  /// Write mode: queues the area (attribute bit 0 swaps bytes); takes the area over on success.
  [[nodiscard]] virtual int32_t Write(CPluralArea* area, uint16_t attribute) {
    return CAVStream::Write(area, attribute);
  }
  /// Write mode: frames 0 and the output's size, high word first.
  [[nodiscard]] int32_t WriteInfo(uint32_t* frames, uint32_t size[2]);

  uint32_t udwSampleRate = 0;    // Hz
  uint32_t udwNumChannel = 0;    // 1 or 2
  uint32_t udwBitPerSample = 0;  // 16 (LPCM input also 8)

  // What a codec tells the base, public so that a codec's table can be a constant of its source file.

  /// How one form of the read (DVD, program-stream or transport-stream packets) traces and refuses.
  struct ReadForm {
    const char* banner;        // traced at the start of every read
    int32_t writeModeCode;     // the read was called in write mode
    const char* writeModeText;
    int32_t tooSmallCode;      // the input ended inside the first header
    int32_t invalidCode;       // rate, channels or bits not carried
    uint32_t probeSize;        // header bytes to probe, at most 16; 0: the creator set the format
    bool checkBits;            // the bit depth must be 8 or 16 as well
    bool only48kHz;            // else 44.1 and 32 kHz pass too
    bool dumpAfterLastPacket;  // trace the properties after the read that ends the input as well
  };

  /// What names a codec in the traces and refusals of the shared steps.
  struct CodecTexts {
    const char* className;  // in the traces of the constructor, destructor, Open, Close and WriteInfo
    int32_t writeInfoInReadModeCode;
    const char* writeInfoInReadModeText;
    ReadForm read;       // Read
    ReadForm readForPS;  // ReadForPS
  };

 protected:
  /// The packer of one read form. While it has none, the common read probes and checks the header and makes
  /// one; then it lets it cut one packet a call, and drops it at the end or after an error, so that a later
  /// read starts afresh.
  class PackerSteps {
   public:
    virtual bool HasPacker() const = 0;
    /// What the form refuses beyond the common format check; runs after the header parse, before that check.
    [[nodiscard]] virtual int32_t CheckHead(const uint8_t* head) {
      (void)head;
      return 0;
    }
    /// `head` holds the probed header bytes (zeros when the form probes none).
    [[nodiscard]] virtual int32_t MakePacker(const uint8_t* head) = 0;
    [[nodiscard]] virtual int32_t CutPacket(uint32_t* isEnd) = 0;
    virtual void DropPacker() = 0;

   protected:
    ~PackerSteps() = default;
  };

  /// `texts` must outlive the object (the codecs pass static tables).
  explicit CAudioES(const CodecTexts& texts);

  /// The read lifecycle of one call, for any form and its packer; see the class contract.
  [[nodiscard]] int32_t RunRead(const ReadForm& form, PackerSteps& steps, uint32_t* isEnd);
  /// Copies up to `size` first bytes of `area`, whatever its pieces, into `out`; `*copied` says how many.
  [[nodiscard]] static int32_t CopyHead(CPluralArea* area, uint8_t* out, uint32_t size, uint32_t* copied);

  /// Fills the three public members and the frame of the codec from the probed header bytes. Codecs whose
  /// creator sets the format (LPCM) probe nothing and keep this.
  [[nodiscard]] virtual int32_t ParseHeader(const uint8_t* header, uint32_t size) {
    (void)header, (void)size;
    return 0;
  }
  /// Makes the codec's packer for the DVD form (`mux` null) or the program-stream form.
  [[nodiscard]] virtual int32_t CreatePacker(qv::stream::PSMuxPort* mux,
                                             std::unique_ptr<qv::stream::AudioVOBPacker>* packer) = 0;
  /// Forgets what the codec keeps of the stream; Close calls it before releasing the wrapper.
  virtual void ReleaseCodecState() {}
  virtual void DumpProperties() const {}

  uint32_t m_isReadMode = 0;
  uint32_t m_udwByteOfFrame = 0;    // the packer's frame: bytes ...
  uint32_t m_udwSampleOfFrame = 0;  // ... and samples

 private:
  class VOBSteps;

  /// Looks at the first `size` bytes of the input without taking them: 0 with `*probed` set when they are in
  /// `head`; 0 without it while they have not all come, or when the input ended empty ("No output stream",
  /// `*isEnd` 1); `tooSmallCode` when it ended inside them.
  [[nodiscard]] int32_t ProbeHead(uint8_t* head, uint32_t size, int32_t tooSmallCode, uint32_t* isEnd,
                                  bool* probed);
  /// Drops the packer and releases the wrapper.
  void CloseStream();

  const CodecTexts& m_texts;
  std::unique_ptr<qv::stream::AudioVOBPacker> m_pVOBSrc;
};
