#pragma once
// The compiler base of the three plug-in builds: the entry's dispatch of the host's selectors to fifteen virtual
// operations, the mapping of statuses to the host's results with the error box, start-up and shut-down with the
// two wrappers, and the format lists. Each build derives from it and overrides what differs.
//
// The host calls on its own thread, one call at a time; nothing here is guarded.

#include <cstdint>
#include <memory>
#include <vector>

#include "QvMpgRecords.h"
#include "platform/host/HostInterface.h"
#include "platform/host/MessageBox.h"
#include "plugins/CqvLog.h"
#include "plugins/CqvManager.h"
#include "plugins/CqvUI.h"
#include "plugins/LibraryCalls.h"

namespace qv::plugins {

/// Format kinds (slot 14).
enum : int32_t { kKindElementary = 0, kKindVob = 1, kKindProgram = 2, kKindUnknown = 3 };

/// One entry of a build's audio format list.
struct AudioFormatEntry {
  host::FourCC subtype;
  uint32_t message;       // its name
  int32_t rate;           // 48000, or host::kAnyAudioRate
  int32_t allocStatus;    // the status when the host cannot give its 8-byte record
  bool needsAc3Board;     // offered only when the board can encode AC-3
};

constexpr host::FourCC kSubtypeMpeg2 = host::MakeFourCC("QVM2");
constexpr host::FourCC kSubtypeMpegAudio = host::MakeFourCC("QVMP");
constexpr host::FourCC kSubtypeAc3 = host::MakeFourCC("QVAC");
constexpr host::FourCC kSubtypePcm = host::MakeFourCC("QVPC");
constexpr host::FourCC kClassId = host::MakeFourCC("KAI4");

class CqvCompiler {
 public:
  /// Only the wrapper pointers are set: none. The services are borrowed and outlive the object.
  CqvCompiler(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes);
  /// The same as shut-down, with a warning for each wrapper still there.
  virtual ~CqvCompiler();
  CqvCompiler(const CqvCompiler&) = delete;
  CqvCompiler& operator=(const CqvCompiler&) = delete;

  /// The entry: one selector of the host, traced, its status mapped to the host's result.
  int32_t Entry(int32_t selector, host::StdParams* stdParams, intptr_t param1, intptr_t param2);

  /// The host's result for `status` (the error box shown unless a message was, or the status ends a list).
  int32_t MapHostResult(int32_t status);

  // The fifteen operations, in slot order.
  virtual int32_t Startup(host::StdParams* stdParams, host::CompInfoRec* info);                       // 0
  virtual int32_t Shutdown(host::StdParams* stdParams);                                                // 1
  virtual int32_t GetVideoFormat(host::StdParams* stdParams, host::CompFileInfoRec* info, int32_t index); // 2
  virtual int32_t GetAudioFormat(host::StdParams* stdParams, host::CompAudioInfoRec* info, int32_t index); // 3
  virtual int32_t CheckSettings(host::StdParams* stdParams, host::HostOutputRec* output, uint32_t* accept); // 4
  virtual int32_t GetFilePrefs(host::StdParams* stdParams, host::FilePrefsArg* prefs);                // 5
  virtual int32_t GetSubTypePrefs(host::StdParams* stdParams, host::SubTypePrefsArg* prefs);          // 6
  virtual int32_t GetAudSubTypePrefs(host::StdParams* stdParams, host::SubTypePrefsArg* prefs);       // 7
  virtual int32_t DoCompile(host::StdParams* stdParams, host::HostCompileRec* request, uint32_t* started); // 8
  virtual int32_t ValidateSettings(host::HostOutputRec* output, void* profile, uint32_t* accept);       // 9
  virtual int32_t GetOutFormat(host::HostCompileRec* request, uint16_t* word);                        // 10
  virtual int32_t GetOutputFileNames(host::HostCompileRec* request, char** names);                    // 11
  virtual int32_t GetVersion(char* text);                                                             // 12
  virtual int32_t GetModuleName(char* text);                                                          // 13
  virtual int32_t GetFormatKind();                                                                    // 14

  [[nodiscard]] bool HasManager() const { return m_pManager != nullptr; }
  [[nodiscard]] bool HasUI() const { return m_pUI != nullptr; }
  [[nodiscard]] uint32_t isMessageShown() const { return m_isMessageShown; }
  [[nodiscard]] uint32_t isResultIgnored() const { return m_isResultIgnored; }

 protected:
  /// Slot 0 of a build: the base start-up, then compInfoRec filled with the build's values.
  int32_t StartupAs(host::StdParams* stdParams, host::CompInfoRec* info, host::FourCC fileType,
                    uint32_t nameMessage, uint32_t ac3NameMessage);
  /// Slot 2 of every build: the one MPEG-2 video format.
  int32_t FillVideoFormat(host::CompFileInfoRec* info, int32_t index);
  /// Slot 3 of a build: entry `index` of `list`.
  int32_t FillAudioFormat(host::StdParams* stdParams, host::CompAudioInfoRec* info, int32_t index,
                          const std::vector<AudioFormatEntry>& list);
  /// Message `number` into a host name field of kHostNameLength bytes.
  void CopyMessage(uint32_t number, char* name);
  [[nodiscard]] bool BoardCanAc3() const;

  CqvLog& m_log;
  const LibraryCalls& m_calls;
  host::MessageBoxes& m_boxes;

  // The compiler's members, in order.
  std::unique_ptr<CqvManager> m_pManager;
  std::unique_ptr<CqvUI> m_pUI;
  char m_szHostFileName[260] = {};
  char m_szOutFileName[260] = {};
  char m_szOutFileName2[260] = {};
  SqvStatus m_status{};
  uint32_t m_isMessageShown = 0;
  uint32_t m_isResultIgnored = 0;

 private:
  int32_t Dispatch(int32_t selector, host::StdParams* stdParams, intptr_t param1, intptr_t param2);
  void TraceResult(int32_t selector, intptr_t param1);
  void Release(bool warn);
};

}  // namespace qv::plugins
