#pragma once
// What a board is configured with: its PCI identity, what it reports about itself (type code, serial number,
// devices, AIF revision), how its encode is paced, and the faults it is told to show. The machine description
// gives it per board as the keys of the board's section; ParseBoardConfig reads them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/board/BoardStatus.h"
#include "platform/board/EncoderSettings.h"
#include "platform/kernel/PciConfigSpace.h"

namespace qv::board {

/// The identity the driver looks for: the DSP's PCI host interface under the board maker's subsystem IDs.
inline constexpr kernel::PciIdentity kBoardPciIdentity{.vendorId = 0x1057,
                                                       .deviceId = 0x1801,
                                                       .subsystemVendorId = 0x7E51,
                                                       .subsystemId = 0x0B2C,
                                                       .revisionId = 1,
                                                       .classCode = 0x048000,
                                                       .bar0Size = 0x10000,
                                                       .interruptPin = 1};

/// Interrupt line of a board whose description names none: this plus its index, so that boards never share one.
inline constexpr uint8_t kFirstDefaultInterruptLine = 10;

// Devices the board reports in its information block. Audio: bits of word 35 (byte 140).
inline constexpr uint32_t kAudioDeviceConnected = 1u << 0;
inline constexpr uint32_t kAudioDigitalIn = 1u << 1;
inline constexpr uint32_t kAudioAnalogIn = 1u << 2;
// Video: bits 0 to 5 of word 44 (byte 176).
inline constexpr uint32_t kVideoDeviceConnected = 1u << 0;
inline constexpr uint32_t kVideoD1 = 1u << 1;
inline constexpr uint32_t kVideoSVideo = 1u << 2;
inline constexpr uint32_t kVideoComposite = 1u << 3;
inline constexpr uint32_t kVideoComponentMode = 1u << 4;
inline constexpr uint32_t kVideoComponent = 1u << 5;

/// How the encode engine and delayed acknowledges move on: by a thread of the board at the rate the parameters
/// give (the running machine); by that thread as fast as the coder codes and the host reads, so that an encode's
/// time runs on the host's reads and never overflows (a test's clock); or only when a test says so.
enum class Pacing : uint8_t { kRealTime, kUnpaced, kManual };

/// A transmit stall that lasts until the test releases it.
inline constexpr uint32_t kStallUntilReleased = UINT32_MAX;

// The ranges of the fault knobs: far beyond what a test needs and what a real board could show, small enough that
// no knob makes the model grow without bound (an acknowledge of four thousand million extra words).
inline constexpr uint32_t kMaxFaultCount = 1'000'000;      // commands, acknowledges, DMA lists, blocks, interrupts
inline constexpr uint32_t kMaxStallAfterWords = 1u << 24;  // words written before the transmit stall
inline constexpr uint32_t kMaxAckDelayMs = 60'000;         // a minute
inline constexpr uint32_t kMaxOversizeWords = 1024;        // far past the driver's 214-word command area

/// Faults the board shows. Counts are used up as the faults happen: "the next N acknowledges" and so on. The
/// `...AfterBlocks` events happen once, when that many blocks of an encode have been written (0: never).
struct FaultKnobs {
  // After the host has written this many more words, the transmit FIFO reports full for transmitStallReads reads
  // of the status register (kStallUntilReleased: until the test releases it). 0 reads: no stall.
  uint32_t transmitStallAfterWords = 0;
  uint32_t transmitStallReads = 0;
  // Every acknowledge is held this long before it reaches the receive FIFO; under manual pacing until the test
  // releases the held acknowledges.
  uint32_t ackDelayMs = 0;
  uint32_t dropAcks = 0;             // acknowledges never sent (the command itself is carried out)
  uint32_t wrongLetterAcks = 0;      // acknowledges that name another letter than the command's
  uint32_t badSyncAcks = 0;          // acknowledges preceded by a word that fails the sync test
  uint32_t errorStatusCommands = 0;  // commands refused with errorStatus, not carried out
  uint32_t errorStatus = kBoardErrInjected;
  uint32_t oversizeAcks = 0;         // acknowledges that carry oversizeWords more data words than their answer
  uint32_t oversizeWords = 4;
  uint32_t truncatedAcks = 0;        // acknowledges whose length word promises truncatedWords more words than come
  uint32_t truncatedWords = 1;
  uint32_t unmappedDmaLists = 0;     // DMA lists whose first segment the board sends to an unmapped bus address
  uint32_t resetRequestAfterBlocks = 0;  // raise HF4
  uint32_t failureAfterBlocks = 0;       // raise HF5 with kBoardErrInjected as the error word
  uint32_t stormAfterBlocks = 0;         // raise the interrupt request stormInterrupts times with no cause
  uint32_t stormInterrupts = 150;
  uint32_t stuckLineAfterBlocks = 0;     // the interrupt request stays raised until the next NMI reset
  uint32_t strayAckAfterBlocks = 0;      // an acknowledge no command asked for
};

struct BoardConfig {
  kernel::PciIdentity identity = kBoardPciIdentity;
  std::optional<uint8_t> interruptLine;  // none: kFirstDefaultInterruptLine + the board's index
  // The defaults describe a board that every program takes: a 760 series board with digital audio and S-Video
  // input and no audio interface (type code 9, the KR-760DD).
  uint32_t typeCode = 1;                 // the function ID; bit 0: the board encodes AC-3
  uint32_t serialNumber = 1;             // the board ID
  uint32_t audioDevices = kAudioDeviceConnected | kAudioDigitalIn;  // kAudio... bits
  uint32_t videoDevices = kVideoDeviceConnected | kVideoSVideo;     // kVideo... bits
  uint32_t aifRevision = 0;              // 0 to 3; 0 with no audio interface (function ID bit 1 clear)
  uint32_t sramBanks = 1;                // 1 or 2
  uint32_t receiveBufferKBytes = 64;     // 0 to 255
  Pacing pacing = Pacing::kRealTime;
  /// The live input of real-time encodes: empty for the built-in test picture and tone, else a media file
  /// (a path relative to the root when not absolute), looped.
  std::string liveSource;
  /// The live input's time code at a job's first frame period, counting one frame a period; unset: the job's
  /// start time code when it starts by time code, else 00:00:00:00. With liveHasTimeCode false ("none") the input
  /// has no time code.
  std::optional<TimeCode> liveTimeCode;
  bool liveHasTimeCode = true;
  /// Whether the live input counts drop-frame; unset: as the job does.
  std::optional<bool> liveDropFrame;
  FaultKnobs faults;
};

/// Reads a board's keys (names lower-cased, values as written) into *out, starting from the defaults above, so a
/// missing key keeps its default. Numbers are decimal or 0x-hexadecimal; device lists are names separated by
/// commas ("connect, digital, analog"; "connect, d1, svideo, composite, componentmode, component"); "pacing" is
/// "realtime", "unpaced" or "manual"; "livesource" is "pattern" or a media file's path; "livetimecode" is
/// hh:mm:ss:ff (two digits each, a time of day) or "none"; "livedropframe" is "yes" or "no"; "transmitstall" may be
/// "hold"; the fault knobs' counts are bounded by the kMax... above. "slot" is the machine's (its place on the bus)
/// and left alone. False with a message in *error naming the key and the value for a bad value or a key it does not
/// know (a misspelt knob would otherwise be ignored); *out is then unchanged.
[[nodiscard]] bool ParseBoardConfig(const std::map<std::string, std::string>& keys, BoardConfig* out,
                                    std::string* error);

}  // namespace qv::board
