// The device-control contract: codes, letters and the dispatch routine's length checks.

#include "driver/QvMpgIoctl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using qv::driver::CheckIoctl;
using qv::driver::FindIoctl;
using qv::driver::IoctlDma;
using qv::driver::IoctlKind;
using qv::driver::IoctlVerdict;

// In the accepted rows of kChecks, a control of this kind gets the verdict kImmediate, while the
// other two kinds get kQueue. An empty DMA buffer can also end as kCompleteEmpty.
constexpr auto kImm = IoctlKind::kImmediate;
constexpr auto kCmd = IoctlKind::kCommand;
constexpr auto kDma = IoctlKind::kDma;

// The codes as published, with the parts they are made of. Written out by hand, not derived from the contract.
struct CodeCase {
  uint32_t constant;  // the header's named constant
  const char* name;
  // The reference value of the row: the named constant, the formula and the decoding functions are
  // each compared with this number, so a slip in one of them cannot be hidden by the same slip in
  // another.
  uint32_t hex;
  uint32_t function;
  uint32_t method;  // 0 buffered, 1 in-direct, 2 out-direct
  uint32_t access;  // 0 any, 1 read
  IoctlKind kind;
  // Zero means the control has no letter of its own. That does not follow from the kind:
  // KAICTRL_SEND_COMMAND is a command without one, and KAICTRL_GET_ERROR is immediate yet has 'E',
  // because it asks the DSP for its word when a failure is pending.
  char letter;
  // Selects the longer acknowledge timeout, seven seconds instead of one. It is separate from the
  // kind: the two entry point controls are DMA transfers but keep the short wait, and commands
  // such as 'F' and 'U' have the long one.
  bool longAck;
};

