// Project files: files of every version from an outside writer (oracles/project_file.py, Python's struct) read
// into the records it expects; our version 400 files read back, checked by the outside reader and by the settings
// library's header check; and the files that must be refused.

#include "controller/ProjectFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "QvMpgUI.h"
#include "controller/FactoryDefaults.h"
#include "tests/support/Files.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

using qv::test::ReadFileBytes;
using qv::test::WriteFileBytes;

// The preprocessor puts the script folder into this one literal, so the command is fixed at build
// time. Callers wrap it in std::string before adding arguments, because a character array and a
// literal cannot be joined with +.
constexpr char kOracle[] = "/usr/bin/python3 " QV_CONTROLLER_ORACLES "/project_file.py";

// Each test first gets a file, from the outside writer or from WriteProjectImage, then calls Read,
// then looks at m_ctrl and m_ui through Records or Untouched. The two records are shared state
// that every Read overwrites, so results must be checked before the next one.
class ProjectFileTest : public qv::test::RootedTest {
 protected:
  // The joined path is pasted unquoted into the command lines of Make and ReadWithPython, so names
  // used there must be free of spaces.
  std::string PathOf(const std::string& name) const { return m_root.dir() + "/" + name; }

  /// Has the outside writer make a project; returns the records it expects a reader to make of it.
  std::vector<uint8_t> Make(const std::string& version, const std::string& file, const std::string& options) {
    // Starting at -1 makes a run whose status was never stored count as a failure.
    int status = -1;
    // Every call sends the expected records to the same expected.bin, so they are loaded into
    // memory before returning and a later Make cannot change them.
    const std::string out = qv::test::ShellOutput(std::string(kOracle) + " make " + version + " " + file + " " +
                                                      PathOf("expected.bin") + " " + options,
                                                  &status);
    // An ASSERT cannot be used in a function that returns a value, so a failed run is only
    // recorded here and the caller carries on with whatever was read.
    EXPECT_EQ(0, status) << out;
    return ReadFileBytes(PathOf("expected.bin"));
  }

  /// The outside reader's fields of a version 400 file, or its complaint under "fault".
  std::map<std::string, std::string> ReadWithPython(const std::string& file) {
    int status = -1;
    const std::string out = qv::test::ShellOutput(std::string(kOracle) + " read " + file, &status);
    std::map<std::string, std::string> fields;
    if (status != 0) {
      // A failed run yields this single entry, so a test that expects "" under the key sees the
      // script's own message in its failure.
      fields["fault"] = out;
      return fields;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // The split is at the first '=', so a value may itself contain one. For "audio=4096" eq is
      // 5, the key is the first five characters and the value starts at 6. Lines without '=' are
      // dropped.
      const size_t eq = line.find('=');
      if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
  }

  // The expected standard is given as three letters, unlike the four characters stored in the
  // file.
  ProjectLoad Read(const std::string& file, uint16_t typeCode, const std::string& vsignal = "NTS") {
    // The fill makes a refused read visible: Untouched later requires every byte of both records
    // to still be 0x5A. It also keeps the result of an earlier Read from passing as this one's.
    std::memset(&m_ctrl, 0x5A, sizeof m_ctrl);
    std::memset(&m_ui, 0x5A, sizeof m_ui);
    return ReadProject(file, ProjectExpectations{typeCode, vsignal}, &m_ctrl, &m_ui);
  }

  /// Both records as one byte string, in the order the outside writer gives them.
  std::vector<uint8_t> Records() const {
    // Whole objects are copied, so a comparison of the result covers every byte of both
    // structures, including any padding, and not just the named fields.
    std::vector<uint8_t> bytes(sizeof m_ctrl + sizeof m_ui);
    std::memcpy(bytes.data(), &m_ctrl, sizeof m_ctrl);
    std::memcpy(bytes.data() + sizeof m_ctrl, &m_ui, sizeof m_ui);
    return bytes;
  }

  /// The records untouched since Read filled them with 0x5A.
  bool Untouched() const {
    const std::vector<uint8_t> bytes = Records();
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x5A; });
  }

  SqvCtrlParam m_ctrl{};
  SqvUiParam m_ui{};
};

