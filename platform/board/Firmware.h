#pragma once
// The board's DSP firmware: the command letters, the host commands, the DSP memories, the encoder settings, the
// DMA lists and the encode engine behind them.
//
// Letter table. "Data" is what the command packet carries (words of 32 bits; "len" its byte length); the
// acknowledge's status is 0 unless said otherwise, and every command also answers kBoardErrLength when its data
// does not have the length given. DMA lists are "total, [head,] (length, bus address)..." (DmaList). Statuses
// are BoardStatus values.
//
//   letter  data                                      acknowledge data, effect
//   'P'     the parameter block, len 1024             none; the encoder settings are read from it
//   'p'     any (ignored)                             the parameter block, 256 words
//   'C'     the control block, len 192                none; the encoder settings are read from it
//   'c'     any (ignored)                             the control block, 48 words
//   'b'     none                                      none; standby: a header-only block every frame period
//                                                     (kBoardErrNoFirmware without firmware, below); a live
//                                                     job that starts by time code waits for it instead (as
//                                                     after the start command) and begins by itself
//   'i'     none                                      the information block, 48 words
//   'I'     none                                      board ID (the serial number), function ID (the type code)
//   'E'     any (ignored)                             the error word of the last failure (HF5), then cleared
//   'X'     gain (len 4) or the real-time record (44) none; the gain, or the bit rates and PIDs, take effect
//   'D'     field size, len 4                         none; a dummy video field is counted
//   'Y'     none                                      none; a dummy audio frame is counted
//   'V' 'a' DMA list to the board                     none; the bytes are read from the host and counted, and
//                                                     in an off-line encode coded: a raw field (kBoardErrLength
//                                                     unless it is half the picture's frame), 16-bit stereo audio;
//                                                     while the coder has no room for another frame, the 'V'
//                                                     acknowledge (and any after it) waits until it has
//   'R'     DMA list to the board                     none; raw input, read from the host and counted
//   'A'     DMA list to the host                      none; the read is held (at most two) and filled with the
//                                                     next block; kBoardErrReadsFull with two held; after a
//                                                     failure, until 'E' has read its word, that word
//   'N'     DMA list to the board                     none; Sqv23Entries read: count (<= 256), entries
//   'n'     DMA list to the host                      none; the entries are written: count, then as many
//                                                     entries as the buffer holds
//   'd'     memory type, address, words               none; the words' low 24 bits are written to that memory
//                                                     (download path awake, else kBoardErrAsleep); the blocks
//                                                     since the wake-up make the ADSP program (below);
//                                                     kBoardErrBadProgram once they cannot make it intact
//   'W'     DMA list with memory type and address     none; the buffer's 4-byte words are written likewise,
//                                                     and staged for 'S' (awake)
//   'S'     none                                      none; the words of the last 'W' become the VDSP program
//                                                     (awake; kBoardErrNothingStaged without a 'W';
//                                                     kBoardErrBadProgram when it is not intact)
//   'G'     count, then count JTAG clocks, one a byte  none; each byte clocks the FPGA's JTAG port (JtagPort.h)
//   'g'     none                                      one word: the TDO of the last clock in bit 7
// Letters whose meaning is the firmware's own:
//   'F'     memory type << 24 | address, count        one word: the 24-bit sum of those words
//   'e'     none                                      the error word (not cleared), count of refused commands
//   'r'     memory type << 24 | address               one word: the word there ('x' when the type byte is 0)
//   'w'     memory type << 24 | address, value        one word: the value as stored (24 bits)
//   'f'     counter number, len 4                     one word: 0 pictures made, 1 audio frame periods,
//                                                     2 blocks written, 3 video bytes, 4 audio bytes, 5 raw
//                                                     bytes received, 6 dummy video fields, 7 dummy audio
//                                                     frames; kBoardErrValue for another number
//   'U'     register << 24 | value, len 4             one word: the value as stored; 8 user registers of 24 bits
//   'u'     register, len 4                           one word: the register; kBoardErrValue beyond 7
//   'L'     none                                      the 8 user registers
//   'x'     none                                      serial number, type code, audio devices, video devices
//                                                     with the AIF revision in bits 6-7
//   't'     none                                      one word, a bit per part missing (or that arrived
//                                                     damaged): 0 FPGA configuration, 1 ADSP program, 2 VDSP
//                                                     program
//   other   any                                       kBoardErrUnknownLetter
//
// Host commands: wake-up wakes the download path; start, stop and abort drive the encode engine (abort also
// forgets the held reads); the NMI reset stops everything, forgets the reads and the packet being received, puts
// the download path to sleep and runs the ADSP program downloaded since the wake-up. Memories, parameters and the
// loaded programs survive a reset; the loaded programs also survive the process (BoardStateFile).
//
// Firmware. The programs are ours (DspProgram.h) and the FPGA configuration FpgaConfiguration's; each is loaded only
// when it arrives intact: 'S' checks the staged VDSP program, the reset checks the ADSP program the blocks since the
// wake-up made (none sent: the old one stays; a block that shows it broken drops it at once), and the JTAG port checks
// the configuration. A program or configuration that fails its check leaves its part without one. An encode needs all
// three: without them standby ('b') is refused with kBoardErrNoFirmware, and the start command raises HF5 with
// kBoardErrNoFirmware as the error word, so that the host ends its job with that error. A start whose settings the
// encoder cannot honour fails the same way with kBoardErrVideoSetting or kBoardErrAudioSetting (CodingPlan.h), and a
// coder that fails during the encode with kBoardErrEncoder.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/board/Acknowledge.h"
#include "platform/board/BoardConfig.h"
#include "platform/board/BoardStateFile.h"
#include "platform/board/DmaList.h"
#include "platform/board/DspMemory.h"
#include "platform/board/DspProgram.h"
#include "platform/board/EncodeEngine.h"
#include "platform/board/EncoderSettings.h"
#include "platform/board/JtagPort.h"

