#pragma once
// The entry-point list: up to 256 time codes, kept sorted as text, with a multiple selection. Adding checks the text
// against the list's time-code mode and says why it refuses an invalid one; it refuses a duplicate or a 257th
// entry without a word, and leaves those messages to its caller.

#include <cstdint>
#include <string>
#include <vector>

#include "QvMpgUIRecords.h"
#include "platform/ui/NumberedMessages.h"

namespace qv::settings {

constexpr size_t kMaxEntryPoints = 256;

/// b comes less than one second after a: both in the same hour and minute, and the seconds equal, or one apart
/// with b's frames below a's. Codes in different minutes or hours always count as a second or more apart.
[[nodiscard]] bool LessThanOneSecondApart(const SqvTimeCode& a, const SqvTimeCode& b);

class EntryPointList {
 public:
  /// What the list is doing, which decides how it reports an invalid text.
  enum class Mode : uint8_t { kIdle = 0, kAdding = 1, kImporting = 2 };

  enum class AddResult : uint8_t {
    kAdded,
    kFull,        // 256 entries already
    kDuplicate,   // the time code is in the list
    kInvalid,     // not a valid time code in the mode; reported (or, importing, skipped after the user said go on)
    kStopImport,  // importing: an invalid line the user would not go past, or a text that is no time code
  };

  /// `messages` is borrowed.
  EntryPointList(ui::NumberedMessages& messages, uint16_t tcMode);

  /// Adds `text` in the two-digit form at its sorted place; `select` selects it alone. Idle or adding: an invalid
  /// time code shows 60032 with the text, a text that is no time code 60021. Importing: the first invalid time
  /// code asks 60033 (Yes: it and every later one are skipped silently; No: kStopImport), a text that is no time
  /// code shows 60019 and gives kStopImport.
  AddResult Add(const std::string& text, bool select);

  void SetMode(Mode mode);
  [[nodiscard]] Mode GetMode() const { return m_mode; }
  [[nodiscard]] uint16_t TcMode() const { return m_tcMode; }

  [[nodiscard]] const std::vector<std::string>& Items() const { return m_items; }
  [[nodiscard]] size_t Count() const { return m_items.size(); }
  /// The entries in list order.
  [[nodiscard]] std::vector<SqvTimeCode> TimeCodes() const;
  /// Selected item indexes, ascending.
  [[nodiscard]] std::vector<int> Selection() const;
  void SetSelection(const std::vector<int>& selection);
  void ToggleSelection(int index);

  void RemoveSelected();
  void Clear();
  /// Selects exactly the entries less than one second after their predecessor, when there are any (the selection
  /// stays as it was otherwise); returns how many.
  int SelectShortGaps();

 private:
  ui::NumberedMessages* m_messages;
  uint16_t m_tcMode;
  Mode m_mode = Mode::kIdle;
  bool m_skipInvalid = false;  // importing, after the user chose to go past invalid lines
  std::vector<std::string> m_items;
  std::vector<bool> m_selected;
};

}  // namespace qv::settings