/// The first differing offset of two record strings, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  // Comparing sizes first keeps the index below valid for both strings. Equal input gives "",
  // which is what the tests compare against.
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      // The first sizeof(SqvCtrlParam) bytes belong to that record and the rest to SqvUiParam, so
      // the offset is counted from the start of its own record: index sizeof(SqvCtrlParam) + 4 is
      // reported as SqvUiParam offset 4.
      const bool ctrl = i < sizeof(SqvCtrlParam);
      return std::string(ctrl ? "SqvCtrlParam" : "SqvUiParam") + " offset " +
             std::to_string(ctrl ? i : i - sizeof(SqvCtrlParam)) + ": " + std::to_string(got[i]) + " instead of " +
             std::to_string(want[i]);
    }
  }
  return "";
}

TEST_F(ProjectFileTest, EveryVersionFromTheOutsideWriterReadsIntoTheExpectedRecords) {
  struct Case {
    const char* version;
    uint16_t typeCode;
    const char* standard;
  };
  // Both series, boards with and without digital audio (the converted MPEG audio emphasis depends on it), both
  // standards (only version 400 carries one that is checked).
  const Case cases[] = {
      {"100", 2, "NTSC"}, {"100", 8, "NTSC"}, {"200", 0, "NTSC"}, {"200", 9, "NTSC"}, {"300", 3, "NTSC"},
      {"300", 6, "NTSC"}, {"310", 1, "NTSC"}, {"310", 4, "PAL"},  {"350", 5, "NTSC"}, {"350", 7, "PAL"},
      {"355", 2, "NTSC"}, {"355", 8, "PAL"},  {"400", 2, "NTSC"}, {"400", 9, "PAL"},
  };
  // Each case gets its own seed, 1 to 14 in table order. Adding a row in the middle therefore
  // changes the seeds of the rows after it.
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " on type " + std::to_string(c.typeCode) + " " + c.standard);
    const std::string file = PathOf(std::string("v") + c.version + ".vel");
    const std::vector<uint8_t> expected =
        Make(c.version, file,
             "--product " + std::to_string(c.typeCode) + " --standard " + c.standard + " --seed " +
                 std::to_string(seed++));
    // A wrong length stops the test here, before a comparison that could only report the sizes.
    ASSERT_EQ(sizeof(SqvCtrlParam) + sizeof(SqvUiParam), expected.size());
    // The cut to three characters turns "NTSC" into "NTS" and leaves "PAL" whole.
    ASSERT_EQ(ProjectLoad::kLoaded, Read(file, c.typeCode, std::string(c.standard).substr(0, 3)));
    EXPECT_EQ("", FirstDifference(Records(), expected));
  }
}

// The same stored number means different things by version: 5 becomes 15 from a 350 file but stays
// 5 from 310 and 355, while 4 becomes 5 only from 355.
TEST_F(ProjectFileTest, OldOutputFormatsAreRenumbered) {
  struct Case {
    const char* version;
    uint16_t stored, loaded;
  };
  const Case cases[] = {
      {"350", 5, 15}, {"350", 6, 16}, {"350", 4, 4}, {"355", 4, 5}, {"355", 5, 5},
      {"310", 5, 5},  {"400", 4, 4},  {"100", 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " format " + std::to_string(c.stored));
    const std::string file = PathOf("format.vel");
    const std::vector<uint8_t> expected = Make(c.version, file, "--product 3 --format " + std::to_string(c.stored));
    ASSERT_EQ(ProjectLoad::kLoaded, Read(file, 3));
    // The field is also checked against the number in the table, so the test does not rest on the
    // outside writer's renumbering alone.
    EXPECT_EQ(c.loaded, m_ctrl.uwOutputFormat);
    EXPECT_EQ("", FirstDifference(Records(), expected));
  }
}

