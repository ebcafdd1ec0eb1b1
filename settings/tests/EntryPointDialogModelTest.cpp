// Setting Entry Points driven through its model, with scripted boxes and file dialogs, list files in the test's
// own folder, and a fake deck.
#include "settings/dialogs/EntryPointDialogModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/dialogs/DialogMessages.h"
#include "settings/tests/FakeDeck.h"
#include "settings/timecode/CTimeCode.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace qv::settings {
namespace {

using Model = EntryPointDialogModel;
using test::FakeDeck;
using ui::MessageAnswer;

// Narrows each int without a range check, so callers pass values from 0 to 255. Nothing here tests
// whether the code is valid for a frame rate.
SqvTimeCode Tc(int h, int m, int s, int f) {
  return SqvTimeCode{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                     static_cast<uint8_t>(f)};
}

// Turns codes into the text form that Items() gives, so both sides of a comparison read alike and
// a failure prints legibly.
std::vector<std::string> Texts(const std::vector<SqvTimeCode>& codes) {
  std::vector<std::string> texts;
  for (const SqvTimeCode& tc : codes) texts.push_back(CTimeCode::Format(tc));
  return texts;
}

// Each test first changes `dialog` and writes its files, then calls Open(), queues the answers it
// needs and only then sends a command. A command runs to its end inside OnCommand, so an answer
// queued afterwards comes too late for it.
class EntryPointDialogModelTest : public qv::test::RootedTest {
 protected:
  EntryPointDialogModelTest() {
    dialog.tcMode = kQvUiTcNonDrop;
    // Out of order on purpose, so that the sorted list the model shows cannot be a plain copy of
    // the input.
    dialog.entries = {Tc(0, 0, 10, 0), Tc(0, 0, 5, 0)};
  }

  /// Makes and opens the model (after the test set the dialog up).
  Model& Open() {
    // The callback stands in for the nested time code prompt: it records its arguments and returns
    // `prompted`, where an empty value means the user cancelled. It captures `this`, so the model
    // must not outlive the fixture. Calling Open() again replaces the earlier model, which the
    // table test on double clicks relies on.
    model = std::make_unique<Model>(dialog, ui.Services(), [this](uint16_t purpose, uint16_t mode, uint32_t vtr) {
      prompts.push_back({purpose, mode, vtr});
      return prompted;
    });
    model->OnInitDialog();
    return *model;
  }
  // Binary mode keeps "\r\n" and control bytes exactly as given. The temporary stream closes at
  // the end of its statement, so the content is on disk before the path is returned. An existing
  // file of that name is replaced.
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = m_root.dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::vector<std::string> Items() const { return model->Control(Model::kIdList).items; }
  std::vector<uint32_t> Numbers() const { return ui.messages.Numbers(); }
  // Queues only the path. Where the import will ask something, the test must queue those answers
  // before calling this.
  void Import(const std::string& path) {
    ui.files.Answer(path);
    model->OnCommand(Model::kIdImport);
  }

