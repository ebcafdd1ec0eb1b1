/*
 * Edits a list of entry-point time codes and hands it back in the dialog's entries when OK finds
 * no gap that is too short. m_list holds the entries and their selection; ShowList copies both to
 * the controls and has to follow a change of m_list, while OnSelectionChanged carries the user's
 * selection the other way. Add takes the text of m_value, which the Set prompt can fill. Import
 * replaces the list from a text file with one entry a line, Export writes such a file, and a
 * double click sends the deck to an entry.
 */
#include "settings/dialogs/EntryPointDialogModel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/ReadWholeFile.h"
#include "settings/dialogs/DialogMessages.h"
#include "settings/timecode/CTimeCode.h"

namespace qv::settings {
namespace {

using ui::MessageAnswer;
using ui::MessageButtons;
using ui::MessageIcon;

constexpr const char* kListFilter = "All files(*.*) | *.*; ||";

ui::FileRequest ListFileRequest() {
  ui::FileRequest request;
  request.filters = ui::ParseWindowsFilter(kListFilter);
  return request;
}

/// The errno values that mean the file could not be opened, as against read.
bool IsOpenError(int error) {
  return error == ENOENT || error == EACCES || error == EPERM || error == ENOTDIR || error == ENAMETOOLONG ||
         error == ELOOP;
}

/// A line that holds anything but text.
bool IsText(const std::string& line) {
  // True when no byte is below 0x20 except a tab. Without the cast, bytes from 0x80 up could
  // compare as negative and be taken for control characters.
  return std::none_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && c != '\t';
  });
}

// Splits at line feeds and drops one carriage return before each, so both common line endings read
// alike. Blank lines between entries are kept, and Import skips them.
std::vector<std::string> Lines(const std::string& data) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    // The last line may lack its line feed; start then moves past the end and the loop stops.
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  // Blank lines at the end are no entries.
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

EntryPointDialogModel::EntryPointDialogModel(EntryPointDialog& dialog, ui::UiServices services, TimeCodePrompt prompt)
    : m_dialog(&dialog),
      m_services(services),
      m_messages(services.messages, SettingsMessageLookup()),
      m_prompt(std::move(prompt)),
      m_list(m_messages, dialog.tcMode),
      m_value(dialog.tcMode, timecode::TimeCodeEditOptions::Settings()) {}

void EntryPointDialogModel::OnInitDialog() {
  SetCaption("Setting Entry Points");
  // Entries are turned into text first, because the list's Add takes text.
  for (const SqvTimeCode& tc : m_dialog->entries) (void)m_list.Add(CTimeCode::Format(tc), false);
  ShowList();
}

void EntryPointDialogModel::ShowList() {
  SetItems(kIdList, m_list.Items());
  SetSelection(kIdList, m_list.Selection());
  char count[8];
  // Pads to three digits, so 7 entries show as 007.
  std::snprintf(count, sizeof(count), "%.3d", static_cast<int>(m_list.Count()));
  SetText(kIdCount, count);
}

void EntryPointDialogModel::OnCommand(int id) {
  switch (id) {
    case kIdSet:
      if (m_prompt) {
        // A prompt that returns no time code leaves the text of m_value as it was.
        if (const auto tc = m_prompt(3, m_dialog->tcMode, m_dialog->vtrControl)) {
          m_value.SetText(CTimeCode::Format(*tc));
        }
      }
      break;
    case kIdAdd:
      Add();
      break;
    case kIdRemove:
      m_list.RemoveSelected();
      ShowList();
      break;
    case kIdClearAll:
      ClearAll();
      break;
    case kIdImport:
      Import();
      break;
    case kIdExport:
      Export();
      break;
    default:
      break;
  }
}

void EntryPointDialogModel::OnSelectionChanged(int id) {
  // RemoveSelected and ShowList work from the selection in m_list, so it must follow the control.
  if (id == kIdList) m_list.SetSelection(Control(kIdList).selection);
}

