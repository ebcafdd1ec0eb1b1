#include "manager/CManObject.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "manager/ManagerStatus.h"
#include "platform/sys/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogFixture.h"
#include "tests/support/TestRoot.h"

namespace {

using namespace qv::manager;
using qv::test::ChildProcess;
using qv::test::ChildRole;
using qv::test::HearParent;
using qv::test::TellParent;

void SetDword(const char* name, uint32_t value) {
  qv::sys::RegKey key;
  ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE, kManagerKeyPath));
  ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), name, value));
}

std::unique_ptr<CManObject> MakeManager() {
  int32_t status = -1;
  auto manager = std::make_unique<CManObject>(nullptr, nullptr, &status);
  EXPECT_EQ(0, status);
  return manager;
}

struct ParamView {
  uint16_t maxJob = 0, maxThread = 0, video = 0, audio = 0, maxQV = 0;
  uint32_t execMode = 1, printMode = 0;
  char msgFile[260] = {};
};

ParamView Read(const CManObject& m) {
  ParamView v;
  const CManParam& p = *m.Param();
  EXPECT_EQ(0, p.GetNumMaxJob(&v.maxJob));
  EXPECT_EQ(0, p.GetNumMaxThread(&v.maxThread));
  EXPECT_EQ(0, p.GetExecMode(&v.execMode));
  EXPECT_EQ(0, p.GetPrintMode(&v.printMode));
  EXPECT_EQ(0, p.GetMsgFile(v.msgFile, sizeof v.msgFile));
  EXPECT_EQ(0, p.GetMaxQV(&v.maxQV));
  EXPECT_EQ(0, p.GetNumInputVideoBuffer(&v.video));
  EXPECT_EQ(0, p.GetNumInputAudioBuffer(&v.audio));
  return v;
}

TEST(CManObjectTest, DefaultsWithoutTheRegistryKey) {
  qv::test::TempRoot root;
  auto m = MakeManager();
  EXPECT_TRUE(m->IsFirst());
  ParamView v = Read(*m);
  EXPECT_EQ(32767, v.maxJob);
  EXPECT_EQ(32767, v.maxThread);
  EXPECT_EQ(0u, v.execMode);
  EXPECT_EQ(0u, v.printMode);
  EXPECT_STREQ("", v.msgFile);
  EXPECT_EQ(4, v.maxQV);
  EXPECT_EQ(10, v.video);
  EXPECT_EQ(10, v.audio);
  SqvManagerInfo info{};
  ASSERT_EQ(0, m->Status()->GetManagerInfo(&info));
  EXPECT_STREQ("3.50", info.szVersion);
  EXPECT_EQ(50u, +info.udwMinorVersion);
  EXPECT_EQ(3u, +info.udwMajorVersion);
}

TEST(CManObjectTest, RegistryValuesAreReadByTheFirstProcessOnly) {
  if (ChildRole() == "holder") {
    auto m = MakeManager();
    TellParent(m->IsFirst() ? "first" : "second");
    HearParent();
    _exit(0);
  }
  qv::test::TempRoot root;
  qv::test::SetLogValues(kManagerKeyPath, "print error", "console");
  SetDword("Max Job", 0x10005);
  SetDword("Num Input Video", 3);
  SetDword("Num Input Audio", 7);
  ChildProcess child("CManObjectTest.RegistryValuesAreReadByTheFirstProcessOnly", "holder");
  ASSERT_TRUE(child.WaitFor("first"));

  SetDword("Num Input Video", 9);  // too late: the record is filled already
  auto m = MakeManager();
  EXPECT_FALSE(m->IsFirst());
  ParamView v = Read(*m);
  EXPECT_EQ(5, v.maxJob) << "low 16 bits";
  EXPECT_EQ(3, v.video);
  EXPECT_EQ(7, v.audio);
  EXPECT_EQ(0x1001u, v.printMode) << "print error, and console";
  EXPECT_STREQ("console", v.msgFile);
  child.Send("go");
  child.Wait();
  m.reset();

  auto fresh = MakeManager();  // both holders gone: the next process starts afresh from the registry
  EXPECT_TRUE(fresh->IsFirst());
  EXPECT_EQ(9, Read(*fresh).video);
}