// The function numbers have holes, for example 0x80E and 0x817, and kChecks relies on those two
// being unknown codes. A new control needs a row here as well as in the contract, or the
// comparison of the two sets fails.
const CodeCase kCodes[] = {
    {KAICTRL_PUT_PARAMETER, "KAICTRL_PUT_PARAMETER", 0xE0012000, 0x800, 0, 0, kCmd, 'P', false},
    {KAICTRL_GET_PARAMETER, "KAICTRL_GET_PARAMETER", 0xE0012004, 0x801, 0, 0, kCmd, 'p', false},
    {KAICTRL_PUT_CONTROL, "KAICTRL_PUT_CONTROL", 0xE0012008, 0x802, 0, 0, kCmd, 'C', false},
    {KAICTRL_GET_CONTROL, "KAICTRL_GET_CONTROL", 0xE001200C, 0x803, 0, 0, kCmd, 'c', false},
    {KAICTRL_ACTION_STANDBY, "KAICTRL_ACTION_STANDBY", 0xE0016010, 0x804, 0, 1, kCmd, 'b', false},
    {KAICTRL_ACTION_START, "KAICTRL_ACTION_START", 0xE0016014, 0x805, 0, 1, kImm, 0, false},
    {KAICTRL_ACTION_STOP, "KAICTRL_ACTION_STOP", 0xE0016018, 0x806, 0, 1, kImm, 0, false},
    {KAICTRL_GET_INFORMATION, "KAICTRL_GET_INFORMATION", 0xE001201C, 0x807, 0, 0, kCmd, 'i', false},
    {KAICTRL_GET_ERROR, "KAICTRL_GET_ERROR", 0xE0012020, 0x808, 0, 0, kImm, 'E', false},
    {KAICTRL_CMD_F, "KAICTRL_CMD_F", 0xE0012024, 0x809, 0, 0, kCmd, 'F', true},
    {KAICTRL_CMD_e, "KAICTRL_CMD_e", 0xE0012028, 0x80A, 0, 0, kCmd, 'e', false},
    {KAICTRL_DEBUG_READ, "KAICTRL_DEBUG_READ", 0xE001202C, 0x80B, 0, 0, kCmd, 'r', false},
    {KAICTRL_DEBUG_WRITE, "KAICTRL_DEBUG_WRITE", 0xE0012030, 0x80C, 0, 0, kCmd, 'w', false},
    {KAICTRL_DOWNLOAD_BLOCK, "KAICTRL_DOWNLOAD_BLOCK", 0xE0012034, 0x80D, 0, 0, kCmd, 'd', false},
    {KAICTRL_MEMWRITE, "KAICTRL_MEMWRITE", 0xE001203E, 0x80F, 2, 0, kDma, 'W', true},
    {KAICTRL_NMI_RESET, "KAICTRL_NMI_RESET", 0xE0012040, 0x810, 0, 0, kImm, 0, false},
    {KAICTRL_SET_LATENCY, "KAICTRL_SET_LATENCY", 0xE0012044, 0x811, 0, 0, kImm, 0, false},
    {KAICTRL_DL_WAKEUP, "KAICTRL_DL_WAKEUP", 0xE0012048, 0x812, 0, 0, kImm, 0, false},
    {KAICTRL_ABORT, "KAICTRL_ABORT", 0xE001204C, 0x813, 0, 0, kImm, 0, false},
    {KAICTRL_GET_VERSION, "KAICTRL_GET_VERSION", 0xE0012050, 0x814, 0, 0, kImm, 0, false},
    {KAICTRL_SEND_COMMAND, "KAICTRL_SEND_COMMAND", 0xE0012054, 0x815, 0, 0, kCmd, 0, false},
    {KAICTRL_PUT_VIDEO, "KAICTRL_PUT_VIDEO", 0xE001205A, 0x816, 2, 0, kDma, 'V', true},
    {KAICTRL_PUT_AUDIO, "KAICTRL_PUT_AUDIO", 0xE0012062, 0x818, 2, 0, kDma, 'a', true},
    {KAICTRL_PUT_VIDEO_DUMMY, "KAICTRL_PUT_VIDEO_DUMMY", 0xE0012064, 0x819, 0, 0, kCmd, 'D', false},
    {KAICTRL_PUT_AUDIO_DUMMY, "KAICTRL_PUT_AUDIO_DUMMY", 0xE0012068, 0x81A, 0, 0, kCmd, 'Y', false},
    {KAICTRL_GET_ID, "KAICTRL_GET_ID", 0xE0012074, 0x81D, 0, 0, kCmd, 'I', false},
    {KAICTRL_CMD_f, "KAICTRL_CMD_f", 0xE0012078, 0x81E, 0, 0, kCmd, 'f', false},
    {KAICTRL_SEND_TO_VDSP, "KAICTRL_SEND_TO_VDSP", 0xE001207C, 0x81F, 0, 0, kCmd, 'S', false},
    {KAICTRL_CMD_U, "KAICTRL_CMD_U", 0xE0012080, 0x820, 0, 0, kCmd, 'U', true},
    {KAICTRL_CMD_u, "KAICTRL_CMD_u", 0xE0012084, 0x821, 0, 0, kCmd, 'u', true},
    {KAICTRL_CMD_L, "KAICTRL_CMD_L", 0xE0012088, 0x822, 0, 0, kCmd, 'L', true},
    {JAM_BLOCK_WRITE, "JAM_BLOCK_WRITE", 0xE001208C, 0x823, 0, 0, kCmd, 'G', false},
    {KAICTRL_JAM_BYTE_READ, "KAICTRL_JAM_BYTE_READ", 0xE0012090, 0x824, 0, 0, kCmd, 'g', false},
    {KAICTRL_PUT_REAL_PARAMETER, "KAICTRL_PUT_REAL_PARAMETER", 0xE0012094, 0x825, 0, 0, kCmd, 'X', false},
    {KAICTRL_CMD_x, "KAICTRL_CMD_x", 0xE0012098, 0x826, 0, 0, kCmd, 'x', false},
    {KAICTRL_SET_ENTRY_POINT, "KAICTRL_SET_ENTRY_POINT", 0xE001209E, 0x827, 2, 0, kDma, 'N', false},
    {KAICTRL_GET_ENTRY_POINT, "KAICTRL_GET_ENTRY_POINT", 0xE00120A1, 0x828, 1, 0, kDma, 'n', false},
    {KAICTRL_GET_HCVR, "KAICTRL_GET_HCVR", 0xE0012200, 0x880, 0, 0, kImm, 0, false},
    {KAICTRL_GET_DEVICE_EXT, "KAICTRL_GET_DEVICE_EXT", 0xE0012204, 0x881, 0, 0, kImm, 0, false},
    {KAICTRL_RESTORE_BAR0, "KAICTRL_RESTORE_BAR0", 0xE0012208, 0x882, 0, 0, kImm, 0, false},
};