namespace qv::board {

/// What the firmware asks of the host interface after it has acted.
struct FirmwareOutput {
  std::vector<Acknowledge> acks;        // to queue, in order
  uint32_t blocksWritten = 0;           // HF3, once each
  bool resetRequest = false;            // HF4
  bool failure = false;                 // HF5
  uint32_t stormInterrupts = 0;
  bool stuckLine = false;
  std::optional<Acknowledge> stray;
};

/// What one frame period of the encode came to.
enum class EncodeStep : uint8_t {
  kIdle,          // no encode and no standby: nothing to do
  kNoRead,        // a block is due but no read is held; what was made waits
  kBlockWritten,  // a block went into the oldest held read
  kFailed,        // the block could not be written (HF5 raised; the read is dropped)
};

/// Not thread-safe: the board model calls it under its own lock.
class Firmware {
 public:
  static constexpr size_t kMaxHeldReads = 2;
  static constexpr size_t kUserRegisters = 8;
  /// Longest packet data the firmware keeps; a longer packet is taken and refused.
  static constexpr uint32_t kMaxPacketBytes = 64 * 1024;
  static constexpr uint32_t kMaxEntries = 256;
  static constexpr uint32_t kVersionMajor = 1;
  static constexpr uint32_t kVersionMinor = 0;