  // Declared ahead of `model`, like `ui`, so that both are still alive while the model is
  // destroyed.
  EntryPointDialog dialog;
  ui::ScriptedUi ui;
  std::unique_ptr<Model> model;
  std::optional<SqvTimeCode> prompted;
  // One row per prompt: purpose, time code mode and deck control, widened to a common type so that
  // a whole row compares at once.
  std::vector<std::array<uint32_t, 3>> prompts;
};

TEST_F(EntryPointDialogModelTest, OpensWithTheCallersListSortedAndCounted) {
  Open();
  EXPECT_EQ((std::vector<std::string>{"00:00:05:00", "00:00:10:00"}), Items());
  // The count is shown with three digits, zero-padded, so 2 entries read "002".
  EXPECT_EQ("002", model->Control(Model::kIdCount).text);
  EXPECT_EQ("Setting Entry Points", model->Caption());
}

TEST_F(EntryPointDialogModelTest, AddTakesTheValueAndReportsDuplicatesAndTheLimit) {
  Open();
  // Seven seconds sorts between the 5 and 10 second entries, which is why the new entry is
  // expected at index 1 and selected there.
  ASSERT_TRUE(model->Value().SetTimeCode("00:00:07:00"));
  model->OnCommand(Model::kIdAdd);
  EXPECT_EQ((std::vector<std::string>{"00:00:05:00", "00:00:07:00", "00:00:10:00"}), Items());
  EXPECT_EQ((std::vector<int>{1}), model->Control(Model::kIdList).selection);
  EXPECT_EQ("003", model->Control(Model::kIdCount).text);
  EXPECT_TRUE(Numbers().empty());

  // The value control still holds 00:00:07:00, so the same command now meets a duplicate and the
  // list must not grow.
  model->OnCommand(Model::kIdAdd);
  EXPECT_EQ((std::vector<uint32_t>{60037}), Numbers());
  EXPECT_EQ("Duplicate Time-Code.", ui.messages.Boxes().back().request.text);

  // Fills the list from 3 to 256 entries with 253 distinct codes, 01:00:00:00 (i = 0) to
  // 01:04:12:00 (i = 252). They start at one hour so that none collides with the three already
  // there.
  for (int i = 0; Items().size() < 256; ++i) {
    ASSERT_TRUE(model->Value().SetTimeCode(CTimeCode::Format(Tc(1, i / 60, i % 60, 0))));
    model->OnCommand(Model::kIdAdd);
  }
  EXPECT_EQ("256", model->Control(Model::kIdCount).text);
  // This code is not in the list yet, so the refusal can only come from the limit and not from the
  // duplicate check.
  ASSERT_TRUE(model->Value().SetTimeCode("02:00:00:00"));
  model->OnCommand(Model::kIdAdd);
  EXPECT_EQ(60034u, Numbers().back());
  EXPECT_EQ("Exceed the maximum number of entry points. (256)", ui.messages.Boxes().back().request.text);
  EXPECT_EQ(256u, Items().size());
}

TEST_F(EntryPointDialogModelTest, SetAsksForAGenerationStartCodeAndShowsIt) {
  dialog.tcMode = kQvUiTcPal;
  dialog.vtrControl = 1;
  Open();
  // `prompted` is still empty here, so the value control has to keep its zero code.
  model->OnCommand(Model::kIdSet);  // cancelled
  EXPECT_EQ("00:00:00:00", model->Value().Text());
  prompted = Tc(1, 2, 3, 4);
  model->OnCommand(Model::kIdSet);
  EXPECT_EQ("01:02:03:04", model->Value().Text());
  ASSERT_EQ(2u, prompts.size());
  // The mode and the deck control are passed on from the dialog's own data; the purpose, 3, is the
  // model's choice.
  EXPECT_EQ((std::array<uint32_t, 3>{3, kQvUiTcPal, 1}), prompts[0]);
}

TEST_F(EntryPointDialogModelTest, RemoveAndClearAll) {
  Open();
  // Index 1 is the 10 second entry in the sorted list, although it comes first in
  // `dialog.entries`.
  model->UserSetSelection(Model::kIdList, {1});
  model->OnCommand(Model::kIdRemove);
  EXPECT_EQ((std::vector<std::string>{"00:00:05:00"}), Items());
  ui.messages.Answer(MessageAnswer::kCancel);
  model->OnCommand(Model::kIdClearAll);
  EXPECT_EQ(1u, Items().size());
  ui.messages.Answer(MessageAnswer::kOk);
  model->OnCommand(Model::kIdClearAll);
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ("000", model->Control(Model::kIdCount).text);
  model->OnCommand(Model::kIdClearAll);  // empty: no question
  // Three Clear All commands but two questions: the cancelled one and the confirmed one.
  EXPECT_EQ((std::vector<uint32_t>{60001, 60001}), Numbers());
  EXPECT_TRUE(ui.AllAnswered());
}

TEST_F(EntryPointDialogModelTest, ImportReplacesTheListAfterAskingAndSelectsShortGaps) {
  Open();
  // Mixes both line endings, unsorted codes and an empty last line. The import has to accept these
  // and still end up with a sorted list of three.
  const std::string good = File("good.txt", "00:00:20:00\r\n00:00:01:00\n00:00:01:15\n\n");
  // The list has two entries, so the overwrite question comes first, and No must end the command
  // before a file is asked for.
  ui.messages.Answer(MessageAnswer::kNo);
  model->OnCommand(Model::kIdImport);  // not overwritten: no file dialog
  EXPECT_TRUE(ui.files.Requests().empty());

  ui.messages.Answer(MessageAnswer::kYes);
  Import(good);
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00", "00:00:01:15", "00:00:20:00"}), Items());
  // 00:00:01:15 is only 15 frames after 00:00:01:00. The later entry of a short pair is the one
  // selected, here index 1.
  EXPECT_EQ((std::vector<int>{1}), model->Control(Model::kIdList).selection);
  // One overwrite question for each of the two attempts, then the message on short gaps once the
  // new list is in.
  EXPECT_EQ((std::vector<uint32_t>{60005, 60005, 60036}), Numbers());
  ASSERT_EQ(1u, ui.files.Requests().size());
  ASSERT_EQ(1u, ui.files.Requests()[0].request.filters.size());
  EXPECT_EQ("All files(*.*)", ui.files.Requests()[0].request.filters[0].description);
  EXPECT_TRUE(ui.AllAnswered());
}

TEST_F(EntryPointDialogModelTest, ImportOf257LinesStopsAtTheLimit) {
  // An empty list brings no overwrite question and leaves the full room of 256 to the file.
  dialog.entries.clear();
  Open();
  std::string lines;
  // Line i holds i seconds: i = 255 gives 00:04:15:00, the last code that fits, and i = 256 gives
  // 00:04:16:00, which is refused.
  for (int i = 0; i < 257; ++i) lines += CTimeCode::Format(Tc(0, i / 60, i % 60, 0)) + "\n";
  Import(File("many.txt", lines));
  EXPECT_EQ(256u, Items().size());
  EXPECT_EQ("00:04:15:00", Items().back());
  EXPECT_EQ((std::vector<uint32_t>{60034}), Numbers());
  // The import's text ends with a line feed, unlike the one the Add button shows under the same
  // number.
  EXPECT_EQ("Exceed the maximum number of entry points. (256)\n", ui.messages.Boxes()[0].request.text);
}

TEST_F(EntryPointDialogModelTest, ImportOfABadLineAsksWhetherToGoOn) {
  dialog.entries.clear();
  Open();
  // Lines two and four have the shape of a time code but are out of range (hour 25, minute 99), so
  // they lead to a question and not to a failed import.
  const std::string bad = File("bad.txt", "00:00:01:00\n25:00:00:00\n00:00:03:00\n00:99:00:00\n00:00:05:00\n");
  ui.messages.Answer(MessageAnswer::kYes);
  Import(bad);
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00", "00:00:03:00", "00:00:05:00"}), Items());
  // One Yes covers the rest of the file: the second bad line is skipped without a further
  // question.
  EXPECT_EQ((std::vector<uint32_t>{60033}), Numbers());

  // Emptying the list first keeps the overwrite question out of the second import, so the next
  // answer goes to the bad line.
  ui.messages.Answer(MessageAnswer::kOk);
  model->OnCommand(Model::kIdClearAll);
  ui.messages.Answer(MessageAnswer::kNo);
  Import(bad);
  EXPECT_TRUE(Items().empty());  // no half list is left behind
  EXPECT_EQ((std::vector<uint32_t>{60033, 60001, 60033}), Numbers());
  EXPECT_TRUE(ui.AllAnswered());
}

// The first two cases begin with a valid line, so the empty list shows that a failed import also
// drops what it had already read.
TEST_F(EntryPointDialogModelTest, ImportOfWhatIsNoListFails) {
  struct Case {
    const char* name;
    std::string path;
    uint32_t message;  // 0: the platform's own text
    std::string text;
  };
  // The binary case passes its length, 17 (12 bytes of the first line and 5 more), because the
  // zero byte inside would otherwise end the string early.
  const Case kCases[] = {
      {"a line that is no time code", File("words.txt", "00:00:01:00\nhello\n"), 60019,
       "Unable to import Entry Point List file.\rCheck file format."},
      {"a line that is not text", File("binary.bin", std::string("00:00:01:00\n\x01\x02\x00\x03\n", 17)), 60018,
       "Invalid data file."},
      {"a file that does not exist", m_root.dir() + "/missing.txt", 60016,
       "Unable to open file. Check file format.  "},
      {"a folder, which opens but does not read", m_root.dir(), 0, "Is a directory"},
  };
  dialog.entries.clear();
  Open();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The checks below look at box 0, so the boxes of the previous case have to go. The model can
    // stay, since each failed import leaves the list empty and the next one asks no overwrite
    // question.
    ui.messages.Clear();
    Import(c.path);
    EXPECT_TRUE(Items().empty());
    ASSERT_EQ(1u, ui.messages.Boxes().size());
    EXPECT_EQ(c.message, ui.messages.Boxes()[0].request.textNumber);
    EXPECT_EQ(c.text, ui.messages.Boxes()[0].request.text);
  }
}

