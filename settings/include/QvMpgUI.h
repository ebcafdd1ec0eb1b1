#pragma once
// The settings library QvMpgUI: its 21 exports.
//
// The user-interface exports return 16-bit results, 0 for success (QvMpgUIRecords.h); the seven parameter-INI
// exports return signed 32-bit statuses. Everything runs on the caller's thread, one caller thread at a time; the
// dialogs are modal. Records stay the caller's.
//
// Calling order: qvUiInitialize first (the mode code and the model exist only after it); qvUiVtrCallBackSetup
// before a dialog that may use the deck; then any number of qvUiSetting, qvUiTCSetting, SetEntryPoint, qvUiConvert
// and qvUiGetMes; qvUiExit last. qvUiGetMes, qvUiGetIniPara, qvUiPutIniPara, qvUiReadVelFile and the INI exports
// need no library state and may be called without qvUiInitialize.

#include <algorithm>
#include <cstring>

#include "QvMpgUIRecords.h"

/// The longest message text and its terminator: the buffer qvUiGetMes writes into must hold this many bytes.
constexpr uint32_t kQvUiMessageBufferSize = 227;
/// The buffer of qvUiReadVelFile.
constexpr uint32_t kQvUiProjectImageSize = 3048;

// The library exports these and nothing else: everything else in it is built with hidden visibility.
#if defined(__GNUC__)
#define QVMPGUI_API __attribute__((visibility("default")))
#else
#define QVMPGUI_API
#endif