TEST_F(ProjectFileTest, AVersion200LabelOnAVersion300FileReadsAsVersion300) {
  const std::string file = PathOf("relabelled.vel");
  const std::vector<uint8_t> expected = Make("300", file, "--product 2 --seed 7");
  std::vector<uint8_t> bytes = ReadFileBytes(file);
  // The length shows that the file really has the version 300 layout before its label is changed.
  ASSERT_EQ(2744u, bytes.size());
  // Only the three digits at offsets 24 to 26 change; the records, the checksum and the length
  // stay those of version 300, so the expected records still apply.
  std::memcpy(bytes.data() + 24, "200", 3);  // not covered by the checksum
  ASSERT_TRUE(WriteFileBytes(file, bytes));
  ASSERT_EQ(ProjectLoad::kLoaded, Read(file, 2));
  EXPECT_EQ("", FirstDifference(Records(), expected));
}

TEST_F(ProjectFileTest, OurVersion400IsReadBackAndPassesTheOutsideReaderAndTheLibrary) {
  SqvCtrlParam ctrl;
  // The reset comes before the fields are set, since the structure starts uninitialised and is
  // later compared byte for byte.
  ResetCtrlParam(&ctrl);
  std::strcpy(ctrl.szInputFile, "c:\\in\\clip.avi");
  std::strcpy(ctrl.szVideoFile, "d:\\out\\news.m2t");
  std::strcpy(ctrl.szAudioFile, "d:\\out\\news.ac3");
  ctrl.uwOutputFormat = 5;
  ctrl.tcStart = SqvTimeCode{1, 2, 3, 4};
  ctrl.tcStop = SqvTimeCode{2, 0, 59, 29};
  ctrl.uwStopMode = 2;
  ctrl.udwBitRate = 80;
  ctrl.uwAudioFormat = 6;
  SqvUiParam ui;
  ResetUiParam(&ui, DefaultsBoard{8, 3, 5, false});
  ui.avParam.udwVideoBitRate = 8000000;
  ProjectHeader header;
  header.product = 8;
  // The value needs more than 32 bits: it is 78187493530, and keeping only the low 32 bits would
  // give 878082202, so a truncated size shows up in the outside reader's "video" field.
  header.videoBytes = 0x123456789AULL;
  header.audioBytes = 4096;
  // This flag must agree with the "PAL" passed to Read below; the outside reader shows it as "PAL
  // " with a trailing space, filling four characters.
  header.ntsc = false;
  const std::string file = PathOf("ours.vel");
  ASSERT_TRUE(WriteProjectImage(file, BuildProjectImage(header, ctrl, ui)));
  ASSERT_EQ(kProjectFileSize, ReadFileBytes(file).size());

  ASSERT_EQ(ProjectLoad::kLoaded, Read(file, 8, "PAL"));
  // The comparison is of raw memory, so a field lost on the way through the file fails here even
  // if no line below names it.
  EXPECT_EQ(0, std::memcmp(&ctrl, &m_ctrl, sizeof ctrl));
  EXPECT_EQ(0, std::memcmp(&ui, &m_ui, sizeof ui));

  // The map is not const because operator[] inserts a missing key with an empty value. That makes
  // the "fault" check pass after a good run, and makes a missing field fail against its non-empty
  // expectation.
  std::map<std::string, std::string> fields = ReadWithPython(file);
  EXPECT_EQ("", fields["fault"]);
  EXPECT_EQ("8", fields["product"]);
  EXPECT_EQ(std::to_string(0x123456789AULL), fields["video"]);
  EXPECT_EQ("4096", fields["audio"]);
  EXPECT_EQ("PAL ", fields["standard"]);
  EXPECT_EQ(std::string(22, '0'), fields["reserved"]);
  // This field and uwPreference are not set in this test; their expected values are the ones
  // ResetCtrlParam leaves.
  EXPECT_EQ("0", fields["uwFrameType"]);
  EXPECT_EQ("c:\\in\\clip.avi", fields["szInputFile"]);
  EXPECT_EQ("5", fields["uwOutputFormat"]);
  EXPECT_EQ("d:\\out\\news.m2t", fields["szVideoFile"]);
  EXPECT_EQ("d:\\out\\news.ac3", fields["szAudioFile"]);
  EXPECT_EQ("01:02:03:04", fields["tcStart"]);
  EXPECT_EQ("02:00:59:29", fields["tcStop"]);
  EXPECT_EQ("2", fields["uwStopMode"]);
  EXPECT_EQ("1", fields["uwPreference"]);
  EXPECT_EQ("80", fields["udwBitRate"]);
  EXPECT_EQ("6", fields["uwAudioFormat"]);
  std::ostringstream hex;
  for (size_t i = 0; i < sizeof ui; ++i) {
    static const char kDigits[] = "0123456789abcdef";
    // Reading the structure as unsigned bytes keeps the shift and the table index from going
    // negative. The high half comes first, so 0xA7 is written as "a7".
    const uint8_t b = reinterpret_cast<const uint8_t*>(&ui)[i];
    hex << kDigits[b >> 4] << kDigits[b & 15];
  }
  EXPECT_EQ(hex.str(), fields["ui"]);

  uint8_t image[kQvUiProjectImageSize];
  // The settings library reads the same file by its own code, a second opinion besides the Python
  // reader.
  EXPECT_EQ(kQvUiOk, qvUiReadVelFile(file.c_str(), image));
}