TEST_F(EntryPointDialogModelTest, ExportWritesOneCodePerLineAndAsksBeforeOverwriting) {
  Open();
  // The file exists already, so the exact comparison below also shows that export replaces the
  // content and does not append to it.
  const std::string path = File("out.txt", "old contents\n");
  ui.files.Answer(path);
  model->OnCommand(Model::kIdExport);
  EXPECT_EQ("00:00:05:00\n00:00:10:00\n", qv::test::ReadFileText(path));
  ASSERT_EQ(1u, ui.files.Requests().size());
  EXPECT_EQ(ui::ScriptedFileDialogs::Kind::kSave, ui.files.Requests()[0].kind);
  // The overwrite question is left to the save dialog through this flag; the model shows no
  // message box of its own.
  EXPECT_TRUE(ui.files.Requests()[0].request.overwritePrompt);
  EXPECT_TRUE(Numbers().empty());

  // The user declined to replace the file: nothing is written.
  ui.files.Answer(std::nullopt);
  File("kept.txt", "kept\n");
  model->OnCommand(Model::kIdExport);
  EXPECT_EQ("kept\n", qv::test::ReadFileText(m_root.dir() + "/kept.txt"));
}

TEST_F(EntryPointDialogModelTest, ExportOfShortGapsAsksFirst) {
  // Ten frames apart within one second, so the gap is too short.
  dialog.entries = {Tc(0, 0, 1, 0), Tc(0, 0, 1, 10)};
  Open();
  ui.messages.Answer(MessageAnswer::kCancel);
  model->OnCommand(Model::kIdExport);
  // The question comes before the save dialog, so Cancel ends the export without a path being
  // asked for.
  EXPECT_TRUE(ui.files.Requests().empty());
  ASSERT_EQ((std::vector<uint32_t>{60036}), Numbers());
  EXPECT_EQ("Entry Point must exceed 1 second in duration.\nDo you wish to continue?",
            ui.messages.Boxes()[0].request.text);
  EXPECT_EQ(ui::MessageButtons::kOkCancel, ui.messages.Boxes()[0].request.buttons);

  const std::string path = m_root.dir() + "/gaps.txt";
  // After OK the short gap is written as it is; the question only warns.
  ui.messages.Answer(MessageAnswer::kOk);
  ui.files.Answer(path);
  model->OnCommand(Model::kIdExport);
  EXPECT_EQ("00:00:01:00\n00:00:01:10\n", qv::test::ReadFileText(path));
}

