// The firmware as the generator writes it into a Windows directory: the list's sections, the DSP programs in their
// file formats and intact by the board's checks, the configuration programs that configure the FPGA through the
// player, the MPG file; the same bytes every time; and the program that installs it when it is missing.

#include "platform/board/tools/FirmwareWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PortHost.h"
#include "platform/board/DspProgram.h"
#include "platform/board/FpgaConfiguration.h"
#include "platform/stapl/ProgramCrc.h"
#include "platform/stapl/ProgramNotes.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"
#include "platform/sys/WinPath.h"
#include "tests/support/Files.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace qv::board::tools {
namespace {

// Modes shaped like the real ones: two products, every stream, both variants and every coder.
const std::vector<std::string> kModes = {"AA-Alpha-R1-KR540", "AA-Alpha-R4-At-KR760", "AA-Alpha-R4-Av-KR760",
                                         "AA-Alpha-TS-MPEG-Audio", "BB-Beta7-R4-At-KR760", "BB-Beta7-R3-MPEG-Audio"};

class FirmwareWriterTest : public qv::test::RootedTest {
 protected:
  FirmwarePlan Plan(const std::vector<std::string>& modes = kModes) {
    std::string error;
    auto plan = FirmwarePlan::Make(modes, &error);
    EXPECT_TRUE(plan.has_value()) << error;
    return plan.value_or(FirmwarePlan());
  }
  void WritePlan(const FirmwarePlan& plan, const std::string& dir) {
    std::string error;
    ASSERT_TRUE(FirmwareWriter::Write(plan, dir, &error)) << error;
  }
  // A file named relative to `dir` as the list names it.
  static std::string PathOf(const std::string& dir, const std::string& relative) {
    return sys::ToNativePath(dir + "\\" + relative);
  }
  static std::string Key(const std::string& list, const std::string& section, const char* key) {
    char value[300] = {};
    (void)sys::GetPrivateProfileStringA(section.c_str(), key, "", value, sizeof value, list.c_str());
    return value;
  }
  // Every file under `dir` with its bytes.
  static std::vector<std::pair<std::string, std::vector<uint8_t>>> Contents(const std::string& dir) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file()) {
        files.emplace_back(entry.path().lexically_relative(dir).string(), qv::test::ReadFileBytes(entry.path()));
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(FirmwareWriterTest, TheListHasASectionPerModeAndPowerOnAndNamesFilesThatAreThere) {
  const FirmwarePlan plan = Plan();
  const std::string dir = sys::WindowsDir();
  ASSERT_NO_FATAL_FAILURE(WritePlan(plan, dir));
  const std::string list = dir + "/" + FirmwareWriter::kListFile;

  std::vector<std::string> sections(4096);
  std::vector<char> names(4096);
  const uint32_t size = sys::GetPrivateProfileSectionNamesA(names.data(), static_cast<uint32_t>(names.size()),
                                                            list.c_str());
  std::vector<std::string> read;
  for (const char* name = names.data(); *name != '\0' && name < names.data() + size; name += std::strlen(name) + 1) {
    read.emplace_back(name);
  }
  std::vector<std::string> expected = kModes;
  expected.push_back("power on");
  EXPECT_EQ(expected, read);

  for (const ModeFiles& section : plan.Sections()) {
    SCOPED_TRACE(section.mode);
    EXPECT_EQ(section.adsp, Key(list, section.mode, "ADSP"));
    EXPECT_EQ(section.vdsp, Key(list, section.mode, "VDSP"));
    EXPECT_EQ(section.fpga, Key(list, section.mode, "FPGA"));
    EXPECT_EQ(section.mpg, Key(list, section.mode, "MPG"));
    const bool powerOn = section.mode == "power on";
    for (const std::string* file : {&section.adsp, &section.vdsp, &section.fpga, &section.mpg}) {
      EXPECT_EQ(!powerOn, std::filesystem::is_regular_file(PathOf(dir, *file))) << *file;
    }
  }
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB9}), qv::test::ReadFileBytes(PathOf(dir, plan.Mpg())));
}

TEST_F(FirmwareWriterTest, TheDspProgramsAreInTheirFileFormatsAndIntact) {
  const FirmwarePlan plan = Plan();
  const std::string dir = sys::WindowsDir();
  ASSERT_NO_FATAL_FAILURE(WritePlan(plan, dir));
  std::set<std::string> identities;

  for (const FirmwarePart& part : plan.Vdsp()) {
    SCOPED_TRACE(part.file);
    const std::vector<uint8_t> file = qv::test::ReadFileBytes(PathOf(dir, part.file));
    // A whole number of 3-byte words that one memory write of the driver's largest DMA buffer carries.
    EXPECT_EQ(0u, file.size() % 3);
    EXPECT_LE(file.size() / 3 * 4, 0x66000u);
    const auto words = DspProgram::ReadVdspFile(file);
    ASSERT_TRUE(words.has_value());
    std::string identity;
    EXPECT_EQ(ProgramCheck::kGood, DspProgram::CheckVdsp(*words, &identity));
    EXPECT_EQ(0u, identity.rfind(part.name + "/1.0:", 0)) << identity;
    identities.insert(identity);
  }
  for (const FirmwarePart& part : plan.Adsp()) {
    SCOPED_TRACE(part.file);
    const auto records = DspProgram::ReadAdspFile(qv::test::ReadFileBytes(PathOf(dir, part.file)));
    ASSERT_TRUE(records.has_value()) << "records of count, address, memory type and words to the end";
    ASSERT_GE(records->size(), 2u);
    EXPECT_GT((*records)[1].words.size(), 256u) << "code longer than one download block";
    DspProgram::AdspDownload download;
    for (const DspRecord& record : *records) download.Take(record.memoryType, record.address, record.words);
    std::string identity;
    EXPECT_EQ(ProgramCheck::kGood, download.Check(&identity));
    EXPECT_EQ(0u, identity.rfind(part.name + "/1.0:", 0)) << identity;
    identities.insert(identity);
  }
  EXPECT_EQ(plan.Vdsp().size() + plan.Adsp().size(), identities.size()) << "every program is its own";
}

