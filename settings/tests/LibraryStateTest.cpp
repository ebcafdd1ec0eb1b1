// The library state of qvUiInitialize and qvUiModeChange: mode codes, the model table and its texts.

#include "settings/LibraryState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/ModelTable.h"

namespace {

using qv::settings::LibraryState;

SqvUiInit Init(uint32_t type, uint32_t o1, uint32_t o2, uint32_t o3, uint32_t id = 1, uint32_t action = 0) {
  SqvUiInit init{};
  init.dwActionMode = action;
  init.dwBoardType = type;
  init.dwBoardOption1 = o1;
  init.dwBoardOption2 = o2;
  init.dwBoardOption3 = o3;
  init.dwBoardID = id;
  return init;
}

TEST(ModeCode, FollowsTheActionMode) {
  const uint32_t kCodes[] = {0x10, 0x11, 0x100, 0x101, 0x111};
  for (uint32_t action = 0; action < 5; ++action) {
    SCOPED_TRACE(action);
    LibraryState state;
    EXPECT_EQ(kCodes[action], state.Initialize(Init(0, 0, 0, 0, 1, action)));
    EXPECT_EQ(action, state.ActionMode());
  }
  // No caller passes another action mode; it gets no mode code, and the rest of the record is still taken.
  for (uint32_t action : {5u, 0x100u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(action);
    LibraryState state;
    SqvUiInit init = Init(1, 1, 1, 1, 7, action);
    init.dwVtrControl = 1;
    EXPECT_EQ(kQvUiModeNone, state.Initialize(init));
    EXPECT_EQ(5u, state.ModelIndex());
    EXPECT_EQ(1u, state.VtrControl());
  }
}

struct ModelCase {
  uint32_t type, o1, o2, o3;
  uint32_t index;
  const char* text;  // with board ID 42
};

TEST(ModelTable, EveryModelAndItsText) {
  const ModelCase kModels[] = {
      {0, 1, 1, 1, 0, "KR-570NN (S/N : 00042)"}, {0, 0, 0, 0, 1, "KR-570SA (S/N : 00042)"},
      {0, 0, 0, 1, 2, "KR-570CA (S/N : 00042)"}, {0, 1, 0, 1, 3, "KR-570CD (S/N : 00042)"},
      {0, 1, 1, 0, 4, "KR-570DD (S/N : 00042)"}, {1, 1, 1, 1, 5, "KR-790NN (S/N : 00042)"},
      {1, 0, 0, 0, 6, "KR-790SA (S/N : 00042)"}, {1, 0, 0, 1, 7, "KR-790CA (S/N : 00042)"},
      {1, 1, 0, 1, 8, "KR-790CD (S/N : 00042)"}, {1, 1, 1, 0, 9, "KR-790DD (S/N : 00042)"},
      {0, 0, 0, 2, 10, "KR-540C (S/N : 00042)"},
  };
  for (const ModelCase& c : kModels) {
    SCOPED_TRACE(c.text);
    LibraryState state;
    SqvUiInit init = Init(c.type, c.o1, c.o2, c.o3, 42);
    init.dwHardwareGeneration = 3;
    (void)state.Initialize(init);
    EXPECT_EQ(c.index, state.ModelIndex());
    EXPECT_STREQ(c.text, state.ModelText().data());
    EXPECT_EQ(3u, state.HardwareGeneration());
  }
}

TEST(ModelTable, TheTextIsZeroedBeforeItIsWritten) {
  LibraryState state;
  (void)state.Initialize(Init(0, 1, 1, 1, 99999));
  (void)state.Initialize(Init(0, 0, 0, 2, 5));
  EXPECT_STREQ("KR-540C (S/N : 00005)", state.ModelText().data());
  const auto& text = state.ModelText();
  for (size_t i = std::strlen(text.data()); i < text.size(); ++i) EXPECT_EQ('\0', text[i]) << i;
}

TEST(ModelTable, AnotherModelReplacesTheIndex) {
  LibraryState state;
  (void)state.Initialize(Init(0, 0, 0, 1));
  EXPECT_EQ(2u, state.ModelIndex());
  (void)state.Initialize(Init(1, 1, 1, 1));
  EXPECT_EQ(5u, state.ModelIndex());
}

TEST(ModelTable, NoMatchKeepsTheIndexAndNamesTheWords) {
  LibraryState fresh;
  (void)fresh.Initialize(Init(0, 1, 0, 0));
  EXPECT_EQ(0u, fresh.ModelIndex());  // 0 after loading
  EXPECT_STREQ("0-1-0-0)", fresh.ModelText().data());

  LibraryState state;
  (void)state.Initialize(Init(1, 0, 0, 1));
  (void)state.Initialize(Init(1, 1, 0, 0));
  EXPECT_EQ(7u, state.ModelIndex());
  EXPECT_STREQ("1-1-0-0)", state.ModelText().data());
}

TEST(ModelTable, LargeWordsStayWithinTheText) {
  LibraryState state;
  (void)state.Initialize(Init(0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_STREQ("-1--2147483648-2147483647-21474", state.ModelText().data());  // cut, terminated in 32 bytes
  (void)state.Initialize(Init(0, 0, 0, 2, 0x80000000));
  EXPECT_STREQ("KR-540C (S/N : -2147483648)", state.ModelText().data());
}

TEST(ModeChange, TakesTheActionModeAndDeckFlagOnly) {
  LibraryState state;
  SqvUiInit init = Init(0, 0, 0, 2, 42, 0);
  init.dwHardwareGeneration = 1;
  (void)state.Initialize(init);
  SqvUiInit change = Init(1, 1, 1, 1, 7, 1);
  change.dwVtrControl = 1;
  change.dwHardwareGeneration = 3;
  state.ModeChange(change);
  EXPECT_EQ(1u, state.ActionMode());
  EXPECT_EQ(1u, state.VtrControl());
  EXPECT_EQ(10u, state.ModelIndex());
  EXPECT_STREQ("KR-540C (S/N : 00042)", state.ModelText().data());
  EXPECT_EQ(1u, state.HardwareGeneration());
}

TEST(PlugInModes, AreTheThreePlugInCodes) {
  for (uint32_t code : {0x100u, 0x101u, 0x111u}) EXPECT_TRUE(qv::settings::IsPlugInMode(code)) << code;
  for (uint32_t code : {0x0u, 0x10u, 0x11u, 0x110u, 0x102u}) EXPECT_FALSE(qv::settings::IsPlugInMode(code)) << code;
}

}  // namespace