// Checks the codes in both directions: the parts must build the number, and the number must fall
// apart into the same parts.
TEST(IoctlCodes, EachCodeIsItsPublishedValueAndTheFormulaOfItsParts) {
  for (const CodeCase& c : kCodes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hex, c.constant);
    // The device type goes to bit 16, the access to bit 14, the function to bit 2 and the method
    // to the lowest two bits. For KAICTRL_MEMWRITE, 0x80F shifted by two is 0x203C, and method 2
    // makes it 0x203E, so the code is 0xE001203E. Read access adds 0x4000, which is why standby is
    // 0xE0016010 and not 0xE0012010.
    EXPECT_EQ(c.hex, qv::driver::CTL_CODE(0xE001, c.function, c.method, c.access));
    EXPECT_EQ(c.function, qv::driver::FunctionOf(c.hex));
    EXPECT_EQ(c.method, qv::driver::MethodOf(c.hex));
    EXPECT_EQ(c.access, qv::driver::AccessOf(c.hex));
    EXPECT_EQ(0xE001u, qv::driver::DeviceTypeOf(c.hex));
  }
}

// Compares the contract with the table both ways: each published code must be found with the same
// attributes, and afterwards each contract row must have a published code.
TEST(IoctlCodes, ContractRowsMatchThePublishedCodes) {
  std::set<uint32_t> published;
  for (const CodeCase& c : kCodes) {
    SCOPED_TRACE(c.name);
    published.insert(c.hex);
    const auto* rule = FindIoctl(c.hex);
    // An assertion and not an expectation, because the lines below dereference the rule. A missing
    // code therefore ends the whole test, and the later rows and the set comparison are not
    // reached.
    ASSERT_NE(nullptr, rule);
    EXPECT_STREQ(c.name, rule->name);
    EXPECT_EQ(c.function, rule->function);
    EXPECT_EQ(c.method, rule->method);
    EXPECT_EQ(c.access, rule->access);
    EXPECT_EQ(c.kind, rule->kind);
    EXPECT_EQ(c.letter, rule->letter);
    EXPECT_EQ(c.longAck, rule->longAck);
  }
  // No row of the contract lies outside the published set, and no code appears twice.
  std::set<uint32_t> rows;
  for (const auto& rule : qv::driver::kIoctlRules) {
    EXPECT_TRUE(published.contains(rule.code)) << std::hex << rule.code;
    // The insert reports false in its second member when the code is already there, which is how a
    // duplicate row shows up.
    EXPECT_TRUE(rows.insert(rule.code).second) << std::hex << rule.code;
  }
  // With the check in the loop this closes the circle: a published code that is no row's own code
  // would leave this set smaller.
  EXPECT_EQ(published, rows);
}

TEST(IoctlCodes, LettersNameOneControlEach) {
  // The board tells commands apart by letter alone.
  std::set<char> letters;
  for (const auto& rule : qv::driver::kIoctlRules) {
    // Rows without a letter share the value zero and would count as duplicates. Case matters for
    // the rest: 'P' and 'p' are two different commands.
    if (rule.letter) {
      EXPECT_TRUE(letters.insert(rule.letter).second) << rule.name;
    }
  }
}

// The direction has to be stated per control, since the method's name does not give it: the four
// transfers to the board use method 2, out-direct, and the one to the host uses method 1,
// in-direct.
TEST(IoctlCodes, DmaControlsAndTheirDirections) {
  const struct {
    uint32_t code;
    IoctlDma dma;
    qv::driver::IoctlResult result;
  } kCases[] = {
      {KAICTRL_MEMWRITE, IoctlDma::kToBoard, qv::driver::IoctlResult::kBufferLength},
      {KAICTRL_PUT_VIDEO, IoctlDma::kToBoard, qv::driver::IoctlResult::kBufferLength},
      {KAICTRL_PUT_AUDIO, IoctlDma::kToBoard, qv::driver::IoctlResult::kBufferLength},
      {KAICTRL_SET_ENTRY_POINT, IoctlDma::kToBoard, qv::driver::IoctlResult::kBufferLength},
      {KAICTRL_GET_ENTRY_POINT, IoctlDma::kToHost, qv::driver::IoctlResult::kOne},  // 1, not the byte count
  };
  int dmaRows = 0;
  // Each comparison adds 0 or 1, so this counts the DMA rows of the contract. A sixth one fails
  // the test until it gets a case above, which would otherwise go unnoticed because the loop below
  // visits only the listed codes.
  for (const auto& rule : qv::driver::kIoctlRules) dmaRows += rule.kind == kDma;
  EXPECT_EQ(5, dmaRows);
  for (const auto& c : kCases) {
    const auto* rule = FindIoctl(c.code);
    ASSERT_NE(nullptr, rule);
    SCOPED_TRACE(rule->name);
    EXPECT_EQ(c.dma, rule->dma);
    EXPECT_EQ(c.result, rule->result);
  }
}