  /// `faults` is shared with the host interface; the firmware uses up the command, DMA and encode ones.
  Firmware(const BoardConfig& config, FaultKnobs& faults, BoardStateFile stateFile);
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  /// One word the DSP took from the transmit FIFO. A packet is carried out as soon as its last word arrives.
  void TakeWord(uint32_t word, FirmwareOutput* out);
  /// A host command other than the interrupt handshake.
  void HostCommand(uint32_t command, FirmwareOutput* out);
  /// One frame period of the encode engine; a block goes into the oldest held read when one is due. Under manual
  /// pacing the period's coding is finished first.
  EncodeStep AdvanceEncode(FirmwareOutput* out);
  /// Takes in what the coder has made since, without a new period; a block goes out as AdvanceEncode's does.
  EncodeStep DeliverEncode(FirmwareOutput* out);
  /// An encode is coding, waiting for its start time code or draining (not idle, not in standby).
  bool Coding() const;
  /// The coder has finished its work and the host has taken everything made, or (unpaced) what waits fills less
  /// than half the host's next read: the clock of an unpaced board moves on.
  bool WantsPeriod() const;
  bool Offline() const { return m_engine.Offline(); }
  /// An unpaced real-time encode, whose blocks gather frame periods until half full.
  bool GathersPeriods() const;
  /// Why the last start was refused, for the log of a test.
  const std::string& Refusal() const { return m_refusal; }
  /// A failure of the DSP: keeps `errorWord` for 'E', forgets the held reads and raises HF5 (test API and fault
  /// knobs). Until 'E' has read a non-zero word, 'A' is answered with it.
  void Fail(uint32_t errorWord, FirmwareOutput* out);
  /// An acknowledge no command asked for, with `letter` and `data` (test API and fault knob).
  static Acknowledge StrayAcknowledge(char letter, std::vector<uint32_t> data);
  /// Test API: `hook` runs whenever a board of this process takes a command that changes its firmware (a JTAG
  /// block, a download block, a memory write, the send to the VDSP), before it is carried out, on the thread that
  /// sent it and under that board's lock: a test stops a process there, in the middle of a download. Null: none.
  static void SetDownloadCommandHook(std::function<void()> hook);

  // ---- Observations ----
  EncodeEngine::State EncodeState() const { return m_engine.GetState(); }
  /// A frame period of the running encode in microseconds (for the pacing thread); 0 when nothing runs.
  uint64_t FramePeriodMicroseconds() const;
  const EncoderSettings& Settings() const { return m_settings; }
  const CodingPlan& Plan() const { return m_engine.Plan(); }
  std::vector<uint32_t> ReadMemory(uint32_t memoryType, uint32_t address, size_t count) const;
  size_t HeldReads() const { return m_reads.size(); }
  bool DownloadAwake() const { return m_awake; }
  uint32_t CurrentErrorWord() const { return m_errorWord; }
  uint64_t DiscardedWords() const { return m_discardedWords; }
  /// The loaded programs, as the state file now says.
  LoadedFirmware Loaded();
  int LastSaveError() const { return m_lastSaveError; }

 private:
  struct Command {
    char letter;
    uint32_t length;              // bytes, as the packet said
    std::vector<uint32_t> data;   // length / 4 words (fewer when the packet was too long to keep)
    bool tooLong;
  };
  using Handler = void (Firmware::*)(const Command&, Acknowledge&, FirmwareOutput*);
  struct Letter {
    char letter;
    Handler handler;
  };
  static const Letter kLetters[];

  void Execute(const Command& command, FirmwareOutput* out);
  EncodeStep WriteBlock(FirmwareOutput* out);
  // Hands the acknowledges held back for the coder's room to the host once it has room (`all`: at once).
  void ReleaseDeferredAcks(FirmwareOutput* out, bool all);
  // Starts the engine with the settings and the live source of the board's configuration.
  BoardStatus StartEngine();
  // The live source's time code for the settings: the configuration's, or the job's start, or 00:00:00:00.
  SourceTimeCode LiveTimeCode() const;
  // The global warning bits of that time code against the job's numbering, for standby.
  uint32_t LiveWarning() const;
  // What the live sound is multiplied by for the gain in the parameter block.
  double InputGain() const;
  void Reset();
  // A DMA list from a command's data, with the fault knob applied; a status on failure.
  BoardStatus TakeList(const Command& command, size_t headWords, DmaList* list);
  void UpdateLoaded(std::string LoadedFirmware::*field, std::string identity);
  // An intact ADSP program, an intact VDSP program and a good FPGA configuration are loaded: the board can encode.
  bool FirmwareReady();

