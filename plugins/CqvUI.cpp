/*
 * Prepares the encode parameter profile, opens the library's user interface, and shows numbered
 * messages in boxes. The constructor either reads the profile from an ini file and stops there, or
 * fills in defaults, adapts them to the board and starts the interface; both paths report through
 * *status. ShowError and AskYesNo go through Box, which fetches text and caption from the library
 * before anything is shown.
 */
#include "plugins/CqvUI.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "plugins/CopyText.h"
#include "plugins/PluginTexts.h"

namespace qv::plugins {

int32_t FormatNumberedMessage(const LibraryCalls& calls, char* out, size_t limit, uint32_t number,
                              const char* first, const char* second) {
  // Emptied first, so a failed load or an overlong message leaves an empty string, not old
  // contents.
  if (limit > 0) out[0] = '\0';
  char format[kQvUiMessageBufferSize] = {};
  const uint16_t loaded = calls.uiGetMes(0, kMessageBase, number, format);
  if (loaded != kQvUiOk) return loaded;
  // The placeholders are counted too, so the estimate is never below the real length. "File %s"
  // with "a.mpg" counts 7 + 5 = 12 and is refused at a limit of 12, though the result has 10
  // characters. A refusal still returns 0.
  const size_t total = std::strlen(format) + (first ? std::strlen(first) : 0) + (second ? std::strlen(second) : 0);
  if (total >= limit) return 0;
  // A second text given without a first moves up, so the first placeholder takes it.
  const char* texts[2] = {first ? first : second, first ? second : nullptr};
  int next = 0;
  std::string text;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      text += '%';
      ++p;
    } else if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
      // %s and %d both insert text, so numbers must arrive already formatted. "%d%% of %s" with
      // "50" and "a" gives "50% of a". A placeholder with no text left vanishes, and inserted text
      // is not scanned again, so a percent sign in a file name survives.
      if (next < 2 && texts[next]) text += texts[next];
      ++next;
      ++p;
    } else {
      text += *p;
    }
  }
  CopyCut(out, limit, text.c_str());
  return 0;
}

CqvUI::CqvUI(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes, const SqvQVInfo& board,
             const UiStartup& startup, int32_t* status)
    : m_log(log), m_calls(calls), m_boxes(boxes), m_formatWord(startup.formatWord) {
  m_log.Trace(texts::kUiConstruct);
  *status = 0;
  if (m_log.noUI()) {
    CopyCut(m_offlinePath, sizeof m_offlinePath, texts::kOfflineIni);
    *status = m_calls.getParamFromIni(m_offlinePath, &m_profile.MainProfile);
    // Whatever filled the profile, its checksum follows, so that a copy handed to the host is not refused later.
    UpdateCheckSum(&m_profile);
    if (*status != 0) {
      (void)m_boxes.Show({nullptr, texts::kOfflineReadFailed, texts::kOfflineCaption, host::MB_OK, 0, 0});
    }
    return;
  }
  SetDefaults(&m_profile, m_formatWord, m_calls);
  if (!(board.udwType & 1)) {
    m_profile.mainCustom.dwPage &= ~uint32_t{kQvUiPageDolbyDigital};  // no AC-3 page on a board without AC-3
    // The page mask changed after the defaults were set, so the checksum has to be taken again.
    UpdateCheckSum(&m_profile);
  }
  SqvUiInit init{};
  init.dwActionMode = m_formatWord == kUiFormatVob ? 3 : m_formatWord == kUiFormatPs ? 4 : 2;
  init.dwVtrControl = 0;
  // The 16-character field takes the module name and the 64-character one the version text.
  CopyCut(init.szVersion, sizeof init.szVersion, startup.moduleName);
  CopyCut(init.szModuleName, sizeof init.szModuleName, startup.version);
  // Only bit 0 is passed on: a board type of 3 gives 1, and 2 gives 0.
  init.dwBoardType = board.udwType & 1;
  init.dwBoardOption1 = board.udwAudioDevConnect;
  init.dwBoardOption2 = board.udwVideoDevConnect;
  init.dwBoardOption3 = board.udwVideoComponentMode;
  init.dwBoardID = startup.boardID;
  m_log.Trace("dwActionMode (pass to UI) = %d\n", init.dwActionMode);
  m_log.Trace("Board type (pass to UI) = %d\n", init.dwBoardType);
  m_log.Trace("Board ID = %d\n", init.dwBoardID);
  *status = m_calls.uiInitialize(&init, &m_hUI);
}

// Clearing the handle makes a second call harmless. The profile is reset as well, so settings
// still needed must be copied out first.
void CqvUI::Close() {
  if (m_hUI != 0) (void)m_calls.uiExit(m_hUI);
  m_hUI = 0;
  m_parent = nullptr;
  m_profile = UiProfile{};
}

int32_t CqvUI::FormatMessage(char* out, size_t limit, uint32_t number, const char* first, const char* second) {
  return FormatNumberedMessage(m_calls, out, limit, number, first, second);
}

// *answer is written only once the box has been shown; on a failed load it keeps the value the
// caller preset.
int32_t CqvUI::Box(uint32_t number, uint32_t caption, uint32_t type, const char* first, const char* second,
                   int* answer) {
  char text[kMessageLimit];
  int32_t status = FormatMessage(text, sizeof text, number, first, second);
  if (status != 0) return status;
  char title[kQvUiMessageBufferSize] = {};
  status = m_calls.uiGetMes(0, kMessageBase, caption, title);
  if (status != 0) return status;
  *answer = m_boxes.Show({m_parent, text, title, type, kMessageBase + number, kMessageBase + caption});
  return 0;
}

int32_t CqvUI::ShowError(uint32_t number, const char* first, const char* second) {
  int answer = 0;
  return Box(number, kMsgErrorCaption, host::MB_OK | host::MB_ICONERROR, first, second, &answer);
}

int32_t CqvUI::AskYesNo(uint32_t* yes, uint32_t number, const char* first, const char* second) {
  *yes = 0;
  // Preset to no, so only an explicit yes sets *yes; a box that could not be shown reads as no,
  // with the reason in the status.
  int answer = host::IDNO;
  const int32_t status = Box(number, kMsgQuestionCaption, host::MB_YESNO | host::MB_ICONWARNING, first, second, &answer);
  if (status == 0 && answer == host::IDYES) *yes = 1;
  return status;
}

}  // namespace qv::plugins
