// Encoder objects and their parameters: every accessor against every method with its code, the output-target rules,
// the private copies of names and targets, and creation and deletion through the manager object.

#include "manager/CEncObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "manager/CBoardObject.h"
#include "manager/CManObject.h"
#include "manager/CManParam.h"
#include "manager/ManagerRecord.h"
#include "stream/log/CLogObject.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Packed.h"

namespace {

using namespace qv::manager;

using qv::test::Val;

// The condition records hold bare pointers into the name buffers below, so those buffers are
// fixture members that last through a whole test. The tests overwrite records and buffers freely,
// because gtest builds a new fixture for each test.
class CEncObjectTest : public qv::test::LoggedTest {
 protected:
  CEncObjectTest() : LoggedTest("print error") {}
  void SetUp() override {
    LoggedTest::SetUp();
    // Starting from -1 makes the check fail if the constructor leaves the status unwritten.
    int32_t rc = -1;
    m_view = std::make_unique<CManParam>(&m_area, &rc);
    ASSERT_EQ(0, rc);
    m_rt.fuwOutFormat = kQvOutVideoES | kQvOutAC3;
    m_rt.fuwOutType = kQvOutTypeFile;
    m_rt.pOut[0] = m_audioName;
    m_rt.pOut[1] = m_videoName;
    m_rt.encParam.muxParam.udwSystemBitRate = 10'080'000;
    m_rt.encParam.videoParam.udwBitRate = 6'000'000;
    m_rt.encParam.ac3Param.fuwBitRate = 14;
    m_rt.fuwOption = 0x21;
    m_off.fuwOutFormat = kQvOutVOB;
    m_off.fuwOutType = kQvOutTypeFile;
    m_off.pOut[0] = m_audioName;
    m_off.videoInfo.wNumPixelOfLine = 720;
    m_off.audioInfo.udwSamplePerSec = 48000;
    m_off.encParam.vobParam.udwVOBID = 3;
    m_off.fuwOption = 0x22;
    m_mux.szInputVideoFile = m_videoName;
    m_mux.szInputAudioFile = m_audioName;
    m_mux.szOutputFile = m_outName;
    m_mux.vobParam.udwVOBID = 9;
    m_mux.muxParam.wPackSize = 2048;
    // The multiplex job's output format is read back from this option word, so AccessorValues
    // expects kQvOutVOB from GetOutFormat.
    m_mux.fuwOption = kQvOutVOB;
  }
  // Picks the constructor that fits the method. An unlisted method leaves the pointer null and rc
  // at -1, which the check reports. That check is EXPECT because gtest's ASSERT macros return
  // without a value and so cannot stand in a function that returns one.
  std::unique_ptr<CEncParam> Make(uint16_t method) {
    int32_t rc = -1;
    std::unique_ptr<CEncParam> p;
    if (method == kQvMethodRealtime) p = std::make_unique<CEncParam>(&m_rt, &m_dma, &rc);
    if (method == kQvMethodOffline) p = std::make_unique<CEncParam>(&m_off, &m_dma, &m_raw, &rc);
    if (method == kQvMethodMux) p = std::make_unique<CEncParam>(&m_mux, &rc);
    EXPECT_EQ(0, rc);
    return p;
  }