  // Letters, in the order of the table.
  void PutParameters(const Command&, Acknowledge&, FirmwareOutput*);
  void GetParameters(const Command&, Acknowledge&, FirmwareOutput*);
  void PutControls(const Command&, Acknowledge&, FirmwareOutput*);
  void GetControls(const Command&, Acknowledge&, FirmwareOutput*);
  void Standby(const Command&, Acknowledge&, FirmwareOutput*);
  void Information(const Command&, Acknowledge&, FirmwareOutput*);
  void Identity(const Command&, Acknowledge&, FirmwareOutput*);
  void ErrorWord(const Command&, Acknowledge&, FirmwareOutput*);
  void RealParameters(const Command&, Acknowledge&, FirmwareOutput*);
  void VideoDummy(const Command&, Acknowledge&, FirmwareOutput*);
  void AudioDummy(const Command&, Acknowledge&, FirmwareOutput*);
  void PutVideo(const Command&, Acknowledge&, FirmwareOutput*);
  void PutAudio(const Command&, Acknowledge&, FirmwareOutput*);
  void PutRaw(const Command&, Acknowledge&, FirmwareOutput*);
  void PostRead(const Command&, Acknowledge&, FirmwareOutput*);
  void SetEntryPoints(const Command&, Acknowledge&, FirmwareOutput*);
  void GetEntryPoints(const Command&, Acknowledge&, FirmwareOutput*);
  void DownloadBlock(const Command&, Acknowledge&, FirmwareOutput*);
  void MemoryWrite(const Command&, Acknowledge&, FirmwareOutput*);
  void SendToVdsp(const Command&, Acknowledge&, FirmwareOutput*);
  void JtagBlockWrite(const Command&, Acknowledge&, FirmwareOutput*);
  void JtagByteRead(const Command&, Acknowledge&, FirmwareOutput*);
  void Checksum(const Command&, Acknowledge&, FirmwareOutput*);
  void ErrorPeek(const Command&, Acknowledge&, FirmwareOutput*);
  void DebugRead(const Command&, Acknowledge&, FirmwareOutput*);
  void DebugWrite(const Command&, Acknowledge&, FirmwareOutput*);
  void Counter(const Command&, Acknowledge&, FirmwareOutput*);
  void SetUserRegister(const Command&, Acknowledge&, FirmwareOutput*);
  void GetUserRegister(const Command&, Acknowledge&, FirmwareOutput*);
  void ListUserRegisters(const Command&, Acknowledge&, FirmwareOutput*);
  void ExtendedIdentity(const Command&, Acknowledge&, FirmwareOutput*);
  void SelfTest(const Command&, Acknowledge&, FirmwareOutput*);

  const BoardConfig m_config;
  FaultKnobs& m_faults;
  const BoardStateFile m_stateFile;
  LoadedFirmware m_loaded;
  JtagPort m_jtag;  // the FPGA; its configuration is m_loaded.fpga
  int m_lastSaveError = 0;

  // The packet being received.
  enum class Phase : uint8_t { kHeader, kLength, kData };
  Phase m_phase = Phase::kHeader;
  Command m_command{};
  uint32_t m_wordsLeft = 0;
  uint64_t m_discardedWords = 0;  // words outside any packet

  ParameterBlock m_parameters{};
  ControlBlock m_controls{};
  EncoderSettings m_settings;
  std::vector<uint32_t> m_entries;  // two words each
  DspMemory m_memory;
  std::array<uint32_t, kUserRegisters> m_userRegisters{};

  bool m_awake = false;
  DspProgram::AdspDownload m_adspDownload;  // the blocks downloaded since the wake-up
  struct Staged {
    uint32_t memoryType;
    uint32_t address;
    uint32_t count;
  };
  std::optional<Staged> m_staged;   // the last 'W'

  uint32_t m_errorWord = 0;
  uint32_t m_refused = 0;           // commands answered with a non-zero status
  // Counters of 'f'.
  uint64_t m_blocksWritten = 0, m_videoBytesIn = 0, m_audioBytesIn = 0, m_rawBytesIn = 0;
  uint64_t m_dummyVideoFields = 0, m_dummyAudioFrames = 0;
  uint64_t m_blocksThisEncode = 0;

  std::deque<DmaList> m_reads;
  std::deque<Acknowledge> m_deferredAcks;  // held until the coder has room for another raw frame
  std::string m_refusal;
  EncodeEngine m_engine;
};

}  // namespace qv::board
