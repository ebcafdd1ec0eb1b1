#pragma once
// The plug-in's wrapper over the encoder manager. At construction it initialises the manager once to learn the
// boards, and lets go of it; each compile initialises it again, opens the first board, creates an off-line encoder
// object, feeds it packets and ends it. The registry's test modes change that: NOMANAGER (no manager, a made-up
// board), INIOUT (the encode parameters written to "c:\qv-param.ini" first) and DIRECTOUT (the packets go to the
// debug writers instead of the board).

#include <cstdint>

#include "QvMpgRecords.h"
#include "platform/host/MessageBox.h"
#include "plugins/CqvLog.h"
#include "plugins/LibraryCalls.h"

namespace qv::plugins {

class CqvManager {
 public:
  /// The start-up scan; a failed scan leaves the board count 0.
  CqvManager(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes);
  CqvManager(const CqvManager&) = delete;
  CqvManager& operator=(const CqvManager&) = delete;

  /// Ends an open encoder object and closes an open board handle.
  void Close();
  /// Opens the first board and creates the off-line encoder object of `condition`. The records stay the caller's
  /// until End.
  [[nodiscard]] int32_t Open(SqvInitQV* init, SqvEncCondition* condition);
  /// Queues a frame (no data: the end of the video); *request says which medium the encoder wants next.
  [[nodiscard]] int32_t AddVideoPacket(const void* data, uint32_t bytes, uint16_t* request, SqvStatus* status,
                                       uint32_t frame);
  /// Queues an audio unit (no data: the end of the audio).
  [[nodiscard]] int32_t AddAudioPacket(const void* data, uint32_t bytes, uint16_t* request, SqvStatus* status,
                                       uint32_t frame);
  /// Ends the encode and lets the board and the manager go: the first error the encode recorded, or the end's own
  /// failure when it recorded none.
  [[nodiscard]] int32_t End(SqvStatus* status);

  [[nodiscard]] const SqvSpecQV& boardDescription() const { return m_board; }
  [[nodiscard]] int16_t boardCount() const { return m_boardCount; }
  [[nodiscard]] bool HasBoardHandle() const { return m_hQV != nullptr; }

 private:
  void TraceSpec();
  /// One packet to the encoder, or in direct out the request word `directRequest`.
  [[nodiscard]] int32_t AddPacket(uint32_t type, const char* heading, const void* data, uint32_t bytes,
                                  uint16_t* request, SqvStatus* status, uint16_t directRequest);

  CqvLog& m_log;
  const LibraryCalls& m_calls;
  host::MessageBoxes& m_boxes;
  SqvSpecQV m_board{};
  int16_t m_boardCount = 0;
  HQV m_hQV = nullptr;
  HEOBJ m_hEObj = nullptr;
  SqvPacket m_packet{};
  SqvVideoInfo m_directVideo{};
  SqvAudioInfo m_directAudio{};
  uint32_t m_directStop = 0;
};

}  // namespace qv::plugins
