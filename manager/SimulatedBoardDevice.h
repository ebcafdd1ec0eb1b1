#pragma once
// The simulated board: selected for every open while the registry key "...\ZE-Rozezud99\DummyBoard" exists. It
// keeps the parameters it is given, answers the information requests from the key's values, and a board thread
// of its own fills the encode blocks offered by Receive with synthetic headers, one every "EncodeTime" ms while
// an action is set.
//
// As a real device would, it completes each read on the thread that issued it: the completion routine is queued
// to that thread and runs inside one of its alertable waits. IOCancel, called on that thread, is synchronous and
// final: it waits for a block in production, drops every queued request and every completion not yet run.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "manager/BoardDevice.h"

namespace qv::manager {

/// Values of the DummyBoard key, with their defaults.
struct SimulatedBoardConfig {
  uint32_t funcId = 1;
  uint32_t encodeTimeMs = 200;
  uint32_t aifVersion = 1;
  uint32_t sramCount = 1;
  std::string boardType = "SA";

  /// Reads the values present in the key (each optional); false when the key does not exist.
  [[nodiscard]] bool Read();
};

class SimulatedBoardDevice : public BoardDevice {
 public:
  /// Starts the board thread; the board is idle until an action is set.
  explicit SimulatedBoardDevice(const SimulatedBoardConfig& config);
  ~SimulatedBoardDevice() override;
  SimulatedBoardDevice(const SimulatedBoardDevice&) = delete;
  SimulatedBoardDevice& operator=(const SimulatedBoardDevice&) = delete;

  /// Stops the board thread; returns when it no longer touches any block.
  [[nodiscard]] int32_t Close() override;
  [[nodiscard]] int32_t PutRealParam(int16_t wAudioInputADGain) override;
  /// Keeps the records; with a job descriptor also derives the audio and video bytes of each block.
  [[nodiscard]] int32_t PutParam(const SqvEncParam* param, int16_t wAudioInputADGain,
                                 const JobDescriptor* job) override;
  [[nodiscard]] int32_t GetParam(SqvEncParam* param, int16_t* wAudioInputADGain, JobDescriptor* job) override;
  [[nodiscard]] int32_t PutControl(const SqvSystemParam* system, const SqvEncParam* param,
                                   const JobDescriptor* job) override;
  [[nodiscard]] int32_t GetControl(SqvSystemParam* system, SqvEncParam* param, JobDescriptor* job) override;
  /// 1 standby (restarts the time and picture counters), 2 start, 3 stop (one last block), 4 abort, 0 none.
  [[nodiscard]] int32_t Action(uint32_t action) override;
  [[nodiscard]] int32_t GetID(uint32_t* boardId, uint32_t* funcId) override;
  [[nodiscard]] int32_t GetInfo(SqvQVInfo* info) override;
  [[nodiscard]] int32_t GetDrvVersion(SqvManagerInfo* info) override;
  [[nodiscard]] int32_t GetError(uint32_t* error) override;
  /// Queues a read of the block for the board thread; its completion routine later runs on the calling thread.
  [[nodiscard]] int32_t Receive(CEncodeBlock* block, EncodeBlockControl* control) override;
  [[nodiscard]] int32_t PutAudio(const void* data, uint32_t size) override;
  [[nodiscard]] int32_t PutVideo(const void* data, uint32_t size) override;
  [[nodiscard]] int32_t Download(const char* oldMode, const char* newMode) override;
  [[nodiscard]] int32_t DownloadVPP(const char* fpgaFile) override;
  [[nodiscard]] int32_t Reset() override;
  [[nodiscard]] int32_t IOCancel() override;
  [[nodiscard]] int32_t SetRTParam(const SqvEncParam* param, uint32_t audioVolume) override;

  static constexpr uint32_t kBoardId = 1234567;

 private:
  enum class BlockKind { kStandby, kAudioVideo, kStop };
  struct Request {
    EncodeBlockControl* control;
    uint32_t issuer;  // the thread whose alertable waits run the completion
  };

  void Run();
  // Fills the next requested block and queues its completion; false when no request waits. Under m_mutex.
  bool Produce(BlockKind kind);
  void FillAudioVideo(uint8_t* dma, uint32_t size);

  const uint32_t m_periodMs;
  const uint32_t m_funcId;
  SqvQVInfo m_info{};
  SqvManagerInfo m_driverVersion{};

  // Everything below is guarded by m_mutex, which the board thread holds while it fills a block.
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopThread = false;
  SqvEncParam m_encParam{};
  int16_t m_gain = 0;
  JobDescriptor m_job{};
  SqvSystemParam m_system{};
  uint32_t m_error = 0;
  uint32_t m_action = 0;
  uint32_t m_time = 0;
  uint32_t m_picture = 0;
  uint32_t m_audioBytes = 0;
  uint32_t m_videoBytes = 0;
  std::deque<Request> m_requests;  // as many as the FIFO posts: no fixed ring to overrun
  uint64_t m_group = 0;            // completion group of the reads since the last cancel

  std::thread m_thread;  // last: started after, and joined before, the members it uses
};

/// Opens a simulated board from the DummyBoard key's values (the board number is not used).
[[nodiscard]] int32_t OpenSimulatedBoardDevice(uint32_t qvid, std::unique_ptr<BoardDevice>* out);

}  // namespace qv::manager