TEST_F(ProjectFileTest, BrokenFilesAreRefusedAndTheRecordsStayAsTheyWere) {
  const std::string good = PathOf("good.vel");
  (void)Make("400", good, "--product 2 --seed 3");
  // This good copy stays unchanged; every case damages a fresh copy of it, so the damages do not
  // add up.
  const std::vector<uint8_t> bytes = ReadFileBytes(good);
  ASSERT_EQ(kProjectFileSize, bytes.size());

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    ProjectLoad result;
    bool libraryAccepts;  // what the settings library's header check says of the same file
  };
  // The offset is captured by value because the returned lambda outlives the call. Flipping a bit
  // changes the byte whatever the seed put there, which storing a fixed value would not guarantee.
  const auto flip = [](size_t at) { return [at](std::vector<uint8_t>& b) { b[at] ^= 0x01; }; };
  // The cut to 3044 bytes keeps the whole checksum word at 3040 and is still refused, so length
  // counts by itself. "another board" changes the product word, which the checksum covers, yet
  // must give kOtherBoard: that answer has to win over kBroken. The libraryAccepts value of the
  // last two rows is not compared.
  const Case cases[] = {
      {"untouched", [](std::vector<uint8_t>&) {}, ProjectLoad::kLoaded, true},
      {"a byte of the estimates", flip(40), ProjectLoad::kBroken, false},
      {"a byte of the main settings", flip(500), ProjectLoad::kBroken, false},
      {"the last covered byte", flip(3039), ProjectLoad::kBroken, false},
      {"the checksum", flip(3041), ProjectLoad::kBroken, false},
      {"reserved byte 34", flip(34), ProjectLoad::kLoaded, true},
      {"reserved byte 39", flip(39), ProjectLoad::kLoaded, true},
      {"reserved bytes 3044-3047", [](std::vector<uint8_t>& b) { std::memset(b.data() + 3044, 0xEE, 4); },
       ProjectLoad::kLoaded, true},
      {"any fourth version byte", [](std::vector<uint8_t>& b) { b[27] = '7'; }, ProjectLoad::kLoaded, true},
      {"version \"40 \"", [](std::vector<uint8_t>& b) { b[26] = ' '; }, ProjectLoad::kBroken, false},
      {"version 401", [](std::vector<uint8_t>& b) { b[26] = '1'; }, ProjectLoad::kBroken, false},
      {"the magic", flip(3), ProjectLoad::kBroken, false},
      {"the size field", flip(28), ProjectLoad::kBroken, false},
      {"cut to 3044 bytes", [](std::vector<uint8_t>& b) { b.resize(3044); }, ProjectLoad::kBroken, false},
      {"cut to 100 bytes", [](std::vector<uint8_t>& b) { b.resize(100); }, ProjectLoad::kBroken, false},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, ProjectLoad::kBroken, false},
      {"another board", [](std::vector<uint8_t>& b) { b[32] = 7; }, ProjectLoad::kOtherBoard, false},
      {"the other standard", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 56, "PAL ", 4); },
       ProjectLoad::kOtherStandard, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = bytes;
    c.damage(damaged);
    const std::string file = PathOf("damaged.vel");
    ASSERT_TRUE(WriteFileBytes(file, damaged));
    // Type 2 matches the product the good file was made for, so only the rows that alter board or
    // standard can mismatch.
    EXPECT_EQ(c.result, Read(file, 2));
    if (c.result != ProjectLoad::kLoaded) {
      EXPECT_TRUE(Untouched());
    }
    // Board and standard are the controller's checks; the library looks at the head and the checksum only.
    if (c.result != ProjectLoad::kOtherBoard && c.result != ProjectLoad::kOtherStandard) {
      uint8_t image[kQvUiProjectImageSize];
      EXPECT_EQ(c.libraryAccepts, qvUiReadVelFile(file.c_str(), image) == kQvUiOk);
    }
  }
  EXPECT_EQ(ProjectLoad::kCannotOpen, Read(PathOf("missing.vel"), 2));
  EXPECT_TRUE(Untouched());
  // A FIFO without a writer or a device would hold the caller in open() for ever: only a regular file is read.
  const std::string fifo = PathOf("fifo.vel");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  // The two devices fail in opposite ways if read: /dev/zero never ends and /dev/null is empty at
  // once. Expecting kCannotOpen, not the kBroken of an empty regular file, shows they are turned
  // away before their content matters. The names are spelled as std::string so that the list has
  // one element type.
  for (const std::string& name : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ProjectLoad::kCannotOpen, Read(name, 2));
    EXPECT_TRUE(Untouched());
  }
}