TEST(CManObjectTest, EncoderSlotsAreSharedByEveryProcess) {
  if (ChildRole() == "two-objects") {
    auto m = MakeManager();
    static int objects[2];
    for (int& o : objects) {
      if (m->Status()->RegistEncObject(&o) != 0) TellParent("failed");
    }
    TellParent("registered " + std::to_string(reinterpret_cast<uintptr_t>(&objects[0])));
    HearParent();
    _exit(0);
  }
  qv::test::TempRoot root;
  ChildProcess child("CManObjectTest.EncoderSlotsAreSharedByEveryProcess", "two-objects");
  std::string line;
  do {
    line = child.ReadLine();
  } while (!line.empty() && line.rfind("registered ", 0) != 0);
  ASSERT_FALSE(line.empty());
  const void* childObject = reinterpret_cast<const void*>(std::stoull(line.substr(11)));

  auto m = MakeManager();
  int mine[3];
  EXPECT_EQ(0, m->Status()->RegistEncObject(&mine[0]));
  EXPECT_EQ(0, m->Status()->RegistEncObject(&mine[1]));
  EXPECT_EQ(kErrNoSpaceEncObject, m->Status()->RegistEncObject(&mine[2])) << "a fifth object on the machine";
  uint16_t count = 0;
  ASSERT_EQ(0, m->Status()->CountEncObjects(&count));
  EXPECT_EQ(4, count);
  EXPECT_EQ(0, m->CheckEncObject(&mine[0]));
  EXPECT_EQ(kErrIllegalEncObject, m->CheckEncObject(childObject)) << "another process's object is never ours";
  EXPECT_EQ(kErrIllegalEncObjectUnregist, m->Status()->UnregistEncObject(childObject));

  child.Kill();  // its slots are reclaimed although it never unregistered them
  child.Wait();
  EXPECT_EQ(0, m->Status()->RegistEncObject(&mine[2]));
  ASSERT_EQ(0, m->Status()->CountEncObjects(&count));
  EXPECT_EQ(3, count);
  EXPECT_EQ(0, m->Status()->UnregistEncObject(&mine[0]));
  EXPECT_EQ(kErrIllegalEncObject, m->CheckEncObject(&mine[0])) << "a deleted object";
}

TEST(CManObjectTest, BoardSlotsAndDescriptions) {
  qv::test::TempRoot root;
  auto m = MakeManager();
  int board0, board1;
  EXPECT_EQ(0, m->Status()->RegistBoardObject(1, &board1));
  EXPECT_EQ(kErrNoSpaceBoardObject, m->Status()->RegistBoardObject(1, &board0)) << "slot taken";
  EXPECT_EQ(kErrNoSpaceBoardObject, m->Status()->RegistBoardObject(4, &board0)) << "beyond the table";
  EXPECT_TRUE(m->Status()->IsBoardSlotSet(1));
  EXPECT_TRUE(m->Status()->IsBoardObject(&board1));
  EXPECT_FALSE(m->Status()->IsBoardObject(&board0));
  EXPECT_EQ(kErrIllegalBoardObject, m->Status()->UnregistBoardObject(&board0));
  EXPECT_EQ(0, m->Status()->UnregistBoardObject(&board1));
  EXPECT_FALSE(m->Status()->IsBoardSlotSet(1));

  SqvSpecQV desc{};
  desc.udwQVID = 2;
  desc.udwBoardID = 0x540;
  desc.fudwFuncID = 1;
  EXPECT_EQ(0, m->Param()->SetSpec(2, desc));
  SqvSpecQV back{};
  EXPECT_EQ(0, m->Param()->GetSpec(2, &back));
  EXPECT_EQ(0, std::memcmp(&desc, &back, sizeof desc));
  EXPECT_EQ(kErrGetSpecQVID, m->Param()->GetSpec(4, &back));
  EXPECT_EQ(kErrSetSpecQVID, m->Param()->SetSpec(4, desc));
}

TEST(CManObjectTest, NullAreasAnswerWithTheirCodes) {
  int32_t status = 0;
  CManParam param(nullptr, &status);
  EXPECT_EQ(kErrManParamCtor, status);
  uint16_t w = 0;
  EXPECT_EQ(kErrManParamMaxJob, param.GetNumMaxJob(&w));
  EXPECT_EQ(kErrManParamDump, param.Dump());
  CManStatus st(nullptr, nullptr, &status);
  EXPECT_EQ(kErrManStatusCtor, status);
  EXPECT_EQ(kErrManStatusCheckEnc, st.CheckEncObject(&w));
  EXPECT_EQ(kErrManStatusRegistEnc, st.RegistEncObject(&w));
}

}  // namespace