void EntryPointDialogModel::Add() {
  // Tested before the text is looked at, so a full list reports its limit whatever was typed.
  if (m_list.Count() >= kMaxEntryPoints) {
    (void)m_messages.Show(60034, kCaptionFormat, MessageIcon::kWarning);
    return;
  }
  // The mode applies to this one call and is idle again before a message box opens.
  m_list.SetMode(EntryPointList::Mode::kAdding);
  const EntryPointList::AddResult result = m_list.Add(m_value.Text(), true);
  m_list.SetMode(EntryPointList::Mode::kIdle);
  if (result == EntryPointList::AddResult::kDuplicate) {
    (void)m_messages.Show(60037, kCaptionFormat, MessageIcon::kWarning);
  }
  ShowList();
}

void EntryPointDialogModel::DropOnList(const std::string& text) {
  (void)m_list.Add(text, true);
  ShowList();
}

void EntryPointDialogModel::ClearAll() {
  // With nothing to lose there is nothing to confirm.
  if (m_list.Count() == 0) return;
  if (m_messages.Show(60001, kCaptionQuestion, MessageIcon::kQuestion, MessageButtons::kOkCancel) !=
      MessageAnswer::kOk) {
    return;
  }
  m_list.Clear();
  ShowList();
}

void EntryPointDialogModel::Import() {
  if (m_list.Count() > 0 &&
      m_messages.Show(60005, kCaptionQuestion, MessageIcon::kQuestion, MessageButtons::kYesNo) != MessageAnswer::kYes) {
    return;
  }
  const auto path = m_services.files.OpenFile(ListFileRequest());
  if (!path) return;
  std::string data;
  // The result is 0 or an errno value. The file is read in full before the list is cleared, so a
  // file that cannot be read leaves the present entries alone.
  if (const int error = sys::ReadWholeFile(*path, &data)) {
    if (IsOpenError(error)) {
      (void)m_messages.Show(60016, kCaptionDeck, MessageIcon::kWarning);
    } else {
      const char* platform = std::strerror(error);
      // The system's own text is preferred; the numbered message stands in when there is none.
      if (platform && *platform) {
        (void)m_messages.ShowPlain(platform, kCaptionDeck, MessageIcon::kWarning);
      } else {
        (void)m_messages.Show(60017, kCaptionDeck, MessageIcon::kWarning);
      }
    }
    return;
  }
  // From here on the old entries are gone, and a failed import ends with an empty list.
  m_list.Clear();
  m_list.SetMode(EntryPointList::Mode::kImporting);
  bool failed = false;
  for (const std::string& line : Lines(data)) {
    if (!IsText(line)) {
      (void)m_messages.Show(60018, kCaptionDeck, MessageIcon::kWarning);
      failed = true;
      break;
    }
    if (line.empty()) continue;
    // Tested for each further line that is not blank, so a file with exactly kMaxEntryPoints
    // entries brings up no message. Reaching the limit is not a failure: the entries read so far
    // stay.
    if (m_list.Count() >= kMaxEntryPoints) {
      (void)m_messages.ShowJoined(60034, 60035, kCaptionFormat, MessageIcon::kWarning, MessageButtons::kOk);
      break;
    }
    // Other results, a duplicate among them, let the import go on with the next line.
    if (m_list.Add(line, false) == EntryPointList::AddResult::kStopImport) {
      failed = true;
      break;
    }
  }
  // Stands after the loop so that each way out of it ends in idle mode.
  m_list.SetMode(EntryPointList::Mode::kIdle);
  // A file the user would not take, or could not be read as a list, leaves no half list behind.
  if (failed) m_list.Clear();
  if (!failed && m_list.SelectShortGaps() > 0) {
    // Shows the selected entries before the box opens, so the user can see which ones it means.
    ShowList();
    (void)m_messages.Show(60036, kCaptionFormat, MessageIcon::kWarning);
  }
  ShowList();
}

