#pragma once
// The job record that the encoder controller shares with the multiplexer program, and its INI twin's names.

#include <cstddef>
#include <cstdint>

namespace qv::plexora {

constexpr const char kMuxSharedParamName[] = "MPEG2-TS MUX Parameter for Plexora";
constexpr size_t kMuxPathSize = 260;

/// One writer per word and no lock: the controller writes the parameters and udwCancelRequest, the multiplexer
/// udwVideoFrameCount, udwProgress and dwMuxStatus. The words the two sides exchange while a run goes on are
/// 32-bit aligned; both sides reach them through std::atomic_ref.
#pragma pack(push, 2)
struct MuxSharedParam {
  uint16_t uwMapPID;
  uint16_t uwVideoPID;  // also the PCR PID
  uint16_t uwAudio1PID;  // the AC-3 stream's, whatever its file's slot
  uint16_t uwAudio2PID;  // the MPEG-1 audio stream's
  int32_t udwSystemRate;  // bit/s; -1 = no fixed rate
  uint32_t udwTimingOfInsertPSI;  // 90 kHz ticks between PAT/PMT pairs
  char szInputVideoFileName[kMuxPathSize];
  char szInputAudio1FileName[kMuxPathSize];
  char szInputAudio2FileName[kMuxPathSize];
  char szOutputFileName[kMuxPathSize];
  uint32_t udwVideoFrameCount;
  uint32_t udwProgress;  // percent, from the video payload written
  uint32_t udwCancelRequest;
  int32_t dwMuxStatus;  // 0 during the run; the run's final status afterwards
  uint8_t reserved[100];
};
#pragma pack(pop)

static_assert(sizeof(MuxSharedParam) == 1172);
static_assert(offsetof(MuxSharedParam, uwVideoPID) == 2);
static_assert(offsetof(MuxSharedParam, uwAudio1PID) == 4);
static_assert(offsetof(MuxSharedParam, uwAudio2PID) == 6);
static_assert(offsetof(MuxSharedParam, udwSystemRate) == 8);
static_assert(offsetof(MuxSharedParam, udwTimingOfInsertPSI) == 12);
static_assert(offsetof(MuxSharedParam, szInputVideoFileName) == 16);
static_assert(offsetof(MuxSharedParam, szInputAudio1FileName) == 276);
static_assert(offsetof(MuxSharedParam, szInputAudio2FileName) == 536);
static_assert(offsetof(MuxSharedParam, szOutputFileName) == 796);
static_assert(offsetof(MuxSharedParam, udwVideoFrameCount) == 1056);
static_assert(offsetof(MuxSharedParam, udwProgress) == 1060);
static_assert(offsetof(MuxSharedParam, udwCancelRequest) == 1064);
static_assert(offsetof(MuxSharedParam, dwMuxStatus) == 1068);
static_assert(offsetof(MuxSharedParam, reserved) == 1072);

/// The INI twin: section and keys.
constexpr const char kIniSection[] = "InputParam";
constexpr const char kIniVideo[] = "szInputVideoFileName";
constexpr const char kIniAudio1[] = "szInputAudio1FileName";
constexpr const char kIniAudio2[] = "szInputAudio2FileName";
constexpr const char kIniOutput[] = "szOutputFileName";
constexpr const char kIniSystemRate[] = "udwSystemRate";
constexpr const char kIniVideoPID[] = "uwVideoPID";
constexpr const char kIniAudio1PID[] = "uwAudio1PID";
constexpr const char kIniAudio2PID[] = "uwAudio2PID";
constexpr const char kIniMapPID[] = "uwMapPID";
/// What a missing string key reads as.
constexpr const char kIniMissingText[] = "NG";
/// The PAT/PMT interval of a job from an INI file, which has no key for it: ten times a second.
constexpr uint32_t kIniPSIInterval = 9000;

}  // namespace qv::plexora

#include <atomic>

namespace qv::plexora {

/// One of the record's 32-bit words that both processes touch while a run goes on, by its offset.
inline std::atomic_ref<uint32_t> SharedWord(MuxSharedParam* record, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(record) + offset));
}

}  // namespace qv::plexora
