/*
 * Replaces the encoder library's calls with fakes and lets tests store settings, read the log and
 * answer message boxes. The calls are plain functions, so the fakes find their counters and
 * scripted results through g_fake, which the FakeLibrary constructor sets and its destructor
 * clears. Calls() hands out the table that points at them. ScriptedBoxes answers from a queue and
 * records each request with the answer it got.
 */
#include "plugins/tests/PluginFixture.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/sys/Registry.h"

namespace qv::plugins::test {
namespace {

// Null unless a FakeLibrary is alive, so whatever holds the call table must make no call to a fake
// after that object is gone.
FakeLibrary* g_fake = nullptr;

// Handles the fakes give out: never dereferenced.
HQV FakeBoard() { return reinterpret_cast<HQV>(uintptr_t{0x1000}); }
HEOBJ FakeObject() { return reinterpret_cast<HEOBJ>(uintptr_t{0x2000}); }

// Counts attempts, including those scripted to fail.
int32_t FakeInit(SqvInit*, SqvInfo*) {
  ++g_fake->inits;
  return g_fake->initResult;
}
int32_t FakeExit() {
  ++g_fake->exits;
  return 0;
}
int32_t FakeScan(int16_t, SqvSpecQV* board, int16_t* count) {
  // On failure the board and the count stay untouched, so the caller has to supply its own values.
  if (g_fake->scanResult != 0) return g_fake->scanResult;
  *board = SqvSpecQV{};
  board->udwBoardID = g_fake->boardId;
  board->fudwFuncID = g_fake->funcId;
  board->qvinfo.udwType = g_fake->type;
  *count = g_fake->boards;
  return 0;
}
int32_t FakeOpen(SqvInitQV*, SqvInfoQV*, HQV* h) {
  ++g_fake->opens;
  if (g_fake->openResult == 0) *h = FakeBoard();
  return g_fake->openResult;
}
int32_t FakeClose(HQV h) {
  EXPECT_EQ(FakeBoard(), h);
  ++g_fake->closes;
  return 0;
}
int32_t FakeCreate(HQV, SqvEncCondition*, HEOBJ* h) {
  ++g_fake->creates;
  if (g_fake->createResult == 0) *h = FakeObject();
  return g_fake->createResult;
}
int32_t FakeAdd(HEOBJ h, SqvPacket* packet, uint16_t* request, SqvStatus*, uint32_t*) {
  EXPECT_EQ(FakeObject(), h);
  ++g_fake->packets;
  // Keeps a copy, because the caller's record may be gone when a test looks; pData still points at
  // the caller's buffer.
  g_fake->sent.push_back(*packet);
  *request = g_fake->request;
  return 0;
}
int32_t FakeEnd(HEOBJ h, SqvStatus* status) {
  EXPECT_EQ(FakeObject(), h);
  ++g_fake->ends;
  // The recorded error and the returned result are separate, so a test can script either one or
  // both.
  if (status) status->dwErrorCode = g_fake->endErrorCode;
  return g_fake->endResult;
}
uint16_t FakeUiInit(SqvUiInit* init, uint32_t* hUI) {
  ++g_fake->uiInits;
  g_fake->uiInit = *init;
  if (g_fake->uiInitResult == 0) *hUI = 0x111;
  return g_fake->uiInitResult;
}
uint16_t FakeUiExit(uint32_t) {
  ++g_fake->uiExits;
  return 0;
}
uint16_t FakeGetMes(uintptr_t any, uint32_t base, uint32_t index, char* text) {
  // 0 means that no message is missing; other indexes get the real text.
  if (g_fake->missingMessage != 0 && index == g_fake->missingMessage) return kQvUiNoMessage;
  return qvUiGetMes(any, base, index, text);
}
int32_t FakeParamFromIni(const char* path, SqvAllParam* param) {
  if (g_fake->paramIniResult != 0) return g_fake->paramIniResult;
  return qvGetParamFromIni(path, param);
}

}  // namespace

FakeLibrary::FakeLibrary() {
  // Only one may be alive at a time, since a second would take over the first one's calls.
  EXPECT_EQ(nullptr, g_fake);
  g_fake = this;
}

FakeLibrary::~FakeLibrary() { g_fake = nullptr; }

LibraryCalls FakeLibrary::Calls() const {
  // Starts from the real table, so an entry not replaced below still reaches the real library.
  LibraryCalls calls = RealLibraryCalls();
  calls.initManager = &FakeInit;
  calls.exitManager = &FakeExit;
  calls.scanQV = &FakeScan;
  calls.openQV = &FakeOpen;
  calls.closeQV = &FakeClose;
  calls.createEncObject = &FakeCreate;
  calls.addPacketOFFEnc = &FakeAdd;
  calls.endEnc = &FakeEnd;
  calls.uiInitialize = &FakeUiInit;
  calls.uiExit = &FakeUiExit;
  calls.uiGetMes = &FakeGetMes;
  calls.getParamFromIni = &FakeParamFromIni;
  return calls;
}

void PluginTest::SetString(const char* name, const std::string& value) {
  sys::RegKey key;
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_EQ(0, key.Create(sys::HKEY_LOCAL_MACHINE, kPluginRegistryKey));
  ASSERT_EQ(0, sys::RegSetString(key.Get(), name, value));
}

void PluginTest::SetDword(const char* name, uint32_t value) {
  sys::RegKey key;
  ASSERT_EQ(0, key.Create(sys::HKEY_LOCAL_MACHINE, kPluginRegistryKey));
  ASSERT_EQ(0, sys::RegSetDword(key.Get(), name, value));
}

void PluginTest::LogEverything() {
  SetString("Print Mode", "print all");
  SetString("Print File", LogPath());
}

std::string PluginTest::Log() const {
  std::ifstream in(LogPath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int ScriptedBoxes::Show(const host::MessageBoxRequest& request) {
  int answer = host::IDOK;
  const uint32_t buttons = request.type & host::MB_TYPEMASK;
  if (buttons != host::MB_OK) {
    // With no answer queued the box is declined: Cancel for a yes/no/cancel box, otherwise No.
    if (m_answers.empty()) {
      answer = buttons == host::MB_YESNOCANCEL ? host::IDCANCEL : host::IDNO;
    } else {
      answer = m_answers.front();
      m_answers.pop_front();
    }
  }
  m_shown.push_back({request, answer});
  return answer;
}

std::vector<uint32_t> Messages(const ScriptedBoxes& boxes) {
  std::vector<uint32_t> numbers;
  for (const auto& box : boxes.Boxes()) {
    // 7145 becomes 145; a text number of 0 stays 0 instead of wrapping below zero.
    numbers.push_back(box.request.textNumber == 0 ? 0 : box.request.textNumber - 7000);
  }
  return numbers;
}

}  // namespace qv::plugins::test
