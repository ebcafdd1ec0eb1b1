// qvhost started as a child in its test mode (its boxes answered over its console) with each plug-in: the format
// lists on the board model, the results and boxes of selector sequences, a machine without the driver, a failing
// allocator, and the list of a folder with damaged plug-ins in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys/Paths.h"
#include "platform/sys/Registry.h"
#include "plugins/tests/UnloadingProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace qv::host {
namespace {

namespace fs = std::filesystem;
using qv::test::Process;

struct Output {
  std::vector<std::string> lines;  // everything but the boxes
  std::vector<std::string> boxes;  // "box ..." lines, each answered "ok"
  int exit = -1;

  /// The results of the selectors in call order ("result <selector> <result>" lines).
  std::vector<std::string> Results() const {
    std::vector<std::string> results;
    for (const auto& line : lines) {
      if (line.rfind("result ", 0) == 0) results.push_back(line.substr(7));
    }
    return results;
  }
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : lines) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }
};

class QvhostTest : public qv::test::RootedTest {
 protected:
  void Machine(const std::string& text) {
    std::ofstream ini(sys::Root() + "/machine.ini");
    ini << text;
    ASSERT_TRUE(ini.good());
  }

  static Output Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{std::string(QV_BIN_DIR) + "/qvhost"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env =
        Process::Environment({"QV_TEST_CONSOLE", "QT_QPA_PLATFORM", "DISPLAY", "ASAN_OPTIONS"});
    env.push_back("ASAN_OPTIONS=" + test::UnloadingAsanOptions());
    env.push_back("QV_TEST_CONSOLE=1");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    Process p(argv, env);
    EXPECT_TRUE(p.started());
    Output out;
    for (std::string line = p.ReadLine(); !line.empty(); line = p.ReadLine()) {
      if (line.rfind("box ", 0) == 0) {
        out.boxes.push_back(line);
        p.Send("ok");
      } else {
        out.lines.push_back(line);
      }
    }
    out.exit = p.Wait();
    return out;
  }
};

constexpr char kInternalError[] = "box 7185 error ok Velmora Encoder Message|Internal error (";

