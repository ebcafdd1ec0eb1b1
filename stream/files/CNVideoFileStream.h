#pragma once
// An MPEG-2 video elementary-stream file read as the board's output is read: besides plain reads, a read of
// size kVideoUnitRequest describes the next coded picture, with the headers in front of it, in the 32-byte
// picture header the board puts before every picture.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "stream/es/DisplayOrder.h"
#include "stream/files/CNFileStream.h"

/// The read size (-32) that asks for the next picture header.
constexpr uint32_t kVideoUnitRequest = 0xFFFFFFE0;

enum VideoFileStreamStatus : int32_t {
  kErrVideoFileSearchAlloc = -21418,
  kErrVideoFileTemporalReference = -31813,
  // The file ended before any coded picture: a stream of headers alone has nothing to multiplex.
  kErrVideoFileNoPicture = -31814,
  kErrVideoFileIllegalP = -31815,
  kErrVideoFileIllegalB = -31816,
};

/// A unit is one coded picture together with the sequence header and group-of-pictures header before it; it
/// runs to the next picture, sequence header or group-of-pictures header that does not belong to it, and the
/// last unit runs to the end of the file. The lengths of all units add up to the file size. The search keeps
/// its own position, so plain reads and unit requests do not disturb each other. A description never carries
/// the end flag, even when the search has already read the file's last bytes: the unit's data is still to be
/// read, and a reader that stopped at the flag would lose the last picture. Once the unit that reaches the end
/// of the file has been described, further requests give no area, 0 bytes and the end flag.
///
/// Every picture's TSdistance (the frame periods from its decoding to its presentation) comes from the display
/// order of its GOP (DisplayOrder): the search scans a GOP's units, with the temporal references of their
/// pictures, before it describes the first of them. A picture that would be shown more than three periods after
/// its decoding fails the search with kErrVideoFileTemporalReference, as does a bad unit anywhere in the GOP. A file
/// that ends before its first picture fails it with kErrVideoFileNoPicture.
class CNVideoFileStream : public CNFileStream {
 public:
  // Fields of the picture header (eight little-endian words).
  static constexpr uint32_t kPhd1SeqHeadflag = 1u << 0;
  static constexpr uint32_t kPhd1GOPflag = 1u << 1;
  static constexpr uint32_t kPhd1LastPicflag = 1u << 4;
  static constexpr uint32_t kPhd1LastPicGOPflag = 1u << 5;
  static constexpr uint32_t kPhd1SequenceEnd = 1u << 7;
  static constexpr uint32_t kPhd1PicTypeShift = 16;   // 3 bits: 1 I, 2 P, 3 B
  static constexpr uint32_t kPhd1TSdistanceShift = 19;  // 2 bits
  static constexpr uint32_t kPhd2FramerateShift = 16;  // 4 bits

  CNVideoFileStream();
  ~CNVideoFileStream() override;

  /// As CNFileStream::Open; the search starts at the position where the stream opens.
  [[nodiscard]] int32_t Open(const char* name, const uint32_t partSize[2], uint32_t openMode, uint32_t attribute);
  /// Also drops the search block and resets the search.
  int32_t Close() override;
  /// kVideoUnitRequest: the next unit's 32-byte header (see the class comment). Any other size: a plain read.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;

  /// Frame periods from the stream's first decoding time to its first presentation time: 1 when its first GOP
  /// shows a B picture before a picture decoded earlier, 0 when it does not (I and P pictures only); a file
  /// without pictures fails with kErrVideoFileNoPicture. Reads the first GOP ahead if no unit has been described yet; the plain read
  /// position and the units described are not affected.
  [[nodiscard]] int32_t FirstPresentationDelay(uint32_t* periods);

 private:
  /// One unit scanned and not yet described.
  struct Unit {
    uint32_t phd1 = 0;
    uint32_t length = 0;
    uint16_t frameRateCode = 0;
    int32_t temporalReference = -1;  // of its picture; -1 without one
  };

  [[nodiscard]] int32_t StartSearch();
  /// Scans the next unit from the search position.
  [[nodiscard]] int32_t ScanUnit(Unit* unit);
  /// Scans the units of the next GOP (cut before a reference picture when very long), places their pictures
  /// and queues them.
  [[nodiscard]] int32_t ScanRun();
  /// Describes the next queued unit, scanning a GOP when none is queued; a length of 0 when none is left.
  [[nodiscard]] int32_t SearchCode(uint8_t header[32]);
  /// Moves the unscanned bytes to the front of the search buffer and fills it up from the file at the search
  /// position, leaving the plain read position where it was.
  [[nodiscard]] int32_t FillSearch();
  void ResetSearch();

  // The search buffer: [m_udwSearchIndex, m_udwSearchDataSize) is not yet scanned; its first eight bytes are
  // the window whose bytes 0-3 are tested for a start code.
  std::unique_ptr<uint8_t[]> m_pSearchData;
  uint32_t m_udwSearchDataSize = 0;
  uint32_t m_udwSearchIndex = 0;
  uint8_t m_ubUnitCount = 0;
  uint64_t m_StreamSize = 0;
  uint64_t m_SearchPos = 0;       // where the search reads on in the file
  uint16_t m_wFrameRateCode = 0xFFFF;
  bool m_searchStarted = false;   // not inferred from the frame rate: a file need not begin with a sequence header
  bool m_searchAtEnd = false;     // the search has read the file's last byte
  bool m_scanEnded = false;       // the unit that reaches the end of the file has been scanned
  qv::stream::DisplayOrder m_displayOrder;
  std::deque<Unit> m_units;       // scanned and placed, in decoding order
  std::optional<Unit> m_held;     // scanned, the first of the next run
  uint32_t m_firstDelay = 1;      // DisplayOrder's delay after the first run with a picture
  bool m_placedAny = false;
};