TEST_F(EntryPointDialogModelTest, ExportFailuresAreReported) {
  Open();
  // The folder does not exist, so opening the file already fails and the model's own message
  // appears.
  ui.files.Answer(m_root.dir() + "/no/such/folder/list.txt");
  model->OnCommand(Model::kIdExport);
  // On Linux this device opens normally but refuses the data with "no space left". The error
  // therefore shows only while writing or flushing, and the model has to check there too.
  ui.files.Answer("/dev/full");
  model->OnCommand(Model::kIdExport);
  ASSERT_EQ(2u, ui.messages.Boxes().size());
  EXPECT_EQ(60016u, ui.messages.Boxes()[0].request.textNumber);
  EXPECT_EQ("No space left on device", ui.messages.Boxes()[1].request.text);
}

TEST_F(EntryPointDialogModelTest, OkIsRefusedWhileEntriesAreLessThanASecondApart) {
  // From 00:00:00:10 to 00:00:01:05 the second goes up by one but the frame is lower, so less than
  // a second lies between them. The third entry is far enough from either.
  dialog.entries = {Tc(0, 0, 0, 10), Tc(0, 0, 1, 5), Tc(0, 0, 9, 0)};
  Open();
  model->OnOk();
  // An empty result means the dialog is still open. The refusal selects the later entry of the
  // short pair, so the Remove below needs no selection by the user.
  EXPECT_FALSE(model->Result());
  EXPECT_EQ((std::vector<uint32_t>{60036}), Numbers());
  EXPECT_EQ((std::vector<int>{1}), model->Control(Model::kIdList).selection);

  model->OnCommand(Model::kIdRemove);
  model->OnOk();
  EXPECT_EQ(ui::kEndOk, model->Result());
  // The accepted list is written back into the caller's dialog data.
  EXPECT_EQ((std::vector<std::string>{"00:00:00:10", "00:00:09:00"}), Texts(dialog.entries));
}

TEST_F(EntryPointDialogModelTest, DropOnTheListAddsValidCodesOnly) {
  Open();
  model->DropOnList("00:00:06:00");
  model->DropOnList("00:00:06:00");  // a duplicate, refused without a word
  model->DropOnList("not one");
  EXPECT_EQ((std::vector<std::string>{"00:00:05:00", "00:00:06:00", "00:00:10:00"}), Items());
  // Only the text that is no time code brings a message.
  EXPECT_EQ((std::vector<uint32_t>{60021}), Numbers());
}