  // Declared before m_view, which is built on its address: members are destroyed in reverse order,
  // so the view goes first.
  SqvManParamArea m_area{};
  std::unique_ptr<CManParam> m_view;
  char m_audioName[32] = "audio.ac3";
  char m_videoName[32] = "video.m2v";
  char m_outName[32] = "out.vob";
  SDMA_FIFO m_dma{4, 16, 128};
  SRAW_FIFO m_raw{10, 7};
  SqvEncConditionRT m_rt{};
  SqvEncConditionOFF m_off{};
  SqvEncConditionMUX m_mux{};
};

// ---- Accessors ----------------------------------------------------------------------------------------------------

struct AccessorCase {
  const char* name;
  // Hands back the status alone; the value read is dropped here, and AccessorValues checks values
  // instead.
  std::function<int32_t(CEncParam&)> call;
  int32_t realtime, offline, mux;  // expected status per method
};

// Runs 16 accessors against three methods, 48 calls in all, and checks both the returned status
// and the exact log text. A new accessor needs one row with its three expected codes.
TEST_F(CEncObjectTest, AccessorsByMethod) {
  // The success status 0, named so that the refusals stand out in the table; it does not mean
  // "false".
  const int32_t no = 0;
  const AccessorCase cases[] = {
      {"GetOutFormat", [](CEncParam& p) { uint16_t v; return p.GetOutFormat(&v); }, no, no, no},
      {"GetOutType", [](CEncParam& p) { uint16_t v; return p.GetOutType(&v); }, no, no, no},
      {"GetOutPointer", [](CEncParam& p) { void* v; return p.GetOutPointer(&v, 1); }, no, no, no},
      {"GetEncParam", [](CEncParam& p) { SqvEncParam v; return p.GetEncParam(&v); }, no, no, -31501},
      {"GetVOBParam", [](CEncParam& p) { SqvVOBParam v; return p.GetVOBParam(&v); }, no, no, no},
      {"GetMUXParam", [](CEncParam& p) { SqvMUXParam v; return p.GetMUXParam(&v); }, no, no, no},
      {"GetOption", [](CEncParam& p) { uint16_t v; return p.GetOption(&v); }, no, no, no},
      {"GetVideoInfo", [](CEncParam& p) { SqvVideoInfo v; return p.GetVideoInfo(&v); }, -31187, no, -31187},
      {"GetAudioInfo", [](CEncParam& p) { SqvAudioInfo v; return p.GetAudioInfo(&v); }, -31188, no, -31188},
      {"GetRawFIFO", [](CEncParam& p) { SRAW_FIFO v; return p.GetRawFIFO(&v); }, -31191, no, -31191},
      {"GetInputVideoFile", [](CEncParam& p) { char v[64]; return p.GetInputVideoFile(v, sizeof v); }, -31189,
       -31189, no},
      {"GetInputAudioFile", [](CEncParam& p) { char v[64]; return p.GetInputAudioFile(v, sizeof v); }, -31194,
       -31194, no},
      {"GetOutputFile", [](CEncParam& p) { char v[64]; return p.GetOutputFile(v, sizeof v); }, -31195, -31195, no},
      {"SetREncMethod", [](CEncParam& p) { SqvREncMethod v{}; return p.SetREncMethod(&v); }, no, -31502, -31502},
      {"GetREncMethod", [](CEncParam& p) { SqvREncMethod v; return p.GetREncMethod(&v); }, no, -31505, -31505},
      {"SetRealtimeParam", [](CEncParam& p) { SqvEncParam v{}; return p.SetRealtimeParam(&v); }, no, -31507,
       -31507},
  };
  for (uint16_t method : {kQvMethodRealtime, kQvMethodOffline, kQvMethodMux}) {
    // One object serves all rows of a method. The setters in the table may change it, which does
    // no harm since only statuses are compared.
    auto param = Make(method);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(method));
      int32_t want = method == kQvMethodRealtime ? c.realtime : method == kQvMethodOffline ? c.offline : c.mux;
      // The log is compared as a whole, so a line left by an earlier refusal would fail the next
      // row.
      ClearLog();
      EXPECT_EQ(want, c.call(*param));
      // A success must log nothing and a refusal exactly one line. GetEncParam on a multiplex job,
      // for instance, gives "# Error: -31501 : Invalid access to CEncParam" and a line end.
      std::string line = want ? "# Error: " + std::to_string(want) + " : Invalid access to CEncParam\n" : "";
      EXPECT_EQ(line, Log());
    }
  }
}

