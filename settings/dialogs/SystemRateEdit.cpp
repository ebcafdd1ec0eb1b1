/*
 * Keeps the working rate, the edit and the slider in step. Show serves rates set by the program or
 * the slider, while Leave takes typed text once it passes the check. Both record the edit's text
 * in m_text, and Pending compares against that to find typing not yet checked. Enable derives the
 * state of the three controls from the check box and m_vbr, so it has to run after either changes.
 */
#include "settings/dialogs/SystemRateEdit.h"

#include <algorithm>
#include <string_view>

#include "settings/dialogs/RateText.h"

namespace qv::settings {
namespace {

constexpr int kMinimumUnits = 7;
constexpr uint32_t kUnit = 100000;  // bit/s of one slider step
constexpr uint32_t kCaptionSystemRate = 6000;

/// The edit's text without the blanks around it: the dialogs take a right-aligned text as the user typed it.
std::string_view Unpadded(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // A text of blanks only becomes empty, which the check then refuses with message 8095.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

SystemRateEdit::SystemRateEdit(ui::DialogModel& model, ui::NumberedMessages& messages, Ids ids, int maximumUnits)
    : m_model(&model), m_messages(&messages), m_ids(ids), m_maximumUnits(maximumUnits) {}

void SystemRateEdit::Open(uint32_t rate, bool automatic, uint32_t automaticRate) {
  m_vbr = false;
  m_automaticRate = automaticRate;
  m_model->SetRange(m_ids.slider, kMinimumUnits, m_maximumUnits);
  m_model->SetCheck(m_ids.automatic, automatic);
  Show(automatic ? automaticRate : rate);
  Enable();
}

void SystemRateEdit::ShowVbr() {
  // Must come after Open, which clears this flag.
  m_vbr = true;
  m_text = "VBR";
  m_model->SetText(m_ids.edit, m_text);
  Enable();
}

bool SystemRateEdit::Automatic() const { return m_model->Control(m_ids.automatic).checked; }

void SystemRateEdit::Show(uint32_t rate) {
  m_rate = rate;
  // The slider drops what lies below one step: 4850000 puts it at 48, while m_rate and the edit
  // keep the full rate.
  m_model->SetValue(m_ids.slider, static_cast<int>(std::min<uint32_t>(rate / kUnit, 1000)));
  m_text = MegabitText(rate);
  m_model->SetText(m_ids.edit, m_text);
}

void SystemRateEdit::Enable() {
  const bool manual = !m_vbr && !Automatic();
  m_model->Enable(m_ids.automatic, !m_vbr);
  m_model->Enable(m_ids.edit, manual);
  m_model->Enable(m_ids.slider, manual);
}

void SystemRateEdit::AutomaticToggled() {
  // Switching the box off restores no earlier rate; the rate shown last becomes the starting point
  // for manual changes.
  if (Automatic()) Show(m_automaticRate);
  Enable();
}

void SystemRateEdit::SliderMoved() { Show(static_cast<uint32_t>(m_model->Control(m_ids.slider).value) * kUnit); }

bool SystemRateEdit::Pending() const { return !m_vbr && m_model->Control(m_ids.edit).text != m_text; }

bool SystemRateEdit::Leave() {
  const std::string text = m_model->Control(m_ids.edit).text;
  const SystemRateCheck check = CheckSystemRateText(Unpadded(text), m_maximumUnits);
  if (check.message != 0) {
    (void)m_messages->Show(check.message, kCaptionSystemRate, ui::MessageIcon::kWarning);
    return false;
  }
  m_rate = check.rate;
  // Stored with its blanks, just as the edit holds it, so that Pending reports nothing until the
  // text changes again.
  m_text = text;
  m_model->SetValue(m_ids.slider, static_cast<int>(check.rate / kUnit));
  return true;
}

}  // namespace qv::settings