TEST_F(EntryPointDialogModelTest, DoubleClickSeeksTheDeckOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool registered;
    // What the status call returns, the status value it delivers, and what the seek call returns.
    // The first two are checked separately, and either can stop the seek.
    int32_t statusResult, status, seekResult;
    uint32_t message;  // 0: none
    const char* text;
    bool seeks;
  };
  // Status 7 also has bit 0 set yet gives the no-tape message, so that check comes ahead of the
  // one for bit 0. Above 256 the low bits still count: 257 (256 + 1) gives 40002 and 258 (256 + 2)
  // gives 40001. For seek results, 0xFFFF passes silently, while 0x00050000 is reported as 0x5,
  // its upper 16 bits. A null text means only the number is compared.
  const Case kCases[] = {
      {"callbacks never registered", false, 0, 0, 0, 40001, "VTR is not in REMOTE mode.", false},
      {"status call fails", true, 5, 0, 0, 40001, "VTR is not in REMOTE mode.", false},
      {"no tape", true, 0, 7, 0, 40005, "VTR tape is not found.", false},
      {"bit 0", true, 0, 1, 0, 40002,
       "040002 : Failed to control VTR.\rVerify the VTR settings, connection of VTR control cable and RS422/232C "
       "converter. (0x00000001)",
       false},
      {"bit 0 above 256", true, 0, 257, 0, 40002, nullptr, false},
      {"status above 256", true, 0, 258, 0, 40001, nullptr, false},
      {"seek succeeds", true, 0, 0, 0, 0, nullptr, true},
      {"seek answers a small value", true, 0, 0, 0xFFFF, 0, nullptr, true},
      {"seek: deck not connected", true, 0, 0, static_cast<int32_t>(0x08010000), 40001, nullptr, true},
      {"seek: MCI error", true, 0, 0, static_cast<int32_t>(0x80000005), 40010,
       "040010 : Failed to access VTR. (0x00000113)", true},
      {"seek: other error", true, 0, 0, 0x00050000, 40000, "040000 : Invalid VTR Error (0x5)", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dialog.vtrControl = 1;
    // Callbacks go into `dialog` before Open() makes the model from it, and the scripted values
    // are set after Reset, so that a reset cannot undo them.
    dialog.deck = c.registered ? FakeDeck::Reset() : DeckCallbacks{};
    FakeDeck::Get().statusResult = c.statusResult;
    FakeDeck::Get().status = c.status;
    FakeDeck::Get().seekResult = c.seekResult;
    // The MCI error case must show this value, 0x113, in its text and not the seek result
    // 0x80000005.
    FakeDeck::Get().mciError = 0x113;
    ui.messages.Clear();
    // A fresh model per case starts without a selection; on a reused one the second double click
    // would toggle index 1 off again.
    Open();
    model->OnDoubleClick(Model::kIdList, 1);
    EXPECT_EQ((std::vector<int>{1}), model->Control(Model::kIdList).selection);  // toggled first
    EXPECT_EQ(c.message ? std::vector<uint32_t>{c.message} : std::vector<uint32_t>{}, Numbers());
    if (c.text && !ui.messages.Boxes().empty()) {
      EXPECT_EQ(c.text, ui.messages.Boxes()[0].request.text);
    }
    if (c.message) {
      EXPECT_EQ(kCaptionDeck, ui.messages.Boxes()[0].request.captionNumber);
    }
    EXPECT_EQ(c.seeks ? 1 : 0, FakeDeck::Get().seeks);
    if (c.seeks) {
      // The deck gets the packed code of the clicked row, 00:00:10:00, which is index 1 only in
      // the sorted list.
      EXPECT_EQ(static_cast<int32_t>(CTimeCode::Pack(Tc(0, 0, 10, 0))), FakeDeck::Get().seekArgument);
    }
  }
}

TEST_F(EntryPointDialogModelTest, DoubleClickWithoutDeckControlDoesNothing) {
  dialog.deck = FakeDeck::Reset();
  Open();
  // The deck is registered, but this test leaves `vtrControl` as it is by default. The model must
  // stop before it asks for the status and even before it toggles the selection.
  model->OnDoubleClick(Model::kIdList, 0);
  EXPECT_EQ(0, FakeDeck::Get().statusCalls);
  EXPECT_TRUE(model->Control(Model::kIdList).selection.empty());
  EXPECT_TRUE(Numbers().empty());
}

}  // namespace
}  // namespace qv::settings
