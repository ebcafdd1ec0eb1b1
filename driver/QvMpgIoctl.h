#pragma once
// The device-control contract between the board driver and the manager's board device layer: the 40 control
// codes, the command letters they become, the records they carry and what the driver checks of each.
//
// Both sides build from this one header, so the codes, letters and length rules cannot drift apart. The rules are
// data (kIoctlRules) and one pure check (CheckIoctl); the driver adds what needs a device (registers, queues,
// events), the manager what needs a handle.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::driver {

// Transfer methods and access rights of a control code, with the values the I/O manager gives them.
inline constexpr uint32_t kMethodBuffered = 0;
inline constexpr uint32_t kMethodInDirect = 1;   // the output buffer is locked and written by the device
inline constexpr uint32_t kMethodOutDirect = 2;  // the output buffer is locked and read by the device
inline constexpr uint32_t kFileAnyAccess = 0;
inline constexpr uint32_t kFileReadAccess = 1;

/// The device type of the board's device objects; every code carries it in its top 16 bits.
inline constexpr uint32_t kDeviceType = 0xE001;

/// A control code: device type, required access, function number and transfer method in one word.
constexpr uint32_t CTL_CODE(uint32_t deviceType, uint32_t function, uint32_t method, uint32_t access) {
  return deviceType << 16 | access << 14 | function << 2 | method;
}

constexpr uint32_t FunctionOf(uint32_t code) { return (code >> 2) & 0xFFF; }
constexpr uint32_t MethodOf(uint32_t code) { return code & 3; }
constexpr uint32_t AccessOf(uint32_t code) { return (code >> 14) & 3; }
constexpr uint32_t DeviceTypeOf(uint32_t code) { return code >> 16; }

}  // namespace qv::driver

// ---- The codes ----------------------------------------------------------------------------------------------------

#define QV_KAI_CODE(function, method, access) \
  qv::driver::CTL_CODE(qv::driver::kDeviceType, function, qv::driver::method, qv::driver::access)

