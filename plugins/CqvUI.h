#pragma once
// The plug-in's wrapper over the settings library: its start (qvUiInitialize with the board and the build), its
// end, and the plug-ins' numbered messages in boxes. The settings dialogs and the stored settings come with the
// preference selectors.

#include <cstddef>
#include <cstdint>

#include "QvMpgRecords.h"
#include "platform/host/MessageBox.h"
#include "plugins/CqvLog.h"
#include "plugins/LibraryCalls.h"
#include "plugins/UiProfile.h"

namespace qv::plugins {

/// The plug-ins' message numbers are offsets from this base of the settings library's table.
constexpr uint32_t kMessageBase = 7000;
constexpr uint32_t kMsgErrorCaption = 100;
constexpr uint32_t kMsgQuestionCaption = 105;
constexpr int kMessageLimit = 1024;

/// UI format words of the builds.
enum : uint16_t { kUiFormatVob = 0, kUiFormatEs = 1, kUiFormatPs = 4 };

/// What start-up tells the wrapper about the build and the board.
struct UiStartup {
  char version[64];
  char moduleName[64];
  uint16_t formatWord;
  uint32_t boardID;
};

class CqvUI {
 public:
  /// Starts the settings library for the build (or, in off-line mode, reads the settings file); *status is the
  /// outcome (0, or the library's status).
  CqvUI(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes, const SqvQVInfo& board,
        const UiStartup& startup, int32_t* status);
  CqvUI(const CqvUI&) = delete;
  CqvUI& operator=(const CqvUI&) = delete;

  /// Ends the settings library's session when one was started.
  void Close();

  /// Message `number` with its placeholders filled by the texts given (in order), into `out` of `limit` bytes.
  /// The load status (0 when loaded); when the message and the texts together reach the limit, `out` stays empty
  /// and the status is 0. A placeholder without a text given stays empty: no argument is read that was not given.
  [[nodiscard]] int32_t FormatMessage(char* out, size_t limit, uint32_t number, const char* first,
                                      const char* second);
  /// An error box (caption message 100). 0, or the load status of the text or caption (no box then).
  [[nodiscard]] int32_t ShowError(uint32_t number, const char* first = nullptr, const char* second = nullptr);
  /// A Yes/No warning box (caption message 105); *yes 1 on Yes. Load failures as ShowError (*yes stays 0).
  [[nodiscard]] int32_t AskYesNo(uint32_t* yes, uint32_t number, const char* first = nullptr,
                                 const char* second = nullptr);

  /// The defaults of the stored settings for the build's UI format word (dwFileType 3 and no time code in the AC-3
  /// file for VOB, 4 and none for the program stream), the all-parameter area zero, with a fresh checksum. Request
  /// records take message 135 as their title.
  static void SetDefaults(UiProfile* profile, uint16_t formatWord, const LibraryCalls& calls);
  /// The checksum of the profile (its own word counted as 0), written into it, and checked against it.
  [[nodiscard]] static uint32_t CalcCheckSum(const UiProfile& profile) { return ProfileCheckSum(profile); }
  static void UpdateCheckSum(UiProfile* profile) { profile->checksum = ProfileCheckSum(*profile); }
  [[nodiscard]] static bool IsCheckSumValid(const UiProfile& profile) {
    return profile.checksum == ProfileCheckSum(profile);
  }
  /// The profile's settings as the settings library's record: the IoParam image but for its 10 reserved bytes, and
  /// every field of the video and audio parts by name; every other byte of `param` zero.
  static void ProfileToUiParam(const UiProfile& profile, SqvUiParam* param);
  /// Back: the same fields into the profile; its other bytes are left as they are.
  static void UiParamToProfile(const SqvUiParam& param, UiProfile* profile);
  /// A profile of defaults overlaid by each part given (null: the default stays), as the settings library's record.
  /// The parts are the main part (kMainPartBytes), the video, PCM, AC-3 and MPEG-audio parts.
  static void BuildUiParam(const void* main, const void* video, const void* pcm, const void* ac3, const void* mpa,
                           uint16_t formatWord, const LibraryCalls& calls, SqvUiParam* param);

  void SetParent(void* parent) { m_parent = parent; }
  [[nodiscard]] uint32_t hUI() const { return m_hUI; }
  [[nodiscard]] uint16_t formatWord() const { return m_formatWord; }
  [[nodiscard]] const UiProfile& profile() const { return m_profile; }

 private:
  [[nodiscard]] int32_t Box(uint32_t number, uint32_t caption, uint32_t type, const char* first, const char* second,
                            int* answer);

  CqvLog& m_log;
  const LibraryCalls& m_calls;
  host::MessageBoxes& m_boxes;
  uint32_t m_hUI = 0;
  void* m_parent = nullptr;
  UiProfile m_profile{};        // the last settings shown or read
  uint16_t m_formatWord = 0;
  char m_offlinePath[260] = {};
};

/// Message `number` of the table with its placeholders filled by `first` and `second` (each may be null), into
/// `out` (cleared first). The load status; a text that with its arguments reaches `limit` bytes leaves `out`
/// empty with status 0.
[[nodiscard]] int32_t FormatNumberedMessage(const LibraryCalls& calls, char* out, size_t limit, uint32_t number,
                                            const char* first, const char* second);

}  // namespace qv::plugins