TEST_F(QvhostTest, InfoGivesEachBuildsRecordsAndListsByTheBoardsFunctions) {
  struct Case {
    const char* plugIn;
    const char* fileType;
    const char* nameWithout;
    const char* nameWith;
    std::vector<std::string> audio;  // subtypes with their rates, the AC-3 one last
  };
  const Case cases[] = {
      {"Cm-QvMpgPS.so", "'QVPS'", "\"Velmora PS\"", "\"Velmora PS\"", {"'QVMP' 48000", "'QVAC' 48000"}},
      {"Cm-QvMpgES.so", "'QVAV'", "\"Velmora0 ES\"", "\"Velmora ES\"", {"'QVPC' 48000", "'QVMP' -1", "'QVAC' -1"}},
      {"Cm-QvMpgVOB.so", "'QVVB'", "\"Velmora VOB\"", "\"Velmora VOB\"",
       {"'QVPC' 48000", "'QVMP' 48000", "'QVAC' 48000"}},
  };
  for (const int typeCode : {1, 0}) {
    ASSERT_NO_FATAL_FAILURE(Machine("[Machine]\nDriver=installed\nBoards=1\n[Board0]\nTypeCode=" +
                                    std::to_string(typeCode) + "\n"));
    for (const Case& c : cases) {
      for (const bool giveFormats : {false, true}) {
        SCOPED_TRACE(std::string(c.plugIn) + " TypeCode=" + std::to_string(typeCode) +
                     (giveFormats ? " host gives the formats" : ""));
        std::vector<std::string> args;
        if (giveFormats) args.push_back("--give-formats");
        args.insert(args.end(), {"info", c.plugIn});
        const Output out = Run(args);
        EXPECT_EQ(0, out.exit);
        EXPECT_TRUE(out.boxes.empty());
        EXPECT_EQ(1u, out.Starting(std::string("compInfoRec.fileType = ")).size());
        EXPECT_NE(std::string::npos, out.Starting("compInfoRec.fileType = ").at(0).find(c.fileType));
        EXPECT_TRUE(out.Has(std::string("compInfoRec.compilerName = ") + (typeCode ? c.nameWith : c.nameWithout)));
        EXPECT_TRUE(out.Has("compInfoRec.classID = 0x4B414934 'KAI4'"));
        // compilerID, canCopyFrames and canOpen stay the host's.
        EXPECT_TRUE(out.Has("compInfoRec.compilerID = 0x51564831"));
        EXPECT_TRUE(out.Has("compInfoRec.canCopyFrames = 1"));
        EXPECT_TRUE(out.Has("compInfoRec.canOpen = 1"));
        // One video format, 'QVM2' named by message 50; index 1 ends the list without a box.
        EXPECT_EQ((std::vector<std::string>{"compFileInfoRec.subtype = 0x51564D32 'QVM2'",
                                            "compFileInfoRec.subtype = 0xFFFFFFFF '\\xFF\\xFF\\xFF\\xFF'"}),
                  out.Starting("compFileInfoRec.subtype"));
        EXPECT_TRUE(out.Has("compFileInfoRec.name = \"MPEG-2\""));
        EXPECT_TRUE(out.Has("compFileInfoRec.depthsSupported = 16"));
        EXPECT_TRUE(out.Has("compFileInfoRec.fixedScale = 2997"));  // untouched
        // The audio list, without AC-3 on a board that cannot code it.
        std::vector<std::string> audio = c.audio;
        if (typeCode == 0) audio.pop_back();
        std::vector<std::string> listed;
        const auto subtypes = out.Starting("compAudioInfoRec.subtype");
        const auto rates = out.Starting("compAudioInfoRec.audioRate");
        ASSERT_EQ(audio.size() + 1, subtypes.size());
        // The host's own block is printed at the end of the list too.
        ASSERT_EQ(audio.size() + (giveFormats ? 1 : 0), rates.size());
        for (size_t i = 0; i < audio.size(); ++i) {
          listed.push_back(subtypes[i].substr(subtypes[i].find('\'')) + " " +
                           rates[i].substr(rates[i].rfind(' ') + 1));
        }
        EXPECT_EQ(audio, listed);
        EXPECT_EQ(audio.size(), out.Starting("compAudioInfoRec.audioDepths = 12").size());
        // Results: 0 for start-up, 0 1 for the video list, 0... 1 for the audio list, 0 for shut-down.
        std::vector<std::string> results{"0 0", "2 0", "2 1"};
        for (size_t i = 0; i < audio.size(); ++i) results.push_back("3 0");
        results.insert(results.end(), {"3 1", "1 0"});
        EXPECT_EQ(results, out.Results());
        // One 8-byte block a format when the host gave none, none when it gave one; all back at the end.
        const size_t allocations = giveFormats ? audio.size() + 1 : audio.size();
        const std::string balanced = "memory blocks=0 allocations=" + std::to_string(allocations) +
                                     " frees=" + std::to_string(allocations) + " refused=0 failed=0";
        ASSERT_GE(out.lines.size(), 2u);
        EXPECT_EQ("unloaded", out.lines[out.lines.size() - 2]);
        EXPECT_EQ(balanced, out.lines.back());
      }
    }
  }
}

TEST_F(QvhostTest, SelectorSequencesGiveTheirResultsAndBoxes) {
  struct Case {
    std::vector<std::string> selectors;
    std::vector<std::string> results;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      // 9 and 10 do nothing; 11 is refused, and the host sees it.
      {{"9", "10", "11"}, {"9 0", "10 0", "11 4"}, {std::string(kInternalError) + "-31531)"}},
      // Right after 4 the host sees 0 for 11; the box still says why.
      {{"0", "4", "11", "1"}, {"0 0", "4 0", "11 0", "1 0"}, {std::string(kInternalError) + "-31531)"}},
      // A second start-up is refused and keeps the wrappers: the video list still answers.
      {{"0", "0", "2", "1"}, {"0 0", "0 4", "2 0", "1 0"}, {std::string(kInternalError) + "-31532)"}},
      // Before start-up, a format list is refused.
      {{"3"}, {"3 4"}, {std::string(kInternalError) + "-31591)"}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& s : c.selectors) name += s + " ";
    SCOPED_TRACE(name);
    std::vector<std::string> args{"run", "Cm-QvMpgVOB.so"};
    args.insert(args.end(), c.selectors.begin(), c.selectors.end());
    const Output out = Run(args);
    EXPECT_EQ(0, out.exit);
    EXPECT_EQ(c.results, out.Results());
    EXPECT_EQ(c.boxes, out.boxes);
  }
}