TEST_F(CEncObjectTest, AccessorValues) {
  auto rt = Make(kQvMethodRealtime);
  auto off = Make(kQvMethodOffline);
  auto mux = Make(kQvMethodMux);
  uint16_t u16 = 0;
  ASSERT_EQ(0, rt->GetOutFormat(&u16));
  EXPECT_EQ(kQvOutVideoES | kQvOutAC3, u16);
  ASSERT_EQ(0, off->GetOption(&u16));
  EXPECT_EQ(0x22, u16);
  ASSERT_EQ(0, mux->GetOutFormat(&u16));
  EXPECT_EQ(kQvOutVOB, u16);  // the multiplex job's option word
  ASSERT_EQ(0, mux->GetOutType(&u16));
  // The fixture sets no output type in the multiplex record, yet the job reports file output.
  EXPECT_EQ(kQvOutTypeFile, u16);

  SqvEncParam enc{};
  ASSERT_EQ(0, rt->GetEncParam(&enc));
  EXPECT_EQ(10'080'000u, Val(enc.muxParam.udwSystemBitRate));
  SqvVideoInfo video{};
  ASSERT_EQ(0, off->GetVideoInfo(&video));
  EXPECT_EQ(720, Val(video.wNumPixelOfLine));
  SqvAudioInfo audio{};
  ASSERT_EQ(0, off->GetAudioInfo(&audio));
  EXPECT_EQ(48000u, Val(audio.udwSamplePerSec));
  SRAW_FIFO raw{};
  ASSERT_EQ(0, off->GetRawFIFO(&raw));
  EXPECT_EQ(10, Val(raw.uwNumOfAudioBlock));
  EXPECT_EQ(7, Val(raw.uwNumOfVideoBlock));
  SqvVOBParam vob{};
  ASSERT_EQ(0, off->GetVOBParam(&vob));
  EXPECT_EQ(3u, Val(vob.udwVOBID));
  // vob still holds 3 from the offline job, so reading 9 shows that the getter overwrote it.
  ASSERT_EQ(0, mux->GetVOBParam(&vob));
  EXPECT_EQ(9u, Val(vob.udwVOBID));
  SqvMUXParam muxParam{};
  ASSERT_EQ(0, mux->GetMUXParam(&muxParam));
  EXPECT_EQ(2048, Val(muxParam.wPackSize));

  // the start method in force is zero until set
  SqvREncMethod method{};
  // A non-zero value beforehand, so that the 0 expected below can only come from the getter.
  method.fudwMethod = 7;
  ASSERT_EQ(0, rt->GetREncMethod(&method));
  EXPECT_EQ(0u, Val(method.fudwMethod));
  method.fudwMethod = kQvREncTimeCode;
  method.tcStart = {1, 2, 3, 4};
  ASSERT_EQ(0, rt->SetREncMethod(&method));
  SqvREncMethod back{};
  ASSERT_EQ(0, rt->GetREncMethod(&back));
  // Compares the whole record, so the time code 1, 2, 3, 4 has to come back along with the method.
  EXPECT_EQ(0, std::memcmp(&method, &back, sizeof method));
}

TEST_F(CEncObjectTest, SetRealtimeParamTakesOnlyTheTwoBitRates) {
  auto rt = Make(kQvMethodRealtime);
  SqvEncParam fresh{};
  fresh.videoParam.udwBitRate = 8'000'000;
  fresh.ac3Param.fuwBitRate = 18;
  // This and the sample rate are decoys: the job must keep its system bit rate of 10,080,000 and
  // its sample rate of 0.
  fresh.muxParam.udwSystemBitRate = 1;
  fresh.ac3Param.fuwSampleRate = 9;
  ASSERT_EQ(0, rt->SetRealtimeParam(&fresh));
  SqvEncParam got{};
  ASSERT_EQ(0, rt->GetEncParam(&got));
  // The expected record is the original with two changes, 6,000,000 to 8,000,000 and 14 to 18.
  // Comparing all bytes then catches a change to any other field.
  SqvEncParam want = m_rt.encParam;
  want.videoParam.udwBitRate = 8'000'000;
  want.ac3Param.fuwBitRate = 18;
  EXPECT_EQ(0, std::memcmp(&want, &got, sizeof want));

  auto off = Make(kQvMethodOffline);
  EXPECT_EQ(-31507, off->SetRealtimeParam(&fresh));
  // got still holds the realtime values, so a match with the offline record shows both that it was
  // refilled and that the refused call changed nothing.
  ASSERT_EQ(0, off->GetEncParam(&got));
  EXPECT_EQ(0, std::memcmp(&m_off.encParam, &got, sizeof got));
}