// ---- Dispatch checks ----------------------------------------------------------------------------------------------

struct CheckCase {
  const char* name;
  uint32_t code;
  uint32_t in;
  // For the DMA controls this is the length of the data buffer, even when the data goes to the
  // board: a video block of 0x66000 bytes is passed here with an input length of 0.
  uint32_t out;
  IoctlVerdict verdict;
  const char* event;  // null: none
  // Compared only when an event text is expected.
  uint32_t eventCode;
  // The value reported with a refusal, compared for kInvalid and kNotImplemented even when there
  // is no event text, as for the 3-byte KAICTRL_GET_HCVR. It is a length for the first verdict and
  // the whole control code for the second.
  uint32_t dump;
};

// The top two bits are the severity, binary 10 for a warning and 11 for an error. In the cases
// below the warning goes with input given to a control that takes none, and with both refusals of
// the error control; the other events are errors.
constexpr uint32_t kWarn = 0x80070064;
constexpr uint32_t kErr = 0xC0070007;
constexpr const char* kIn0 = "IoControl/InSize should be 0. (Dump InSize)";
constexpr const char* kIn4 = "IoControl/InSize should be 4. (Dump InSize)";
constexpr const char* kWords = "IoControl/InSize should be multiple of 4.";
// Used for both stages of the send command check: the plain length check in kChecks and the later
// look at the record's own data length.
constexpr const char* kRecord = "IoControl/SEND COMMAND/Invalid ParaSize";

