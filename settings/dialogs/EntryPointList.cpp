/*
 * Keeps time codes as sorted, uniformly formatted texts, with a parallel vector of selection
 * flags. A text passes through validation, parsing and formatting before it is placed by binary
 * search, so the rest of the code can rely on every stored item being valid. Items and flags must
 * change together, because an index into one is used for the other.
 */
#include "settings/dialogs/EntryPointList.h"

#include <algorithm>
#include <cstdlib>

#include "settings/dialogs/DialogMessages.h"
#include "settings/timecode/CTimeCode.h"

namespace qv::settings {

bool LessThanOneSecondApart(const SqvTimeCode& a, const SqvTimeCode& b) {
  if (a.bHour != b.bHour || a.bMinute != b.bMinute) return false;
  const int apart = std::abs(static_cast<int>(b.bSecond) - static_cast<int>(a.bSecond));
  // From second 1 frame 20 to second 2 frame 5 is under a second, as 5 is below 20; second 2 frame
  // 20 would be a full second away.
  return apart == 0 || (apart == 1 && b.bFrame < a.bFrame);
}

EntryPointList::EntryPointList(ui::NumberedMessages& messages, uint16_t tcMode)
    : m_messages(&messages), m_tcMode(tcMode) {}

void EntryPointList::SetMode(Mode mode) {
  m_mode = mode;
  // The permission to skip invalid lines lasts for one import: entering a mode again makes the
  // next import ask again.
  m_skipInvalid = false;
}

EntryPointList::AddResult EntryPointList::Add(const std::string& text, bool select) {
  const CTimeCode check(m_tcMode);
  const CTimeCode::ValidateResult valid = check.Validate(text.c_str());
  if (valid == CTimeCode::kTextUnreadable) {
    if (m_mode == Mode::kImporting) {
      (void)m_messages->Show(60019, kCaptionDeck, ui::MessageIcon::kWarning);
      return AddResult::kStopImport;
    }
    (void)m_messages->Show(60021, kCaptionDeck, ui::MessageIcon::kWarning);
    return AddResult::kInvalid;
  }
  if (valid != CTimeCode::kTextValid) {
    if (m_mode == Mode::kImporting) {
      if (m_skipInvalid) return AddResult::kInvalid;
      if (m_messages->Show(60033, kCaptionFormat, ui::MessageIcon::kQuestion, ui::MessageButtons::kYesNo) !=
          ui::MessageAnswer::kYes) {
        return AddResult::kStopImport;
      }
      m_skipInvalid = true;
      return AddResult::kInvalid;
    }
    ShowInvalidTimeCode(*m_messages, m_tcMode, text);
    return AddResult::kInvalid;
  }
  // The limit is tested after validation but before the search, so a full list still reports an
  // invalid text, and answers kFull even for a duplicate.
  if (m_items.size() >= kMaxEntryPoints) return AddResult::kFull;
  SqvTimeCode tc{};
  (void)check.Parse(text.c_str(), &tc);
  // Formatting the parsed code gives each time one spelling, so comparing texts finds duplicates
  // and keeps the order.
  const std::string item = CTimeCode::Format(tc);
  const auto at = std::lower_bound(m_items.begin(), m_items.end(), item);
  if (at != m_items.end() && *at == item) return AddResult::kDuplicate;
  // The index is taken before the insert, which invalidates the iterator, and places the new flag
  // beside its item.
  const auto index = at - m_items.begin();
  m_items.insert(at, item);
  m_selected.insert(m_selected.begin() + index, false);
  if (select) {
    std::fill(m_selected.begin(), m_selected.end(), false);
    m_selected[static_cast<size_t>(index)] = true;
  }
  return AddResult::kAdded;
}

std::vector<SqvTimeCode> EntryPointList::TimeCodes() const {
  const CTimeCode check(m_tcMode);
  std::vector<SqvTimeCode> codes;
  for (const std::string& item : m_items) {
    SqvTimeCode tc{};
    (void)check.Parse(item.c_str(), &tc);
    codes.push_back(tc);
  }
  return codes;
}

std::vector<int> EntryPointList::Selection() const {
  std::vector<int> selection;
  for (size_t i = 0; i < m_selected.size(); ++i) {
    if (m_selected[i]) selection.push_back(static_cast<int>(i));
  }
  return selection;
}

void EntryPointList::SetSelection(const std::vector<int>& selection) {
  std::fill(m_selected.begin(), m_selected.end(), false);
  for (int index : selection) {
    if (index >= 0 && static_cast<size_t>(index) < m_selected.size()) m_selected[static_cast<size_t>(index)] = true;
  }
}

void EntryPointList::ToggleSelection(int index) {
  if (index >= 0 && static_cast<size_t>(index) < m_selected.size()) {
    m_selected[static_cast<size_t>(index)] = !m_selected[static_cast<size_t>(index)];
  }
}

void EntryPointList::RemoveSelected() {
  std::vector<std::string> kept;
  for (size_t i = 0; i < m_items.size(); ++i) {
    // Kept texts are moved out of m_items, which is replaced right after the loop, and the flags
    // are then rebuilt at the new length.
    if (!m_selected[i]) kept.push_back(std::move(m_items[i]));
  }
  m_items = std::move(kept);
  m_selected.assign(m_items.size(), false);
}

void EntryPointList::Clear() {
  m_items.clear();
  m_selected.clear();
}

int EntryPointList::SelectShortGaps() {
  const std::vector<SqvTimeCode> codes = TimeCodes();
  std::vector<bool> shortGaps(codes.size(), false);
  int count = 0;
  // Each code is compared with its direct predecessor, even one that was itself marked. The first
  // entry has none and is never marked.
  for (size_t i = 1; i < codes.size(); ++i) {
    if (LessThanOneSecondApart(codes[i - 1], codes[i])) {
      shortGaps[i] = true;
      ++count;
    }
  }
  if (count > 0) m_selected = std::move(shortGaps);
  return count;
}

}  // namespace qv::settings
