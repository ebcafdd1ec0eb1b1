// The error box for a failing status: its message by band, the three codes of their own, and no box when its texts
// do not load.

#include <gtest/gtest.h>

#include <string>

#include "plugins/ErrorBox.h"
#include "plugins/tests/PluginFixture.h"

namespace qv::plugins::test {
namespace {

// Passes status codes to ShowErrorBox and checks the box that was recorded. A code with a
// magnitude below 1000 shows nothing; above that the thousands choose the message, except for
// single codes with a message of their own, and codes outside the named bands fall to message 185.
// The texts are the real ones, save for one that a test marks as missing.
class ErrorBoxTest : public PluginTest {};

TEST_F(ErrorBoxTest, EachBandShowsItsMessage) {
  struct Case {
    int32_t status;
    uint32_t message;  // 0: no box
    const char* text;  // the whole text for some, else empty
  };
  // -12999 still belongs to the 12000s and gives 150. -11203 lies in the 11000s, whose message is
  // 145, yet gives 280, so a single code has to win over its band.
  const Case cases[] = {
      {-999, 0, ""},
      {999, 0, ""},
      {0, 0, ""},
      {-11001, 145, "Specified output file cannot be accessed."},
      {-12999, 150, "Source file read error."},
      {-13001, 155, "Output file write error."},
      {-14001, 160, "File processing error."},
      {-15001, 165, "Velmora Encoder internal error (-15001)"},
      {-16001, 170, "Velmora Encoder device driver internal error (-16001)"},
      {-21131, 175, "Memory allocation error. (-21131)"},
      {-22001, 180, "Memory processing error. (-22001)"},
      {-31531, 185, "Internal error (-31531)"},
      {-1000, 185, "Internal error (-1000)"},
      {2100, 185, "Internal error (2100)"},
      {-16400, 290, "Velmora Encoder is being used by another application."},
      {-16224, 285,
       "Velmora Encoder hardware not found.\rVerify board is installed and reinstall Velmora Encoder software."},
      {-11203, 280, "Velmora Encoder program file not found. (-11203)\rReinstall Velmora Encoder software."},
      {-11204, 280, "Velmora Encoder program file not found. (-11204)\rReinstall Velmora Encoder software."},
  };
  FakeLibrary fake;
  const LibraryCalls calls = fake.Calls();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Without this the boxes would pile up over the cases, and the count of 1 below would fail
    // from the second box on.
    m_boxes.Clear();
    EXPECT_EQ(0, ShowErrorBox(c.status, calls, m_boxes));
    if (c.message == 0) {
      EXPECT_TRUE(m_boxes.Boxes().empty());
      continue;
    }
    ASSERT_EQ(1u, m_boxes.Boxes().size());
    const host::MessageBoxRequest& box = m_boxes.Boxes()[0].request;
    // Status -11001, for example, gives 7000 + 145 = 7145.
    EXPECT_EQ(7000 + c.message, box.textNumber);
    EXPECT_EQ(c.text, box.text);
    EXPECT_EQ("Velmora Encoder Message", box.caption);
    EXPECT_EQ(host::MB_OK | host::MB_ICONERROR, box.type);
  }
}

TEST_F(ErrorBoxTest, ATextOrCaptionThatDoesNotLoadShowsNoBoxAndGivesItsStatus) {
  FakeLibrary fake;
  const LibraryCalls calls = fake.Calls();
  fake.missingMessage = 175;
  EXPECT_EQ(kQvUiNoMessage, ShowErrorBox(-21131, calls, m_boxes));
  // The fake holds one missing number at a time, so text 175 loads again and now only the caption
  // fails.
  fake.missingMessage = 100;
  EXPECT_EQ(kQvUiNoMessage, ShowErrorBox(-21131, calls, m_boxes));
  EXPECT_TRUE(m_boxes.Boxes().empty());
}

}  // namespace
}  // namespace qv::plugins::test