// Many cases sit on both sides of a limit: 0x66000 bytes pass and 0x66001 do not, 5216 bytes of
// output pass and 5215 do not. The dumped length is not always the one at fault: KAICTRL_GET_ERROR
// with 3 bytes of output dumps its input length, 0. KAICTRL_SEND_COMMAND has its own text for a
// part word, so 10 bytes give kRecord where KAICTRL_CMD_F with 6 bytes gives kWords.
const CheckCase kChecks[] = {
    // Queued with any input that is whole words, which the command sends as its data.
    {"put parameter", KAICTRL_PUT_PARAMETER, 1024, 0, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"get parameter", KAICTRL_GET_PARAMETER, 0, 1024, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"send command", KAICTRL_SEND_COMMAND, 12, 64, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"send command head only", KAICTRL_SEND_COMMAND, 8, 0, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"real parameter 44", KAICTRL_PUT_REAL_PARAMETER, 44, 0, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"jam block", JAM_BLOCK_WRITE, 12, 0, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"put parameter 1023", KAICTRL_PUT_PARAMETER, 1023, 0, IoctlVerdict::kInvalid, kWords, kErr, 1023},
    {"cmd F 6", KAICTRL_CMD_F, 6, 4, IoctlVerdict::kInvalid, kWords, kErr, 6},
    {"jam block 13", JAM_BLOCK_WRITE, 13, 0, IoctlVerdict::kInvalid, kWords, kErr, 13},
    {"real parameter 2", KAICTRL_PUT_REAL_PARAMETER, 2, 0, IoctlVerdict::kInvalid, kWords, kErr, 2},
    {"send command without its head", KAICTRL_SEND_COMMAND, 4, 64, IoctlVerdict::kInvalid, kRecord, kErr, 4},
    {"send command empty", KAICTRL_SEND_COMMAND, 0, 64, IoctlVerdict::kInvalid, kRecord, kErr, 0},
    {"send command part word", KAICTRL_SEND_COMMAND, 10, 64, IoctlVerdict::kInvalid, kRecord, kErr, 10},
    // Controls that take no input.
    {"standby empty", KAICTRL_ACTION_STANDBY, 0, 0, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"standby with input", KAICTRL_ACTION_STANDBY, 4, 0, IoctlVerdict::kInvalid, kIn0, kWarn, 4},
    {"information with input", KAICTRL_GET_INFORMATION, 8, 192, IoctlVerdict::kInvalid, kIn0, kWarn, 8},
    {"get id", KAICTRL_GET_ID, 0, 8, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"jam byte read with input", KAICTRL_JAM_BYTE_READ, 1, 4, IoctlVerdict::kInvalid, kIn0, kWarn, 1},
    // The error control.
    {"get error", KAICTRL_GET_ERROR, 0, 4, IoctlVerdict::kImmediate, nullptr, 0, 0},
    {"get error with input", KAICTRL_GET_ERROR, 4, 4, IoctlVerdict::kInvalid, "IoControl/InSize NOT 0.", kWarn, 4},
    {"get error output 3", KAICTRL_GET_ERROR, 0, 3, IoctlVerdict::kInvalid, "IoControl/InSize NOT 0.", kWarn, 0},
    // Fixed input sizes.
    {"debug read 4", KAICTRL_DEBUG_READ, 4, 4, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"debug read 8", KAICTRL_DEBUG_READ, 8, 4, IoctlVerdict::kInvalid, "IoControl/DEBUG READ/Invalid ParaSize", kErr,
     8},
    {"debug write 4", KAICTRL_DEBUG_WRITE, 4, 4, IoctlVerdict::kInvalid, "IoControl/DEBUG WRITE/Invalid ParaSize",
     kErr, 4},
    {"latency 4", KAICTRL_SET_LATENCY, 4, 0, IoctlVerdict::kImmediate, nullptr, 0, 0},
    {"latency 0", KAICTRL_SET_LATENCY, 0, 0, IoctlVerdict::kInvalid, "IoControl/SET LATENCY/Invalid ParaSize", kErr,
     0},
    {"video dummy 4", KAICTRL_PUT_VIDEO_DUMMY, 4, 0, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"video dummy 8", KAICTRL_PUT_VIDEO_DUMMY, 8, 0, IoctlVerdict::kInvalid, kIn4, kErr, 8},
    {"cmd U 0", KAICTRL_CMD_U, 0, 0, IoctlVerdict::kInvalid, kIn4, kErr, 0},
    // Output minimums.
    {"version 24", KAICTRL_GET_VERSION, 0, 24, IoctlVerdict::kInvalid, "IoControl/GetVersion/Invalid ParaSize", kErr,
     24},
    {"version 64", KAICTRL_GET_VERSION, 0, 64, IoctlVerdict::kImmediate, nullptr, 0, 0},
    {"hcvr 3", KAICTRL_GET_HCVR, 0, 3, IoctlVerdict::kInvalid, nullptr, 0, 3},
    {"hcvr 4", KAICTRL_GET_HCVR, 0, 4, IoctlVerdict::kImmediate, nullptr, 0, 0},
    {"device ext short dumps the input length", KAICTRL_GET_DEVICE_EXT, 7, 5215, IoctlVerdict::kInvalid,
     "IoControl/GetDeviceExt/Invalid ParaSize", kErr, 7},
    {"device ext", KAICTRL_GET_DEVICE_EXT, 0, 5216, IoctlVerdict::kImmediate, nullptr, 0, 0},
    // DMA buffers.
    {"put video empty", KAICTRL_PUT_VIDEO, 0, 0, IoctlVerdict::kCompleteEmpty, nullptr, 0, 0},
    {"put video 1", KAICTRL_PUT_VIDEO, 0, 1, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"put video 0x66000", KAICTRL_PUT_VIDEO, 0, 0x66000, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"put video 0x66001", KAICTRL_PUT_VIDEO, 0, 0x66001, IoctlVerdict::kInvalid, "too large buffer size", kErr,
     0x66001},
    {"put audio with input", KAICTRL_PUT_AUDIO, 4, 100, IoctlVerdict::kInvalid, kIn0, kWarn, 4},
    {"get entry point empty", KAICTRL_GET_ENTRY_POINT, 0, 0, IoctlVerdict::kCompleteEmpty, nullptr, 0, 0},
    {"set entry point", KAICTRL_SET_ENTRY_POINT, 0, 12, IoctlVerdict::kQueue, nullptr, 0, 0},
    // The board reads the entry points as words: a buffer shorter than one is refused before it is queued.
    {"set entry point 1", KAICTRL_SET_ENTRY_POINT, 0, 1, IoctlVerdict::kInvalid, nullptr, 0, 1},
    {"set entry point 3", KAICTRL_SET_ENTRY_POINT, 0, 3, IoctlVerdict::kInvalid, nullptr, 0, 3},
    {"set entry point 4", KAICTRL_SET_ENTRY_POINT, 0, 4, IoctlVerdict::kQueue, nullptr, 0, 0},
    {"get entry point 2", KAICTRL_GET_ENTRY_POINT, 0, 2, IoctlVerdict::kInvalid, nullptr, 0, 2},
    {"get entry point 4", KAICTRL_GET_ENTRY_POINT, 0, 4, IoctlVerdict::kQueue, nullptr, 0, 0},
    // The memory write: an 8-byte header, and the same buffer limit without the empty shortcut.
    {"memwrite", KAICTRL_MEMWRITE, 8, 0x1000, IoctlVerdict::kQueue, nullptr, 0, 0},
    // An empty buffer gives the board no DMA list to take: refused, not queued.
    {"memwrite empty buffer", KAICTRL_MEMWRITE, 8, 0, IoctlVerdict::kInvalid, "IoControl/MEMWRITE/Invalid ParaSize",
     kErr, 0},
    {"memwrite header 4", KAICTRL_MEMWRITE, 4, 0x1000, IoctlVerdict::kInvalid, "IoControl/MEMWRITE/Invalid ParaSize",
     kErr, 4},
    {"memwrite too large", KAICTRL_MEMWRITE, 8, 0x66001, IoctlVerdict::kInvalid, "too large buffer size", kErr,
     0x66001},
    // Immediate controls without checks.
    {"abort", KAICTRL_ABORT, 0, 0, IoctlVerdict::kImmediate, nullptr, 0, 0},
    {"start", KAICTRL_ACTION_START, 16, 16, IoctlVerdict::kImmediate, nullptr, 0, 0},
    {"restore bar0", KAICTRL_RESTORE_BAR0, 0, 0, IoctlVerdict::kImmediate, nullptr, 0, 0},
    // Codes outside the contract: the gap in the functions, a code of another device type, another method.
    {"function 0x80E", 0xE0012038, 0, 0, IoctlVerdict::kNotImplemented, "IoControl/Invalid function code", kErr,
     0xE0012038},
    {"function 0x817", 0xE001205C, 0, 0, IoctlVerdict::kNotImplemented, "IoControl/Invalid function code", kErr,
     0xE001205C},
    {"other device type", 0x00222000, 0, 0, IoctlVerdict::kNotImplemented, "IoControl/Invalid function code", kErr,
     0x00222000},
    {"put parameter as out-direct", 0xE0012002, 1024, 0, IoctlVerdict::kNotImplemented,
     "IoControl/Invalid function code", kErr, 0xE0012002},
};