void EntryPointDialogModel::Export() {
  // Short gaps are only a question here, and the user may write the file all the same; OnOk
  // refuses them.
  if (m_list.SelectShortGaps() > 0) {
    ShowList();
    if (m_messages.ShowJoined(60036, 60002, kCaptionQuestion, MessageIcon::kQuestion, MessageButtons::kOkCancel) !=
        MessageAnswer::kOk) {
      return;
    }
  }
  ui::FileRequest request = ListFileRequest();
  request.overwritePrompt = true;
  const auto path = m_services.files.SaveFile(request);
  if (!path) return;
  std::FILE* file = std::fopen(path->c_str(), "wb");
  if (!file) {
    (void)m_messages.Show(60016, kCaptionDeck, MessageIcon::kWarning);
    return;
  }
  std::string data;
  // One entry a line with a plain line feed, which Lines reads back.
  for (const std::string& item : m_list.Items()) data += item + "\n";
  // A failing write need not set errno, and an old value would then name the wrong cause. If it is
  // still 0 afterwards, the numbered message is shown.
  errno = 0;
  const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  // Buffered data may reach the disk only on closing, so a full disk can first show up here. The
  // file is closed even after a short write.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    const int error = errno;
    if (error != 0) {
      (void)m_messages.ShowPlain(std::strerror(error), kCaptionDeck, MessageIcon::kWarning);
    } else {
      (void)m_messages.Show(60020, kCaptionDeck, MessageIcon::kWarning);
    }
  }
}

void EntryPointDialogModel::OnDoubleClick(int id, int item) {
  if (id != kIdList || !m_dialog->vtrControl) return;
  m_list.ToggleSelection(item);
  ShowList();
  Seek(item);
}

void EntryPointDialogModel::Seek(int item) {
  // Covers a double click that hit no entry.
  if (item < 0 || static_cast<size_t>(item) >= m_list.Count()) return;
  const DeckCallbacks& deck = m_dialog->deck;
  // A deck whose callbacks were never registered is not connected: say so rather than read its made-up status.
  if (!deck.Registered().GetStatus) {
    (void)m_messages.Show(40001, kCaptionDeck, MessageIcon::kWarning);
    return;
  }
  int32_t status = 0;
  const int32_t statusResult = deck.GetStatus(&status);
  // Must come before the test of bit 0 below: a status with all three low bits set has that bit
  // too and would get message 40002.
  if (statusResult == 0 && (status & 7) == 7) {
    (void)m_messages.Show(40005, kCaptionDeck, MessageIcon::kWarning);
    return;
  }
  if (statusResult == 0 && (status & 1)) {
    (void)m_messages.ShowFormatted(40002, kCaptionDeck, MessageIcon::kWarning, MessageButtons::kOk,
                                   static_cast<unsigned>(status));
    return;
  }
  // The tests above read the status only if the call succeeded; a failed call ends here, with the
  // same message as an unregistered deck.
  if (statusResult != 0 || status > 256) {
    (void)m_messages.Show(40001, kCaptionDeck, MessageIcon::kWarning);
    return;
  }
  const int32_t result = deck.Seek(m_list.TimeCodes()[static_cast<size_t>(item)]);
  // Seen as unsigned, a result up to 0xFFFF is no error. Above that the upper 16 bits tell the
  // kind: 0x00050003 gives 5.
  const auto word = static_cast<uint32_t>(result);
  if (word <= 0xFFFF) return;
  const uint32_t high = word >> 16;
  if (high == kQvVtrGroupNotConnected) {
    (void)m_messages.Show(40001, kCaptionDeck, MessageIcon::kWarning);
  } else if (result < -0x7FFF0000) {
    // Reached only by results from 0x80000000 to 0x8000FFFF, because -0x7FFF0000 is the word
    // 0x80010000. Starting at 0 gives the message a defined number even if the call does not set
    // one.
    int32_t mciError = 0;
    (void)deck.GetLastMciError(&mciError);
    (void)m_messages.ShowFormatted(40010, kCaptionDeck, MessageIcon::kWarning, MessageButtons::kOk,
                                   static_cast<unsigned>(mciError));
  } else {
    (void)m_messages.ShowFormatted(40000, kCaptionDeck, MessageIcon::kWarning, MessageButtons::kOk, high);
  }
}

void EntryPointDialogModel::OnOk() {
  // Short gaps keep the dialog open with the entries concerned selected, and the caller's entries
  // stay as they were.
  if (m_list.SelectShortGaps() > 0) {
    ShowList();
    (void)m_messages.Show(60036, kCaptionFormat, MessageIcon::kWarning);
    return;
  }
  // Assigned before the dialog ends, so the entries are in place when the caller sees OK.
  m_dialog->entries = m_list.TimeCodes();
  EndDialog(ui::kEndOk);
}

}  // namespace qv::settings