TEST_F(ProjectFileTest, BrokenOldFilesAreRefused) {
  for (const char* version : {"100", "200", "300", "310", "350", "355"}) {
    SCOPED_TRACE(version);
    const std::string good = PathOf("old.vel");
    (void)Make(version, good, "--product 6 --seed 11");
    const std::vector<uint8_t> bytes = ReadFileBytes(good);
    const OldProjectVersion* layout = FindOldProjectVersion(version);
    // The lambdas below go through this pointer, so a version the table lacks must end the test
    // here.
    ASSERT_NE(nullptr, layout);
    ASSERT_EQ(layout->fileSize, bytes.size());
    struct Case {
      const char* name;
      std::function<void(std::vector<uint8_t>&)> damage;
      ProjectLoad result;
    };
    // Offsets come from the layout, so one table serves all six versions. The covered range runs
    // from checksumFrom up to, but not including, checksumAt, and the first two damages hit its
    // two ends.
    const Case cases[] = {
        {"untouched", [](std::vector<uint8_t>&) {}, ProjectLoad::kLoaded},
        {"a covered byte", [&](std::vector<uint8_t>& b) { b[layout->checksumFrom] ^= 1; }, ProjectLoad::kBroken},
        {"the last covered byte", [&](std::vector<uint8_t>& b) { b[layout->checksumAt - 1] ^= 1; },
         ProjectLoad::kBroken},
        {"the checksum", [&](std::vector<uint8_t>& b) { b[layout->checksumAt] ^= 1; }, ProjectLoad::kBroken},
        {"the size field", [](std::vector<uint8_t>& b) { b[28] ^= 1; }, ProjectLoad::kBroken},
        // Zeros in place of the cut checksum would sum to it: the length is checked too.
        {"cut after the checksum", [&](std::vector<uint8_t>& b) { b.resize(layout->checksumAt + 2); },
         ProjectLoad::kBroken},
        {"cut to its header", [&](std::vector<uint8_t>& b) { b.resize(40); }, ProjectLoad::kBroken},
        {"another board", [](std::vector<uint8_t>& b) { b[32] = 1; }, ProjectLoad::kOtherBoard},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<uint8_t> damaged = bytes;
      c.damage(damaged);
      const std::string file = PathOf("damaged.vel");
      ASSERT_TRUE(WriteFileBytes(file, damaged));
      // Type 6 is the product the files were made with; the last row stores 1 instead.
      EXPECT_EQ(c.result, Read(file, 6));
      if (c.result != ProjectLoad::kLoaded) {
        EXPECT_TRUE(Untouched());
      }
    }
  }
}