TEST(IoctlCheck, LengthsDecideTheVerdict) {
  for (const CheckCase& c : kChecks) {
    SCOPED_TRACE(c.name);
    const auto got = CheckIoctl(c.code, c.in, c.out);
    EXPECT_EQ(c.verdict, got.verdict);
    // Holds in both directions: an unknown code has no rule, and a known control keeps its rule
    // even when its lengths are refused.
    EXPECT_EQ(c.verdict == IoctlVerdict::kNotImplemented, got.rule == nullptr);
    // Either text may be null, and a std::string must not be built from null. The placeholder
    // makes null equal only to null and keeps the failure message readable.
    EXPECT_EQ(std::string(c.event ? c.event : "<none>"), std::string(got.event ? got.event : "<none>"));
    if (c.event) {
      EXPECT_EQ(c.eventCode, got.eventCode);
    }
    if (c.verdict == IoctlVerdict::kInvalid || c.verdict == IoctlVerdict::kNotImplemented) {
      EXPECT_EQ(c.dump, got.eventDump);
    }
  }
}

// CheckIoctl is given only the code and the two lengths, so it cannot see the data length written
// inside a record. This second check compares that claim with the input really passed.
TEST(IoctlCheck, ACommandRecordGivesItsDataLengthOnlyWhenItsInputHoldsIt) {
  const struct {
    uint32_t in;
    // The claim must be whole words and fit behind the 8-byte head. With 16 bytes of input there
    // is room for 8, so 4 passes with bytes left over, while 6 fails for not being a multiple of
    // 4. With 12 bytes there is room for 4, so 8 fails. The claim 0xFFFFFFFC is whole words, but
    // adding the head in 32 bits would wrap to 4 and seem to fit in 8 bytes; the case demands a
    // check that does not wrap.
    uint32_t byteOfData;
    IoctlVerdict verdict;
  } kCases[] = {
      {8, 0, IoctlVerdict::kQueue},     {12, 4, IoctlVerdict::kQueue},    {16, 4, IoctlVerdict::kQueue},
      {12, 8, IoctlVerdict::kInvalid},  {16, 6, IoctlVerdict::kInvalid},  {8, 4, IoctlVerdict::kInvalid},
      {4, 0, IoctlVerdict::kInvalid},   {8, 0xFFFFFFFC, IoctlVerdict::kInvalid},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.in) + " bytes, data " + std::to_string(c.byteOfData));
    const auto got = qv::driver::CheckCommandRecord(c.in, c.byteOfData);
    EXPECT_EQ(c.verdict, got.verdict);
    if (c.verdict == IoctlVerdict::kInvalid) {
      EXPECT_STREQ(kRecord, got.event);
      EXPECT_EQ(kErr, got.eventCode);
      // The dump is the claimed data length and not the input length: 4 bytes of input with a
      // claim of 0 dump 0 here, whereas CheckIoctl dumps 4 for the same input.
      EXPECT_EQ(c.byteOfData, got.eventDump);
    }
  }
}

