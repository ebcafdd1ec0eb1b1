// Which files make up each download mode's firmware: the parts follow the stream, the video variant and the audio
// coder of the mode's name, so that modes of different products share their firmware and modes that differ in the
// variant alone differ in the VDSP program alone. The names here are made up in the shape of the real ones.

#include "platform/board/tools/FirmwarePlan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qv::board::tools {
namespace {

TEST(FirmwarePlanTest, EachPartFollowsItsWordOfTheName) {
  std::string error;
  const auto plan = FirmwarePlan::Make({"AA-Alpha-R1-KR540", "BB-Beta7-R1-KR540", "AA-Alpha-R4-At-KR540",
                                        "AA-Alpha-R4-Av-KR540", "AA-Alpha-TS-Av-MPEG-Audio"},
                                       &error);
  ASSERT_TRUE(plan.has_value()) << error;
  const std::vector<ModeFiles> expected = {
      {"AA-Alpha-R1-KR540", "QvFirmware\\adsp-kr540.dsp", "QvFirmware\\vdsp-std.dsp", "QvFirmware\\fpga-r1.stp",
       "QvFirmware\\qvmpg.mpg"},
      {"BB-Beta7-R1-KR540", "QvFirmware\\adsp-kr540.dsp", "QvFirmware\\vdsp-std.dsp", "QvFirmware\\fpga-r1.stp",
       "QvFirmware\\qvmpg.mpg"},
      {"AA-Alpha-R4-At-KR540", "QvFirmware\\adsp-kr540.dsp", "QvFirmware\\vdsp-at.dsp", "QvFirmware\\fpga-r4.stp",
       "QvFirmware\\qvmpg.mpg"},
      {"AA-Alpha-R4-Av-KR540", "QvFirmware\\adsp-kr540.dsp", "QvFirmware\\vdsp-av.dsp", "QvFirmware\\fpga-r4.stp",
       "QvFirmware\\qvmpg.mpg"},
      {"AA-Alpha-TS-Av-MPEG-Audio", "QvFirmware\\adsp-mpeg-audio.dsp", "QvFirmware\\vdsp-av.dsp",
       "QvFirmware\\fpga-ts.stp", "QvFirmware\\qvmpg.mpg"},
      {"power on", "QvFirmware\\power-on.adsp", "QvFirmware\\power-on.vdsp", "QvFirmware\\power-on.fpga",
       "QvFirmware\\power-on.mpg"},
  };
  EXPECT_EQ(expected, plan->Sections());

  const auto names = [](const std::vector<FirmwarePart>& parts) {
    std::vector<std::string> out;
    for (const FirmwarePart& part : parts) out.push_back(part.name + " " + part.file);
    return out;
  };
  EXPECT_EQ((std::vector<std::string>{"adsp-kr540 QvFirmware\\adsp-kr540.dsp",
                                      "adsp-mpeg-audio QvFirmware\\adsp-mpeg-audio.dsp"}),
            names(plan->Adsp()));
  EXPECT_EQ((std::vector<std::string>{"vdsp-std QvFirmware\\vdsp-std.dsp", "vdsp-at QvFirmware\\vdsp-at.dsp",
                                      "vdsp-av QvFirmware\\vdsp-av.dsp"}),
            names(plan->Vdsp()));
  EXPECT_EQ((std::vector<std::string>{"fpga-r1 QvFirmware\\fpga-r1.stp", "fpga-r4 QvFirmware\\fpga-r4.stp",
                                      "fpga-ts QvFirmware\\fpga-ts.stp"}),
            names(plan->Fpga()));
  EXPECT_EQ("QvFirmware\\qvmpg.mpg", plan->Mpg());

  // "power on" names no file a mode names.
  std::set<std::string> named;
  for (size_t i = 0; i + 1 < plan->Sections().size(); ++i) {
    const ModeFiles& m = plan->Sections()[i];
    named.insert({m.adsp, m.vdsp, m.fpga, m.mpg});
  }
  const ModeFiles& powerOn = plan->Sections().back();
  for (const std::string* file : {&powerOn.adsp, &powerOn.vdsp, &powerOn.fpga, &powerOn.mpg}) {
    EXPECT_EQ(0u, named.count(*file)) << *file;
  }
}

TEST(FirmwarePlanTest, NamesItCannotPlanAreRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> modes;
    const char* error;
  };
  const Case cases[] = {
      {{}, "no download mode"},
      {{"AA-Alpha-KR540"}, "download mode \"AA-Alpha-KR540\" has no stream word (R and a digit, or TS)"},
      {{"AA-Alpha-RX-KR540"}, "download mode \"AA-Alpha-RX-KR540\" has no stream word (R and a digit, or TS)"},
      {{"AA-Alpha-R4-At"}, "download mode \"AA-Alpha-R4-At\" names no audio coder"},
      {{"AA-Alpha-R4"}, "download mode \"AA-Alpha-R4\" names no audio coder"},
      {{"AA-Alpha-R1-KR540", "aa-alpha-r1-kr540"}, "download mode \"aa-alpha-r1-kr540\" named twice"},
      {{"Power On"}, "\"Power On\" is the section of a board without a mode"},
      {{std::string(32, 'R')}, "\"RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR\" is no download mode name"},
      {{"AA-[R1]-KR540"}, "\"AA-[R1]-KR540\" is no download mode name"},
      {{" AA-R1-KR540"}, "\" AA-R1-KR540\" is no download mode name"},
      {{""}, "\"\" is no download mode name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_FALSE(FirmwarePlan::Make(c.modes, &error).has_value());
    EXPECT_EQ(c.error, error);
  }
  std::string error;
  EXPECT_TRUE(FirmwarePlan::Make({std::string("R1-") + std::string(28, 'K')}, &error).has_value()) << error;
}

}  // namespace
}  // namespace qv::board::tools