TEST_F(ProjectFileTest, ChecksumOfTheEdges) {
  // The image is changed step by step and never cleared, so each expected sum includes the bytes
  // set before it.
  ProjectImage image{};
  EXPECT_EQ(0u, Checksum(image));
  image[40] = 0xFF;  // a signed byte: -1
  EXPECT_EQ(0xFFFFFFFFu, Checksum(image));
  image[32] = 1;  // the product word counts, bytes 34-39 do not
  image[36] = 0x7F;
  // The -1 from byte 40 and the 1 from byte 32 cancel out. Had byte 36 counted, the sum would be
  // 127.
  EXPECT_EQ(0u, Checksum(image));
  image[3040] = 5;  // nor the checksum word itself
  EXPECT_EQ(0u, Checksum(image));
  image[3039] = 0x80;
  // 0x80 as a signed byte is -128, and the earlier bytes still sum to 0, so the result wraps to
  // 0xFFFFFF80.
  EXPECT_EQ(static_cast<uint32_t>(-128), Checksum(image));
}

// The expected sizes show how the three numbers are used: a non-zero first one gives the video
// size in units of 1024, so 3 becomes 3072 bytes. When it is zero the second one counts in units
// of 102400, so 5 becomes 512000. The third gives the audio size, 7 * 1024 = 7168, in both cases.
// Manual stop, file input and types 0 and 5 set both sizes to zero.
TEST_F(ProjectFileTest, EstimatesOnlyForLiveJobsThatStopByThemselves) {
  const SizeEstimates both{3, 5, 7};
  const SizeEstimates videoOnly{0, 5, 7};
  struct Case {
    const char* name;
    SizeEstimates estimates;
    uint16_t typeCode;
    bool fileInput;
    uint16_t stopMode;
    uint64_t video, audio;
  };
  const Case cases[] = {
      {"multiplexed output", both, 2, false, 0, 3 * 1024, 7 * 1024},
      {"elementary streams", videoOnly, 2, false, 2, 5 * 102400, 7 * 1024},
      {"manual stop", both, 2, false, 1, 0, 0},
      {"file input", both, 2, true, 0, 0, 0},
      {"540 NN", both, 0, false, 0, 0, 0},
      {"760 NN", both, 5, false, 0, 0, 0},
      {"760 DD", both, 9, false, 0, 3 * 1024, 7 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectHeader header = EstimatedSizes(c.estimates, c.typeCode, c.fileInput, c.stopMode);
    EXPECT_EQ(c.video, header.videoBytes);
    EXPECT_EQ(c.audio, header.audioBytes);
  }
}

TEST_F(ProjectFileTest, AWriteThatCannotCreateItsFileWritesNothing) {
  SqvCtrlParam ctrl;
  ResetCtrlParam(&ctrl);
  SqvUiParam ui;
  ResetUiParam(&ui, DefaultsBoard{2, 0, 0, true});
  const ProjectImage image = BuildProjectImage(ProjectHeader{}, ctrl, ui);
  EXPECT_FALSE(WriteProjectImage(PathOf("no/such/folder/x.vel"), image));
  EXPECT_FALSE(WriteProjectImage("", image));
  // A folder in the file's place stays a folder.
  std::filesystem::create_directories(PathOf("taken.vel/inside"));
  EXPECT_FALSE(WriteProjectImage(PathOf("taken.vel"), image));
  // The inner folder is checked, not just the outer one, so a folder that was removed and made
  // anew would be noticed.
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("taken.vel/inside")));
  // Over an existing file: the whole of the new one.
  ASSERT_TRUE(WriteFileBytes(PathOf("old.vel"), std::vector<uint8_t>(5000, 0xAB)));
  ASSERT_TRUE(WriteProjectImage(PathOf("old.vel"), image));
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), ReadFileBytes(PathOf("old.vel")));
}

}  // namespace
}  // namespace qv::controller