TEST(IoctlCheck, EveryRefusalsTextFitsAnEventEntryWithItsDump) {
  // An entry of more than 152 bytes (48 of header, the dump, the text in UTF-16 and its terminator) would be cut
  // to its first 8 characters: 4 dump bytes leave room for 49 characters.
  constexpr size_t kLongest = (152 - 48 - 4 - 2) / 2;
  // These texts are added by hand beside those the rules carry. The record's text is fetched by
  // provoking a refusal: an input of 0 bytes cannot hold the head, so the event is not null.
  std::set<std::string> texts{"too large buffer size", "IoControl/Invalid function code",
                              qv::driver::CheckCommandRecord(0, 0).event};
  for (const auto& rule : qv::driver::kIoctlRules) {
    // A rule's event may be null, which cannot be turned into a std::string.
    if (rule.event) texts.insert(rule.event);
  }
  // The size leaves out the terminator, which the limit has already subtracted. The text kIn0, for
  // example, has 43 characters: 48 + 4 + 86 + 2 is 140 bytes, within the 152.
  for (const std::string& text : texts) EXPECT_LE(text.size(), kLongest) << text;
}

// ---- Records ------------------------------------------------------------------------------------------------------

TEST(IoctlRecords, WireSizes) {
  // A leading word of 4 bytes and then 8 bytes for each entry: 256 entries take 4 + 2048 = 2052
  // bytes.
  EXPECT_EQ(4u, Sqv23EntriesSize(0));
  EXPECT_EQ(12u, Sqv23EntriesSize(1));
  EXPECT_EQ(2052u, Sqv23EntriesSize(256));
  // A leading word and then the data bytes rounded up to whole words: 5 bytes take 4 + 8 = 12. The
  // rounding matters because CheckIoctl refuses a JAM_BLOCK_WRITE input that is not a multiple of
  // 4, such as 13.
  EXPECT_EQ(4u, qv::driver::JamBlockSize(0));
  EXPECT_EQ(8u, qv::driver::JamBlockSize(1));
  EXPECT_EQ(8u, qv::driver::JamBlockSize(4));
  EXPECT_EQ(12u, qv::driver::JamBlockSize(5));
}

TEST(IoctlRecords, VersionTextAndItsLength) {
  // 24 characters and the terminator. The sizeof counts the terminator only while VersionString is
  // an array; as a pointer it would give the pointer's size.
  EXPECT_EQ(25u, sizeof VersionString);
  EXPECT_STREQ("Ver2.6 10/26/99 11:12:37", VersionString);
  // The result length includes the terminator, so the caller gets a complete C string. This agrees
  // with kChecks, where an output of 24 bytes, one too few, is refused.
  EXPECT_EQ(sizeof VersionString, FindIoctl(KAICTRL_GET_VERSION)->resultBytes);
}

}  // namespace