inline constexpr uint32_t KAICTRL_PUT_PARAMETER = QV_KAI_CODE(0x800, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_GET_PARAMETER = QV_KAI_CODE(0x801, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_PUT_CONTROL = QV_KAI_CODE(0x802, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_GET_CONTROL = QV_KAI_CODE(0x803, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_ACTION_STANDBY = QV_KAI_CODE(0x804, kMethodBuffered, kFileReadAccess);
inline constexpr uint32_t KAICTRL_ACTION_START = QV_KAI_CODE(0x805, kMethodBuffered, kFileReadAccess);
inline constexpr uint32_t KAICTRL_ACTION_STOP = QV_KAI_CODE(0x806, kMethodBuffered, kFileReadAccess);
inline constexpr uint32_t KAICTRL_GET_INFORMATION = QV_KAI_CODE(0x807, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_GET_ERROR = QV_KAI_CODE(0x808, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_CMD_F = QV_KAI_CODE(0x809, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_CMD_e = QV_KAI_CODE(0x80A, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_DEBUG_READ = QV_KAI_CODE(0x80B, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_DEBUG_WRITE = QV_KAI_CODE(0x80C, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_DOWNLOAD_BLOCK = QV_KAI_CODE(0x80D, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_MEMWRITE = QV_KAI_CODE(0x80F, kMethodOutDirect, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_NMI_RESET = QV_KAI_CODE(0x810, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_SET_LATENCY = QV_KAI_CODE(0x811, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_DL_WAKEUP = QV_KAI_CODE(0x812, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_ABORT = QV_KAI_CODE(0x813, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_GET_VERSION = QV_KAI_CODE(0x814, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_SEND_COMMAND = QV_KAI_CODE(0x815, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_PUT_VIDEO = QV_KAI_CODE(0x816, kMethodOutDirect, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_PUT_AUDIO = QV_KAI_CODE(0x818, kMethodOutDirect, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_PUT_VIDEO_DUMMY = QV_KAI_CODE(0x819, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_PUT_AUDIO_DUMMY = QV_KAI_CODE(0x81A, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_GET_ID = QV_KAI_CODE(0x81D, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_CMD_f = QV_KAI_CODE(0x81E, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_SEND_TO_VDSP = QV_KAI_CODE(0x81F, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_CMD_U = QV_KAI_CODE(0x820, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_CMD_u = QV_KAI_CODE(0x821, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_CMD_L = QV_KAI_CODE(0x822, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t JAM_BLOCK_WRITE = QV_KAI_CODE(0x823, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_JAM_BYTE_READ = QV_KAI_CODE(0x824, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_PUT_REAL_PARAMETER = QV_KAI_CODE(0x825, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_CMD_x = QV_KAI_CODE(0x826, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_SET_ENTRY_POINT = QV_KAI_CODE(0x827, kMethodOutDirect, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_GET_ENTRY_POINT = QV_KAI_CODE(0x828, kMethodInDirect, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_GET_HCVR = QV_KAI_CODE(0x880, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_GET_DEVICE_EXT = QV_KAI_CODE(0x881, kMethodBuffered, kFileAnyAccess);
inline constexpr uint32_t KAICTRL_RESTORE_BAR0 = QV_KAI_CODE(0x882, kMethodBuffered, kFileAnyAccess);

#undef QV_KAI_CODE

// ---- Records carried by the controls --------------------------------------------------------------------------

/// Largest number of entry points in one Sqv23Entries.
inline constexpr uint32_t kSqv23MaxEntries = 256;

// All 32-bit words, naturally aligned: the same layout packed or not, and aligned for the board's DMA.

/// The board's encode parameter block (KAICTRL_PUT_PARAMETER, KAICTRL_GET_PARAMETER).
struct Sqv23Parameters {
  uint32_t udwData[256];
};

/// The board's control block (KAICTRL_PUT_CONTROL, KAICTRL_GET_CONTROL).
struct Sqv23Controls {
  uint32_t udwData[48];
};

/// The board's information block (KAICTRL_GET_INFORMATION), written by the board only.
struct Sqv23Informations {
  uint32_t udwData[48];
};

/// KAICTRL_GET_ID.
struct Sqv23ID {
  uint32_t udwBoardID;
  uint32_t udwFunctionID;
};

/// One entry point: hours | minutes << 16, then seconds | frames << 16.
struct Sqv23Entry {
  uint32_t udwHourMinute;
  uint32_t udwSecondFrame;
};

/// KAICTRL_SET_ENTRY_POINT and KAICTRL_GET_ENTRY_POINT. Only the count and the entries it covers travel
/// (Sqv23EntriesSize); the board writes its count into the low 16 bits on the way back.
struct Sqv23Entries {
  uint32_t udwNumEntries;
  Sqv23Entry entry[kSqv23MaxEntries];
};

/// KAICTRL_PUT_REAL_PARAMETER: the audio input gain, sign-extended.
struct Sqv23RealParameters {
  int32_t dwAudioInputADGain;
};

/// Bytes of an Sqv23Entries that carries `count` entries.
constexpr uint32_t Sqv23EntriesSize(uint32_t count) { return 4 + 8 * count; }

static_assert(sizeof(Sqv23Parameters) == 1024);
static_assert(sizeof(Sqv23Controls) == 192);
static_assert(sizeof(Sqv23Informations) == 192);
static_assert(sizeof(Sqv23ID) == 8);
static_assert(offsetof(Sqv23ID, udwFunctionID) == 4);
static_assert(sizeof(Sqv23Entry) == 8);
static_assert(offsetof(Sqv23Entries, entry) == 4);
static_assert(sizeof(Sqv23Entries) == Sqv23EntriesSize(kSqv23MaxEntries));
static_assert(sizeof(Sqv23RealParameters) == 4);

/// The driver's version text, NUL included (25 bytes), answered to KAICTRL_GET_VERSION.
inline constexpr char VersionString[] = "Ver2.6 10/26/99 11:12:37";
static_assert(sizeof(VersionString) == 25);

namespace qv::driver {

/// Head of a KAICTRL_DOWNLOAD_BLOCK input: the program words follow, one 24-bit word per 32-bit word.
struct DownloadBlockHeader {
  uint32_t udwMemoryType;  // kMemoryP, kMemoryX or kMemoryY
  uint32_t udwStartAddress;
};

/// The whole KAICTRL_MEMWRITE input; the program itself is the DMA buffer.
struct MemWriteHeader {
  uint32_t udwMemoryType;
  uint32_t udwStartAddress;
};

/// Head of a JAM_BLOCK_WRITE input: udwCount bytes follow, one JTAG clock each, padded to a multiple of 4.
struct JamBlockHeader {
  uint32_t udwCount;
};

/// Head of a KAICTRL_SEND_COMMAND input: the letter in the low byte, the data length, then the data.
struct CommandRecordHeader {
  uint32_t udwLetter;
  uint32_t udwByteOfData;
};

static_assert(sizeof(DownloadBlockHeader) == 8);
static_assert(offsetof(DownloadBlockHeader, udwStartAddress) == 4);
static_assert(sizeof(MemWriteHeader) == 8);
static_assert(offsetof(MemWriteHeader, udwStartAddress) == 4);
static_assert(sizeof(JamBlockHeader) == 4);
static_assert(sizeof(CommandRecordHeader) == 8);
static_assert(offsetof(CommandRecordHeader, udwByteOfData) == 4);

/// Bytes of a JAM_BLOCK_WRITE input that carries `count` clocks.
constexpr uint32_t JamBlockSize(uint32_t count) { return 4 + ((count + 3) & ~3u); }

// DSP memory spaces named in download blocks.
inline constexpr uint32_t kMemoryP = 'p';
inline constexpr uint32_t kMemoryX = 'x';
inline constexpr uint32_t kMemoryY = 'y';

// Input sizes of KAICTRL_PUT_REAL_PARAMETER: the gain alone, or the manager's 44-byte real-time record.
inline constexpr uint32_t kRealParametersSize = sizeof(Sqv23RealParameters);
inline constexpr uint32_t kDynamicParamSize = 44;

/// Largest buffer of a DMA control.
inline constexpr uint32_t kMaxDmaBytes = 0x66000;
/// Bytes of the device-state snapshot of KAICTRL_GET_DEVICE_EXT.
inline constexpr uint32_t kDeviceExtSize = 5216;

// Host command vector values of the immediate controls.
inline constexpr uint32_t kHcvrStart = 0x5B;
inline constexpr uint32_t kHcvrStop = 0x5D;
inline constexpr uint32_t kHcvrAbort = 0x4D;
inline constexpr uint32_t kHcvrWakeUp = 0x3D;
inline constexpr uint32_t kHcvrNmiReset = 0x8073;

/// Bit that marks a last-status word as a board status carried by an acknowledge.
inline constexpr uint32_t kBoardStatusBit = 0x10000;

// Event codes of the control checks.
inline constexpr uint32_t kEventWarning = 0x80070064;
inline constexpr uint32_t kEventError = 0xC0070007;

// ---- What the driver does with each code --------------------------------------------------------------------------

enum class IoctlKind : uint8_t {
  kImmediate,  // acts on registers or PCI configuration at once, outside the queues
  kCommand,    // one command packet to the DSP; its acknowledge completes the request
  kDma,        // a command whose buffer moves by bus-master DMA
};

enum class IoctlDma : uint8_t { kNone, kToBoard, kToHost };

/// Which lengths the dispatch routine checks before anything is queued.
enum class IoctlCheckKind : uint8_t {
  kNone,          // taken as it comes
  kWholeWords,    // the input is the command's data: whole 32-bit words
  kCommandRecord, // a command record: its 8-byte head, then whole words (the data length is checked apart)
  kNoInput,       // input must be empty
  kGetError,      // input empty and output of at least minOut bytes, one event for both
  kInputSize,     // input of exactly inLength bytes
  kOutputAtLeast, // output of at least minOut bytes
  kDmaBuffer,     // input empty; an empty buffer completes at once; minOut to maxOut bytes
  kMemWrite,      // input of exactly inLength bytes; 1 to maxOut bytes of buffer
};

/// Success result (the request's information value).
enum class IoctlResult : uint8_t {
  kNone,          // 0
  kAckData,       // the acknowledge's data length
  kBufferLength,  // the DMA buffer's length
  kOne,           // 1, whatever was moved
  kFixed,         // resultBytes
};

/// One row of the contract.
struct IoctlRule {
  uint32_t code;
  const char* name;
  uint32_t function;
  uint32_t method;
  uint32_t access;
  IoctlKind kind;
  char letter;   // command letter; 0 for immediate controls and for KAICTRL_SEND_COMMAND, which brings its own
  bool longAck;  // waits for the long acknowledge time-out
  IoctlDma dma;
  IoctlCheckKind check;
  uint32_t inLength;  // required input length (kInputSize, kMemWrite)
  uint32_t minOut;    // least output length (kGetError, kOutputAtLeast; kDmaBuffer when not empty)
  uint32_t maxOut;    // largest buffer (kDmaBuffer, kMemWrite)
  const char* event;  // event text of a failed size check; null: the check fails without an event
  uint32_t eventCode;
  bool dumpsInput;    // the event's dump is the input length (else the output length)
  IoctlResult result;
  uint32_t resultBytes;  // for kFixed
};

namespace detail {

inline constexpr char kInSize0[] = "IoControl/InSize should be 0. (Dump InSize)";
inline constexpr char kInSize4[] = "IoControl/InSize should be 4. (Dump InSize)";
// Short enough for an event entry with its 4-byte dump (ERROR_LOG_MAXIMUM_SIZE).
inline constexpr char kInSizeWords[] = "IoControl/InSize should be multiple of 4.";
inline constexpr char kSendCommandSize[] = "IoControl/SEND COMMAND/Invalid ParaSize";

// A command's input is sent as its data, word by word: a part word would be sent short or read beyond the input.
constexpr IoctlRule Command(uint32_t code, const char* name, char letter, bool longAck = false,
                            IoctlResult result = IoctlResult::kAckData) {
  return {code, name, FunctionOf(code), MethodOf(code), AccessOf(code), IoctlKind::kCommand, letter, longAck,
          IoctlDma::kNone, IoctlCheckKind::kWholeWords, 0, 0, 0, kInSizeWords, kEventError, true, result, 0};
}
constexpr IoctlRule NoInput(IoctlRule r) {
  r.check = IoctlCheckKind::kNoInput;
  r.event = kInSize0;
  r.eventCode = kEventWarning;
  r.dumpsInput = true;
  return r;
}
constexpr IoctlRule InputSize(IoctlRule r, uint32_t length, const char* event) {
  r.check = IoctlCheckKind::kInputSize;
  r.inLength = length;
  r.event = event;
  r.eventCode = kEventError;
  r.dumpsInput = true;
  return r;
}
constexpr IoctlRule Immediate(uint32_t code, const char* name, IoctlResult result = IoctlResult::kNone,
                              uint32_t resultBytes = 0) {
  return {code, name, FunctionOf(code), MethodOf(code), AccessOf(code), IoctlKind::kImmediate, 0, false,
          IoctlDma::kNone, IoctlCheckKind::kNone, 0, 0, 0, nullptr, 0, false, result, resultBytes};
}
constexpr IoctlRule OutputAtLeast(IoctlRule r, uint32_t length, const char* event, bool dumpsInput = false) {
  r.check = IoctlCheckKind::kOutputAtLeast;
  r.minOut = length;
  r.event = event;
  r.eventCode = kEventError;
  r.dumpsInput = dumpsInput;
  return r;
}
constexpr IoctlRule Dma(uint32_t code, const char* name, char letter, bool longAck, IoctlDma dma,
                        IoctlResult result = IoctlResult::kBufferLength) {
  return {code, name, FunctionOf(code), MethodOf(code), AccessOf(code), IoctlKind::kDma, letter, longAck, dma,
          IoctlCheckKind::kDmaBuffer, 0, 0, kMaxDmaBytes, kInSize0, kEventWarning, true, result, 0};
}
// A buffer the board takes as words: one of fewer bytes than a word holds no count to read or write.
constexpr IoctlRule WordBuffer(IoctlRule r) {
  r.minOut = 4;
  return r;
}

}  // namespace detail

/// Every code the driver serves, in function order.
inline constexpr std::array<IoctlRule, 40> kIoctlRules = [] {
  using namespace detail;
  // The error control answers from the last status word at once, and becomes command 'E' only while the DSP has
  // raised its error flag; the driver decides that at dispatch.
  IoctlRule getError = Immediate(KAICTRL_GET_ERROR, "KAICTRL_GET_ERROR", IoctlResult::kFixed, 4);
  getError.letter = 'E';
  getError.check = IoctlCheckKind::kGetError;
  getError.minOut = 4;
  getError.event = "IoControl/InSize NOT 0.";
  getError.eventCode = kEventWarning;
  getError.dumpsInput = true;

  IoctlRule sendCommand = Command(KAICTRL_SEND_COMMAND, "KAICTRL_SEND_COMMAND", 0);
  sendCommand.check = IoctlCheckKind::kCommandRecord;
  sendCommand.inLength = sizeof(CommandRecordHeader);
  sendCommand.event = kSendCommandSize;

  IoctlRule memWrite = Dma(KAICTRL_MEMWRITE, "KAICTRL_MEMWRITE", 'W', true, IoctlDma::kToBoard);
  memWrite.check = IoctlCheckKind::kMemWrite;
  memWrite.inLength = sizeof(MemWriteHeader);
  memWrite.event = "IoControl/MEMWRITE/Invalid ParaSize";
  memWrite.eventCode = kEventError;

  return std::array<IoctlRule, 40>{
      Command(KAICTRL_PUT_PARAMETER, "KAICTRL_PUT_PARAMETER", 'P', false, IoctlResult::kNone),
      Command(KAICTRL_GET_PARAMETER, "KAICTRL_GET_PARAMETER", 'p'),
      Command(KAICTRL_PUT_CONTROL, "KAICTRL_PUT_CONTROL", 'C', false, IoctlResult::kNone),
      Command(KAICTRL_GET_CONTROL, "KAICTRL_GET_CONTROL", 'c'),
      NoInput(Command(KAICTRL_ACTION_STANDBY, "KAICTRL_ACTION_STANDBY", 'b', false, IoctlResult::kNone)),
      Immediate(KAICTRL_ACTION_START, "KAICTRL_ACTION_START"),
      Immediate(KAICTRL_ACTION_STOP, "KAICTRL_ACTION_STOP"),
      NoInput(Command(KAICTRL_GET_INFORMATION, "KAICTRL_GET_INFORMATION", 'i')),
      getError,
      Command(KAICTRL_CMD_F, "KAICTRL_CMD_F", 'F', true),
      NoInput(Command(KAICTRL_CMD_e, "KAICTRL_CMD_e", 'e')),
      InputSize(Command(KAICTRL_DEBUG_READ, "KAICTRL_DEBUG_READ", 'r'), 4, "IoControl/DEBUG READ/Invalid ParaSize"),
      InputSize(Command(KAICTRL_DEBUG_WRITE, "KAICTRL_DEBUG_WRITE", 'w'), 8,
                "IoControl/DEBUG WRITE/Invalid ParaSize"),
      Command(KAICTRL_DOWNLOAD_BLOCK, "KAICTRL_DOWNLOAD_BLOCK", 'd', false, IoctlResult::kNone),
      memWrite,
      Immediate(KAICTRL_NMI_RESET, "KAICTRL_NMI_RESET"),
      InputSize(Immediate(KAICTRL_SET_LATENCY, "KAICTRL_SET_LATENCY"), 4, "IoControl/SET LATENCY/Invalid ParaSize"),
      Immediate(KAICTRL_DL_WAKEUP, "KAICTRL_DL_WAKEUP"),
      Immediate(KAICTRL_ABORT, "KAICTRL_ABORT"),
      OutputAtLeast(Immediate(KAICTRL_GET_VERSION, "KAICTRL_GET_VERSION", IoctlResult::kFixed, sizeof(VersionString)),
                    sizeof(VersionString), "IoControl/GetVersion/Invalid ParaSize"),
      sendCommand,
      Dma(KAICTRL_PUT_VIDEO, "KAICTRL_PUT_VIDEO", 'V', true, IoctlDma::kToBoard),
      Dma(KAICTRL_PUT_AUDIO, "KAICTRL_PUT_AUDIO", 'a', true, IoctlDma::kToBoard),
      InputSize(Command(KAICTRL_PUT_VIDEO_DUMMY, "KAICTRL_PUT_VIDEO_DUMMY", 'D', false, IoctlResult::kNone), 4,
                kInSize4),
      NoInput(Command(KAICTRL_PUT_AUDIO_DUMMY, "KAICTRL_PUT_AUDIO_DUMMY", 'Y', false, IoctlResult::kNone)),
      NoInput(Command(KAICTRL_GET_ID, "KAICTRL_GET_ID", 'I')),
      InputSize(Command(KAICTRL_CMD_f, "KAICTRL_CMD_f", 'f'), 4, kInSize4),
      NoInput(Command(KAICTRL_SEND_TO_VDSP, "KAICTRL_SEND_TO_VDSP", 'S', false, IoctlResult::kNone)),
      InputSize(Command(KAICTRL_CMD_U, "KAICTRL_CMD_U", 'U', true), 4, kInSize4),
      InputSize(Command(KAICTRL_CMD_u, "KAICTRL_CMD_u", 'u', true), 4, kInSize4),
      NoInput(Command(KAICTRL_CMD_L, "KAICTRL_CMD_L", 'L', true)),
      Command(JAM_BLOCK_WRITE, "JAM_BLOCK_WRITE", 'G', false, IoctlResult::kNone),
      NoInput(Command(KAICTRL_JAM_BYTE_READ, "KAICTRL_JAM_BYTE_READ", 'g')),
      Command(KAICTRL_PUT_REAL_PARAMETER, "KAICTRL_PUT_REAL_PARAMETER", 'X', false, IoctlResult::kNone),
      NoInput(Command(KAICTRL_CMD_x, "KAICTRL_CMD_x", 'x')),
      WordBuffer(Dma(KAICTRL_SET_ENTRY_POINT, "KAICTRL_SET_ENTRY_POINT", 'N', false, IoctlDma::kToBoard)),
      WordBuffer(Dma(KAICTRL_GET_ENTRY_POINT, "KAICTRL_GET_ENTRY_POINT", 'n', false, IoctlDma::kToHost,
                     IoctlResult::kOne)),
      // A short output is refused, but no event text is given to it.
      OutputAtLeast(Immediate(KAICTRL_GET_HCVR, "KAICTRL_GET_HCVR", IoctlResult::kFixed, 4), 4, nullptr),
      // This check dumps the input length although it is the output that is short.
      OutputAtLeast(Immediate(KAICTRL_GET_DEVICE_EXT, "KAICTRL_GET_DEVICE_EXT", IoctlResult::kFixed, kDeviceExtSize),
                    kDeviceExtSize, "IoControl/GetDeviceExt/Invalid ParaSize", true),
      Immediate(KAICTRL_RESTORE_BAR0, "KAICTRL_RESTORE_BAR0"),
  };
}();

/// The row of `code`, or null for a code outside the contract.
constexpr const IoctlRule* FindIoctl(uint32_t code) {
  for (const IoctlRule& rule : kIoctlRules) {
    if (rule.code == code) return &rule;
  }
  return nullptr;
}

// Every row's code is the one its own fields build.
static_assert([] {
  for (const IoctlRule& r : kIoctlRules) {
    if (r.code != CTL_CODE(kDeviceType, r.function, r.method, r.access)) return false;
  }
  return true;
}());

/// What the dispatch routine does with a control, decided from its code and lengths alone.
enum class IoctlVerdict : uint8_t {
  kQueue,           // a command or DMA control for the start routine
  kImmediate,       // act at once in the caller's thread, then complete with success
  kCompleteEmpty,   // a DMA control with an empty buffer: success with result 0, nothing sent
  kInvalid,         // STATUS_INVALID_PARAMETER with result 0; the event is logged only when verbose
  kNotImplemented,  // STATUS_NOT_IMPLEMENTED; the event is always logged
};

struct IoctlCheck {
  IoctlVerdict verdict;
  const IoctlRule* rule;  // null for an unknown code
  const char* event;      // event text of a refusal; null when none is logged
  uint32_t eventCode;
  uint32_t eventDump;
};

/// Checks a control's lengths as the dispatch routine must before anything is queued. KAICTRL_GET_ERROR passes as
/// kImmediate; the driver queues it as command 'E' instead while the DSP-error flag is set. A KAICTRL_SEND_COMMAND
/// that passes must still pass CheckCommandRecord with the data length its record gives.
constexpr IoctlCheck CheckIoctl(uint32_t code, uint32_t inLength, uint32_t outLength) {
  const IoctlRule* rule = FindIoctl(code);
  if (!rule) return {IoctlVerdict::kNotImplemented, nullptr, "IoControl/Invalid function code", kEventError, code};
  const IoctlVerdict pass = rule->kind == IoctlKind::kImmediate ? IoctlVerdict::kImmediate : IoctlVerdict::kQueue;
  auto refuse = [&](const char* event, uint32_t eventCode, uint32_t dump) {
    return IoctlCheck{IoctlVerdict::kInvalid, rule, event, eventCode, dump};
  };
  auto refuseByRule = [&] {
    return refuse(rule->event, rule->event ? rule->eventCode : 0, rule->dumpsInput ? inLength : outLength);
  };
  auto tooLarge = [&] { return refuse("too large buffer size", kEventError, outLength); };
  switch (rule->check) {
    case IoctlCheckKind::kNone:
      break;
    case IoctlCheckKind::kWholeWords:
      if (inLength % 4 != 0) return refuseByRule();
      break;
    case IoctlCheckKind::kCommandRecord:
      if (inLength < rule->inLength || inLength % 4 != 0) return refuseByRule();
      break;
    case IoctlCheckKind::kNoInput:
      if (inLength != 0) return refuseByRule();
      break;
    case IoctlCheckKind::kGetError:
      if (inLength != 0 || outLength < rule->minOut) return refuseByRule();
      break;
    case IoctlCheckKind::kInputSize:
      if (inLength != rule->inLength) return refuseByRule();
      break;
    case IoctlCheckKind::kOutputAtLeast:
      if (outLength < rule->minOut) return refuseByRule();
      break;
    case IoctlCheckKind::kDmaBuffer:
      if (inLength != 0) return refuseByRule();
      if (outLength == 0) return {IoctlVerdict::kCompleteEmpty, rule, nullptr, 0, 0};
      if (outLength > rule->maxOut) return tooLarge();
      // Refused as a short output is, with no event of its own.
      if (outLength < rule->minOut) return refuse(nullptr, 0, outLength);
      break;
    case IoctlCheckKind::kMemWrite:
      if (inLength != rule->inLength) return refuseByRule();
      // No buffer, no DMA list: an empty write has nothing for the board to take.
      if (outLength == 0) return refuse(rule->event, rule->eventCode, outLength);
      if (outLength > rule->maxOut) return tooLarge();
      break;
  }
  return {pass, rule, nullptr, 0, 0};
}

/// The data length `byteOfData` that a KAICTRL_SEND_COMMAND record of `inLength` bytes (which passed CheckIoctl)
/// gives: it is taken only when the input holds that many bytes after the record's head, in whole words. Else
/// kInvalid with the record's event and the data length as dump.
constexpr IoctlCheck CheckCommandRecord(uint32_t inLength, uint32_t byteOfData) {
  const IoctlRule* rule = FindIoctl(KAICTRL_SEND_COMMAND);
  if (inLength < sizeof(CommandRecordHeader) || byteOfData > inLength - sizeof(CommandRecordHeader) ||
      byteOfData % 4 != 0) {
    return {IoctlVerdict::kInvalid, rule, rule->event, rule->eventCode, byteOfData};
  }
  return {IoctlVerdict::kQueue, rule, nullptr, 0, 0};
}

}  // namespace qv::driver