// ---- Output targets -----------------------------------------------------------------------------------------------

enum Target { kCaller0, kCaller1, kCopyOf0, kCopyOf1 };

// One row: how the job is built, and what GetOutPointer must return for index 0 and index 1.
struct TargetCase {
  const char* name;
  // 1 builds a realtime job, 2 an offline one.
  uint16_t method;
  // Decides what pOut points to: 1 an opaque callback value, 2 a file name, 3 an SqvOutTarget
  // record.
  uint16_t type;
  uint16_t format;
  // kCaller means the very pointer given at that index, kCopyOf a private copy of what it pointed
  // to. The index may differ from the slot's own: kCopyOf0 in out1 means the video goes to the
  // first target.
  Target out0, out1;
};

// The rows show these rules. With names or targets, slot 0 is copied for audio or a multiplexed
// format and slot 1 for separate video; a slot the format does not use keeps the caller's pointer.
// Bit 0x1000 sends separate video to the first target but changes nothing for VOB. Callbacks are
// not copied, and there 0x1000 redirects the video for a realtime job only.
TEST_F(CEncObjectTest, OutputTargetRules) {
  // These must stay const with constant values: both | 0x1000 is an int, and only a constant may
  // narrow to the 16-bit field inside braces.
  const uint16_t audio = kQvOutAC3, video = kQvOutVideoES, both = kQvOutAC3 | kQvOutVideoES;
  const TargetCase cases[] = {
      {"RT callback, separate", 1, 1, both, kCaller0, kCaller1},
      {"RT callback, video to the first", 1, 1, both | 0x1000, kCaller0, kCaller0},
      {"RT callback, VOB", 1, 1, kQvOutVOB, kCaller0, kCaller1},
      {"RT name, separate", 1, 2, both, kCopyOf0, kCopyOf1},
      {"RT name, video to the first", 1, 2, both | 0x1000, kCopyOf0, kCopyOf0},
      {"RT name, program stream", 1, 2, kQvOutProgram, kCopyOf0, kCaller1},
      {"RT name, video only", 1, 2, video, kCaller0, kCopyOf1},
      {"RT target, program stream", 1, 3, kQvOutProgram, kCopyOf0, kCaller1},
      {"RT target, VOB with 0x1000", 1, 3, kQvOutVOB | 0x1000, kCopyOf0, kCaller1},
      {"RT target, video to the first", 1, 3, both | 0x1000, kCopyOf0, kCopyOf0},
      {"RT target, audio only", 1, 3, audio, kCopyOf0, kCaller1},
      {"RT target, video only", 1, 3, video, kCaller0, kCopyOf1},
      {"RT target, audio and video", 1, 3, kQvOutLPCM | video, kCopyOf0, kCopyOf1},
      {"RT target, no stream bits", 1, 3, 0, kCaller0, kCaller1},
      {"OFF callback, video to the first: kept as given", 2, 1, both | 0x1000, kCaller0, kCaller1},
      {"OFF name, video to the first", 2, 2, both | 0x1000, kCopyOf0, kCopyOf0},
      {"OFF name, separate", 2, 2, kQvOutMPEG1Audio | video, kCopyOf0, kCopyOf1},
      {"OFF target, VOB", 2, 3, kQvOutVOB, kCopyOf0, kCaller1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SqvOutTarget targets[2] = {};
    // Names and start positions differ between the two targets, so the comparison below can tell
    // which one was copied.
    std::strcpy(targets[0].szFileName, "first.mpg");
    targets[0].udwStartPosLow = 100;
    std::strcpy(targets[1].szFileName, "second.m2v");
    targets[1].udwStartPosLow = 200;
    char names[2][32] = {"first.ac3", "second.m2v"};
    void* given[2] = {};
    if (c.type == 1) {
      given[0] = reinterpret_cast<void*>(0x1111);  // callbacks are kept, never followed
      given[1] = reinterpret_cast<void*>(0x2222);
    } else {
      for (int n = 0; n < 2; ++n) given[n] = c.type == 2 ? static_cast<void*>(names[n]) : &targets[n];
    }
    int32_t rc = -1;
    std::unique_ptr<CEncParam> p;
    if (c.method == 1) {
      // m_rt is reused from row to row, so type, format and both pointers are set anew each time.
      m_rt.fuwOutType = c.type;
      m_rt.fuwOutFormat = c.format;
      std::memcpy(m_rt.pOut, given, sizeof given);
      p = std::make_unique<CEncParam>(&m_rt, &m_dma, &rc);
      EXPECT_EQ(0, std::memcmp(m_rt.pOut, given, sizeof given)) << "the caller's record is left alone";
    } else {
      m_off.fuwOutType = c.type;
      m_off.fuwOutFormat = c.format;
      std::memcpy(m_off.pOut, given, sizeof given);
      p = std::make_unique<CEncParam>(&m_off, &m_dma, &m_raw, &rc);
      EXPECT_EQ(0, std::memcmp(m_off.pOut, given, sizeof given));
    }
    ASSERT_EQ(0, rc);
    // the caller's targets go away: copies keep what they held
    SqvOutTarget saved[2];
    // Must come before the wipe, since this is the reference the copies are compared with.
    std::memcpy(saved, targets, sizeof targets);
    // A job that still pointed into the caller's storage would now read zeros and fail.
    std::memset(targets, 0, sizeof targets);
    std::memset(names, 0, sizeof names);
    const char* savedNames[2] = {"first.ac3", "second.m2v"};

    for (uint32_t n = 0; n < 2; ++n) {
      SCOPED_TRACE("pOut[" + std::to_string(n) + "]");
      void* got = nullptr;
      ASSERT_EQ(0, p->GetOutPointer(&got, n));
      Target want = n == 0 ? c.out0 : c.out1;
      if (want == kCaller0 || want == kCaller1) {
        // Only the address is compared: callback values are not real addresses, and the storage
        // behind the others has been wiped.
        EXPECT_EQ(given[want == kCaller0 ? 0 : 1], got);
        continue;
      }
      // In "RT name, video to the first", index 1 expects kCopyOf0, so from is 0 and the second
      // slot must read "first.ac3".
      int from = want == kCopyOf0 ? 0 : 1;
      // Checked against both given pointers, because a redirected slot could wrongly hold the
      // other one.
      EXPECT_NE(given[0], got);
      EXPECT_NE(given[1], got);
      if (c.type == 2) {
        EXPECT_STREQ(savedNames[from], static_cast<const char*>(got));
      } else {
        EXPECT_EQ(0, std::memcmp(&saved[from], got, sizeof(SqvOutTarget)));
      }
    }
  }
}

TEST_F(CEncObjectTest, MultiplexFileNamesAreTheJobsOwn) {
  auto mux = Make(kQvMethodMux);
  void* out = nullptr;
  // A multiplex job hands out its output name at index 1.
  ASSERT_EQ(0, mux->GetOutPointer(&out, 1));
  EXPECT_NE(static_cast<void*>(m_outName), out);
  std::strcpy(m_outName, "gone");
  std::strcpy(m_videoName, "gone");
  EXPECT_STREQ("out.vob", static_cast<const char*>(out));
  char text[64];
  ASSERT_EQ(0, mux->GetOutputFile(text, sizeof text));
  EXPECT_STREQ("out.vob", text);
  ASSERT_EQ(0, mux->GetInputVideoFile(text, sizeof text));
  EXPECT_STREQ("video.m2v", text);
  // Six bytes hold five characters and the terminator, so "audio.ac3" becomes "audio".
  ASSERT_EQ(0, mux->GetInputAudioFile(text, 6));  // cut to the caller's buffer, terminated
  EXPECT_STREQ("audio", text);
}

// ---- Encoder object and the manager ------------------------------------------------------------------------------

TEST_F(CEncObjectTest, ObjectOwnsCopiesOfItsParts) {
  SqvAllParam all{};
  // An arbitrary marker, looked for below in the object's own copy of the board parameters.
  all.system.wNumOfTransBufInit = 6;
  CBoardParam board(1, nullptr, &all);
  int32_t rc = -1;
  CEncObject rt(m_view.get(), &board, &m_rt, &m_dma, &rc);
  ASSERT_EQ(0, rc);
  ASSERT_NE(nullptr, rt.Param());
  ASSERT_NE(nullptr, rt.Status());
  ASSERT_NE(nullptr, rt.ManParam());
  EXPECT_NE(m_view.get(), rt.ManParam());
  ASSERT_NE(nullptr, rt.BoardParam());
  EXPECT_NE(&board, rt.BoardParam());
  EXPECT_EQ(6, Val(rt.BoardParam()->AllParam().system.wNumOfTransBufInit));
  EXPECT_EQ(kQvMethodRealtime, rt.Param()->JobType());

  CEncObject mux(m_view.get(), &m_mux, &rc);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(nullptr, mux.BoardParam());

  // a manager view without its area: the copy fails and nothing is left half-made
  CManParam none(nullptr, &rc);
  // Drops whatever building the view logged, so that the message found below comes from the
  // encoder object.
  ClearLog();
  CEncObject broken(&none, nullptr, &m_off, &m_dma, &m_raw, &rc);
  EXPECT_EQ(-31167, rc);
  EXPECT_EQ(nullptr, broken.Param());
  EXPECT_EQ(nullptr, broken.Status());
  EXPECT_EQ(nullptr, broken.ManParam());
  EXPECT_NE(std::string::npos, Log().find("# Error: -31167 : Given parameter area is NULL\n"));
}

// Fills the manager with four objects, has a fifth refused, then frees one place and fills it
// again.
TEST_F(CEncObjectTest, ManagerCreatesRegistersAndDeletes) {
  int32_t rc = -1;
  CManObject man(nullptr, nullptr, &rc);
  ASSERT_EQ(0, rc);
  SqvAllParam all{};
  CBoardObject board(0, nullptr, &all, man.Param(), &rc);
  ASSERT_EQ(0, rc);

  CEncObject* objects[4] = {};
  // ASSERT, because the objects are dereferenced further down.
  ASSERT_EQ(0, man.CreateRTEncObject(&m_rt, &m_dma, &board, &objects[0]));
  ASSERT_EQ(0, man.CreateOFFEncObject(&m_off, &m_dma, &m_raw, &board, &objects[1]));
  ASSERT_EQ(0, man.CreateMUXEncObject(&m_mux, &objects[2]));
  ASSERT_EQ(0, man.CreateMUXEncObject(&m_mux, &objects[3]));
  EXPECT_NE(nullptr, objects[0]->BoardParam());
  EXPECT_EQ(nullptr, objects[2]->BoardParam());
  for (auto* o : objects) EXPECT_EQ(0, man.CheckEncObject(o));

  // A non-null filler that is not followed; it shows that a refused creation sets the caller's
  // pointer to null.
  CEncObject* fifth = reinterpret_cast<CEncObject*>(1);
  EXPECT_EQ(-31180, man.CreateMUXEncObject(&m_mux, &fifth));
  EXPECT_EQ(nullptr, fifth);

  // Kept apart because objects[1] is given a new object later. Once deleted, gone is just an
  // address to look up and must not be dereferenced.
  CEncObject* gone = objects[1];
  ASSERT_EQ(0, man.DeleteEncObject(gone));
  EXPECT_EQ(-31185, man.CheckEncObject(gone));
  EXPECT_EQ(-31182, man.DeleteEncObject(gone));  // not registered: nothing is freed twice
  // Shows that the deletion freed a place among the four. The new object may land at the address
  // gone holds, so the checks on gone have to come before this.
  ASSERT_EQ(0, man.CreateMUXEncObject(&m_mux, &objects[1]));
  for (auto* o : objects) EXPECT_EQ(0, man.DeleteEncObject(o));
}

}  // namespace