TEST_F(QvhostTest, WithoutTheDriverStartupSaysSoAndLaterBoxesWaitForACompile) {
  ASSERT_NO_FATAL_FAILURE(Machine("[Machine]\nDriver=none\n"));
  const Output out = Run({"run", "Cm-QvMpgPS.so", "0", "11", "8", "11", "1"});
  EXPECT_EQ(0, out.exit);
  EXPECT_EQ((std::vector<std::string>{"0 0", "11 4", "8 0", "11 0", "1 0"}), out.Results());
  EXPECT_EQ((std::vector<std::string>{"box 7205 error ok Velmora Encoder Message|Velmora Encoder is not installed.",
                                      std::string(kInternalError) + "-31531)"}),
            out.boxes);
  // The plug-in is still listed.
  const Output list = Run({"list"});
  EXPECT_EQ(0, list.exit);
  EXPECT_EQ(1u, std::count(list.lines.begin(), list.lines.end(), "plug-in Cm-QvMpgPS.so Velmora Encoder MPEG-2 PS"));
}

TEST_F(QvhostTest, NoManagerModeStartsWithoutTheDriver) {
  ASSERT_NO_FATAL_FAILURE(Machine("[Machine]\nDriver=none\n"));
  {
    sys::RegKey key;
    ASSERT_EQ(0, key.Create(sys::HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\QV-Premiere99"));
    ASSERT_EQ(0, sys::RegSetDword(key.Get(), "MakeIniFileOnly", 1));
  }
  const Output out = Run({"run", "Cm-QvMpgES.so", "0", "3:2", "1"});
  EXPECT_EQ(0, out.exit);
  EXPECT_EQ((std::vector<std::string>{"0 0", "3 0", "1 0"}), out.Results());
  EXPECT_TRUE(out.boxes.empty());
  // The made-up board codes AC-3.
  EXPECT_TRUE(out.Has("compInfoRec.compilerName = \"Velmora ES\""));
  EXPECT_TRUE(out.Has("compAudioInfoRec.subtype = 0x51564143 'QVAC'"));
}

TEST_F(QvhostTest, AFailingAllocatorAtTheAudioListGivesTheBuildsCode) {
  const Output out = Run({"--fail-alloc", "1", "run", "Cm-QvMpgVOB.so", "0", "3:0", "3:1", "1"});
  EXPECT_EQ(0, out.exit);
  EXPECT_EQ((std::vector<std::string>{"0 0", "3 10", "3 0", "1 0"}), out.Results());
  EXPECT_EQ((std::vector<std::string>{"box 7175 error ok Velmora Encoder Message|Memory allocation error. (-21149)"}),
            out.boxes);
  EXPECT_EQ("memory blocks=0 allocations=1 frees=1 refused=0 failed=1", out.lines.back());
}

TEST_F(QvhostTest, ListNamesThePlugInsAndTheDamagedOnesAndPassesTheRestOver) {
  const fs::path folder = m_root.dir() + "/plugins";
  fs::create_directories(folder);
  for (const char* file : {"Cm-QvMpgPS.so", "Cm-QvMpgES.so", "Cm-QvMpgVOB.so", "libQvMpgUI.so"}) {
    fs::copy_file(fs::path(QV_BIN_DIR) / file, folder / file);
  }
  std::ifstream in(folder / "Cm-QvMpgVOB.so", std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Cut short: the section headers at the end of the file are gone.
  std::ofstream(folder / "Cut.so", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  // A list whose length runs past the file: the section's length word made huge (the section's place from objdump;
  // the same bytes may stand in the debugging information too).
  const std::string offset = qv::test::ShellOutput("objdump -h " + (folder / "Cm-QvMpgVOB.so").string() +
                                                   " | awk '$2 == \".qv_property_list\" {print $6}'");
  const size_t at = std::stoul(offset, nullptr, 16);
  ASSERT_LT(at + 12, bytes.size());
  ASSERT_EQ('L', bytes[at]);  // 'PIPL', little-endian
  bytes[at + 8] = bytes[at + 9] = bytes[at + 10] = static_cast<char>(0xFF);
  std::ofstream(folder / "Overrun.so", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(folder / "readme.txt") << "not a library\n";

  const Output out = Run({"list", folder.string()});
  EXPECT_EQ(0, out.exit);
  EXPECT_EQ((std::vector<std::string>{
                "plug-in Cm-QvMpgES.so Velmora Encoder MPEG-2 ES",
                "plug-in Cm-QvMpgPS.so Velmora Encoder MPEG-2 PS",
                "plug-in Cm-QvMpgVOB.so Velmora Encoder MPEG-2 VOB",
                "damaged Cut.so section headers run past the end of the file",
                "damaged Overrun.so property list length 16777215 runs past its section",
            }),
            out.lines);
}

}  // namespace
}  // namespace qv::host