extern "C" {

/// Takes the action mode, the deck flag, the board's model and the hardware generation into the library state and
/// writes the mode code to *phUI.
QVMPGUI_API uint16_t qvUiInitialize(SqvUiInit* pInit, uint32_t* phUI);
/// Does nothing.
QVMPGUI_API uint16_t qvUiExit(uint32_t hUI);
/// Runs one modal settings dialog on *pIn: the main dialog for the plug-ins' mode codes, else the page that
/// pCustom->dwPage names. After OK the main dialog's edits reach both records, a page's only *pOut (which gets all
/// of *pIn first); after Cancel isCancelled is 1 and both records are untouched. pIn and pOut may be the same
/// record. A page number the library has no dialog for runs nothing and returns 0 with *pResult unwritten.
/// kQvUiNotAvailable (with isCancelled 1) when the dialog is not in this build; kQvUiBadArgument when a record is
/// NULL. Exports that take records refuse NULL ones with kQvUiBadArgument as well.
QVMPGUI_API uint16_t qvUiSetting(void* hParent, uint32_t hUI, SqvUiCustom* pCustom, uint16_t wOutputKind,
                                 SqvUiParam* pIn, SqvUiParam* pOut, SqvUiResult* pResult, uint16_t tcMode);
/// Converts the user's settings *pParam, for the output that *pClient describes, into the encoder's all-parameter
/// record *pAllParam (cleared first), with the model and hardware generation of qvUiInitialize, the mode code hUI
/// and the settings profile's tables and presets. When the entry list is on, ptcIns names the list inside *pParam:
/// the caller keeps *pParam in place while the record is used. kQvUiOk; kQvUiBadArgument for a NULL record.
QVMPGUI_API uint16_t qvUiConvert(void* hParent, uint32_t hUI, SqvUiClientParam* pClient, SqvUiParam* pParam,
                                 SqvAllParam* pAllParam);
/// Copies message number udwBase + udwIndex with its terminator into szText, which must hold
/// kQvUiMessageBufferSize bytes (qvUiGetMesBounded takes any size). kQvUiNoMessage, the buffer untouched, when
/// the number has no text. The first argument is not read.
QVMPGUI_API uint16_t qvUiGetMes(uintptr_t hAny, uint32_t udwBase, uint32_t udwIndex, char* szText);
/// Runs Set Time-Code for wPurpose (0 start, 1 stop, 3 time-code generation start, 4 entry point). After OK writes
/// the time code and 0 to *pisCancelled; after Cancel writes 1 to *pisCancelled and leaves the time code.
QVMPGUI_API uint16_t qvUiTCSetting(void* hParent, uint16_t wPurpose, uint16_t tcMode, uint32_t isVtrControl,
                                   SqvTimeCode* pTimeCode, uint32_t* pisCancelled);
/// The library application's main window, or NULL when it has none.
QVMPGUI_API void* qvUiGetParentH(void);
/// Reads szKey of szSection of the settings profile, szDefault when it is missing, and copies it into szBuffer:
/// at most 259 characters, NUL-padded to len bytes (at most 260), and always terminated within the len bytes.
QVMPGUI_API void qvUiGetIniPara(const char* szSection, const char* szKey, const char* szDefault, uint32_t len,
                                char* szBuffer);
/// Writes szValue under szSection and szKey of the settings profile; the third text is not read. Non-zero when
/// written.
QVMPGUI_API int32_t qvUiPutIniPara(const char* szSection, const char* szKey, const char* szUnused,
                                   const char* szValue);
/// Takes dwActionMode and dwVtrControl again; the mode code stays as qvUiInitialize made it.
QVMPGUI_API uint16_t qvUiModeChange(SqvUiInit* pInit);
/// Keeps the five deck callbacks for the dialogs that use the deck, replacing earlier ones. A callback left NULL
/// answers as a deck that is not connected.
QVMPGUI_API void qvUiVtrCallBackSetup(QvUiVtrSeekCallBack seek, QvUiVtrGetTcCallBack getTc,
                                      QvUiVtrGetStatusCallBack getStatus, QvUiVtrGetTapeCallBack getTape,
                                      QvUiVtrGetLastMciErrorCallBack getLastMciError);
/// Runs Setting Entry Points on the caller's list (room for 256 entries). A tcMode above 2 is refused and
/// returned; otherwise kQvUiEntryPointOk or kQvUiEntryPointCancel.
QVMPGUI_API uint16_t SetEntryPoint(SqvUiEntryRecord* pEntry, uint32_t isVtrControl, uint16_t tcMode,
                                   QvUiVtrSeekCallBack seek);
/// Reads the head of a project file into the caller's kQvUiProjectImageSize bytes (cleared first) and checks its
/// magic, version, record size and checksum: kQvUiOk, kQvUiCannotOpen (buffer untouched), kQvUiNotProject or
/// kQvUiUnknownVersion.
QVMPGUI_API uint16_t qvUiReadVelFile(const char* szPath, void* pImage);
/// Keeps the audio format word for the program-stream System Parameters page.
QVMPGUI_API uint16_t qvUiAudioFormatSet(void* hParent, uint32_t hUI, uint16_t fuwAudioFormat);

// The parameter INI file: an encode's output files, real-time start method and all-parameter record. A caller writes
// a file as qvInitIniFile, qvSetOutputFileToIni, qvSetREncMethodToIni (optional), qvSetParamToIni: each writer
// appends its sections. The readers look each key up by section and name (the first occurrence wins); a missing key
// gives 0 (isSplitFile 1). Paths name files as the private-profile calls do. Statuses: 0, or a kQvUiErr... code
// (QvMpgUIRecords.h); kQvUiErrIniBadArgument for a NULL path or record.

/// Deletes the file; 0 whether or not it was there.
QVMPGUI_API int32_t qvInitIniFile(const char* szPath);
/// Appends "Output File". kQvUiErrOutputFileIniOpen when the file cannot be written; kQvUiErrIniLineBreak, nothing
/// written, when a path holds a line break. A NULL path text is written empty.
QVMPGUI_API int32_t qvSetOutputFileToIni(const char* szPath, uint32_t fuwOutFormat, const char* szVideo,
                                         const char* szAudio, const char* szVob);
/// Appends "RT Encode Method". kQvUiErrREncMethodIniOpen when the file cannot be written.
QVMPGUI_API int32_t qvSetREncMethodToIni(const char* szPath, SqvREncMethod* pMethod);
/// Appends every section of *pParam, its entry points (those of the list ptcIns names) last.
/// kQvUiErrParamIniOpen when the file cannot be written; kQvUiErrIniLineBreak, nothing written, when szTmpDir holds
/// a line break.
QVMPGUI_API int32_t qvSetParamToIni(const char* szPath, SqvAllParam* pParam);
/// Reads "Output File" into the outputs that are not NULL (paths into 260-byte buffers). kQvUiErrOutputFileIniRead,
/// nothing written, when the file is missing or cannot be read.
QVMPGUI_API int32_t qvGetOutputFileFromIni(const char* szPath, uint32_t* pfuwOutFormat, char* szVideo,
                                           char* szAudio, char* szVob);
/// Reads "RT Encode Method". kQvUiErrREncMethodIniRead, nothing written, when the file is missing or unreadable.
QVMPGUI_API int32_t qvGetREncMethodFromIni(const char* szPath, SqvREncMethod* pMethod);
/// Reads the all-parameter record. Entry points go into a store of the library's (256 entries; a larger count is
/// cut) that ptcIns then names, and that the next read overwrites: copy them before reading another file. A count
/// of 0 or below reads none and leaves ptcIns as it was; muxParam.ubReserved, which the file does not hold, keeps
/// its value. kQvUiErrParamIniRead, nothing written, when the file is missing or cannot be read.
QVMPGUI_API int32_t qvGetParamFromIni(const char* szPath, SqvAllParam* pParam);

}  // extern "C"

/// qvUiGetMes for a buffer of `size` bytes: a longer text is cut and still terminated. Nothing is written when size
/// is 0 or the number has no text.
inline uint16_t qvUiGetMesBounded(uintptr_t hAny, uint32_t udwBase, uint32_t udwIndex, char* szText, size_t size) {
  char text[kQvUiMessageBufferSize];
  const uint16_t result = qvUiGetMes(hAny, udwBase, udwIndex, text);
  if (result != kQvUiOk || !szText || size == 0) return result;
  const size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(szText, text, length);
  szText[length] = '\0';
  return result;
}

/// The message of a negative status code: group base its thousands, index the rest (-16224: 16000 and 224).
inline void qvUiStatusMessage(int32_t status, uint32_t* pudwBase, uint32_t* pudwIndex) {
  const uint32_t number = status < 0 ? 0u - static_cast<uint32_t>(status) : static_cast<uint32_t>(status);
  *pudwBase = number / 1000 * 1000;
  *pudwIndex = number % 1000;
}