TEST_F(FirmwareWriterTest, TheConfigurationProgramsConfigureTheFpgaThroughThePlayer) {
  const FirmwarePlan plan = Plan();
  const std::string dir = sys::WindowsDir();
  ASSERT_NO_FATAL_FAILURE(WritePlan(plan, dir));
  std::set<std::string> identities;
  for (const FirmwarePart& part : plan.Fpga()) {
    SCOPED_TRACE(part.file);
    const std::string program = qv::test::ReadFileText(PathOf(dir, part.file));
    EXPECT_EQ(stapl::CrcOutcome::kMatched, stapl::CheckCrc(program).outcome);
    std::vector<std::string> notes;
    for (const stapl::NoteField& field : stapl::ReadNotes(program).fields) notes.push_back(field.key + "=" + field.text);
    EXPECT_NE(notes.end(), std::find(notes.begin(), notes.end(), "DESIGN=" + part.name));
    EXPECT_NE(notes.end(), std::find(notes.begin(), notes.end(), "VERSION=1.0"));
    JtagPort port;
    const stapl::RunResult run = RunOnPort(program, port);
    ASSERT_EQ(stapl::kPlayerOk, run.status) << "line " << run.address;
    EXPECT_EQ(0, run.exitCode);
    EXPECT_TRUE(port.Configured());
    EXPECT_EQ(0u, port.ConfigurationIdentity().rfind(part.name + ":", 0)) << port.ConfigurationIdentity();
    identities.insert(port.ConfigurationIdentity());
  }
  EXPECT_EQ(plan.Fpga().size(), identities.size());
}

TEST_F(FirmwareWriterTest, ThePlanAlwaysWritesTheSameBytesAndARewriteLeavesNoOldSection) {
  const std::string first = m_root.dir() + "/first", second = m_root.dir() + "/second";
  ASSERT_NO_FATAL_FAILURE(WritePlan(Plan(), first));
  ASSERT_NO_FATAL_FAILURE(WritePlan(Plan(), second));
  EXPECT_EQ(Contents(first), Contents(second));

  ASSERT_NO_FATAL_FAILURE(WritePlan(Plan({"AA-Alpha-R1-KR540"}), first));
  const std::string list = first + "/" + FirmwareWriter::kListFile;
  EXPECT_EQ("QvFirmware\\fpga-r1.stp", Key(list, "AA-Alpha-R1-KR540", "FPGA"));
  EXPECT_EQ("", Key(list, "AA-Alpha-R4-At-KR760", "FPGA"));
}

TEST_F(FirmwareWriterTest, AFolderThatCannotBeWrittenIsReported) {
  const std::string blocked = m_root.dir() + "/blocked";
  ASSERT_TRUE(qv::test::WriteFileBytes(blocked, {1}));
  std::string error;
  EXPECT_FALSE(FirmwareWriter::Write(Plan(), blocked + "/windows", &error));
  EXPECT_NE(std::string::npos, error.find(blocked)) << error;
}

TEST_F(FirmwareWriterTest, TheProgramInstallsIntoTheWindowsDirectoryWhenTheListIsMissing) {
  const std::string modes = m_root.dir() + "/modes.txt";
  ASSERT_TRUE(qv::test::WriteFileBytes(modes, {'A', 'A', '-', 'R', '1', '-', 'K', '5', '\r', '\n', '\n',
                                               'B', 'B', '-', 'R', '2', '-', 'K', '6', '\n'}));
  const std::string install = std::string(QVFIRMWARE_PATH) + " --modes " + modes + " --install CC-TS-K7";
  int status = -1;
  const std::string said = qv::test::ShellOutput(install, &status);
  EXPECT_EQ(0, status) << said;
  const std::string list = sys::WindowsDir() + "/" + FirmwareWriter::kListFile;
  EXPECT_EQ("QvFirmware\\fpga-r1.stp", Key(list, "AA-R1-K5", "FPGA"));
  EXPECT_EQ("QvFirmware\\adsp-k6.dsp", Key(list, "BB-R2-K6", "ADSP"));
  EXPECT_EQ("QvFirmware\\fpga-ts.stp", Key(list, "CC-TS-K7", "FPGA"));

  // Installed: a second run leaves it as it is.
  const auto before = Contents(sys::WindowsDir());
  EXPECT_EQ(0, qv::test::RunShell(std::string(QVFIRMWARE_PATH) + " --install DD-R9-K8 >/dev/null"));
  EXPECT_EQ(before, Contents(sys::WindowsDir()));

  EXPECT_EQ(1, qv::test::RunShell(std::string(QVFIRMWARE_PATH) + " --to " + m_root.dir() + "/x NoStream 2>/dev/null"));
  EXPECT_EQ(2, qv::test::RunShell(std::string(QVFIRMWARE_PATH) + " --install --to x A-R1-K 2>/dev/null"));
}

}  // namespace
}  // namespace qv::board::tools
