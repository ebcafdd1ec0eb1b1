/*
 * Answers a host's numbered plug-in calls. Entry logs the arguments, Dispatch checks and routes
 * the selector, TraceResult logs a filled record, and MapHostResult turns the internal status into
 * the host's result code, with an error box where one is due. Startup must come first: it makes
 * the manager and UI wrappers that the format, preference, settings and compile selectors rely on,
 * and Shutdown closes them. Several handlers here give only a default answer, while StartupAs,
 * FillVideoFormat and FillAudioFormat fill the host's records from values their callers supply.
 * Two flags, m_isMessageShown and m_isResultIgnored, link the steps of a call.
 */
#include "plugins/CqvCompiler.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/CopyText.h"
#include "plugins/ErrorBox.h"
#include "plugins/PluginStatus.h"
#include "plugins/PluginTexts.h"

namespace qv::plugins {
namespace {

constexpr uint32_t kMsgVideoFormat = 50;
constexpr uint32_t kMsgNotInstalled = 205;
constexpr int32_t kAudioDepths = 12;

// A pointer as the trace shows it: its low 32 bits.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
// Keeps the bit pattern of negative values, so -1 is traced as 0xFFFFFFFF. On a 64-bit build the
// upper half is lost, so two different pointers can look the same in the log.
uint32_t Low32(intptr_t v) { return static_cast<uint32_t>(static_cast<uintptr_t>(v)); }

// Selectors that need the wrappers a successful start-up made.
bool NeedsWrappers(int32_t selector) {
  // A range test, so it depends on the numeric order of the selectors: start-up must stay outside
  // the range, or it could never run to make the wrappers.
  return selector >= host::kSelectorGetVideoFormat && selector <= host::kSelectorDoCompile;
}

// Selectors whose param1 is a record the plug-in writes.
bool WritesRecord(int32_t selector) {
  // A selector missing here reaches its handler even when param1 is 0. Add any new selector whose
  // handler or trace dereferences the record.
  return selector == host::kSelectorStartup || selector == host::kSelectorGetVideoFormat ||
         selector == host::kSelectorGetAudioFormat || selector == host::kSelectorCheckSettings;
}

}  // namespace

CqvCompiler::CqvCompiler(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes)
    : m_log(log), m_calls(calls), m_boxes(boxes) {}

// A wrapper still present here means that no shut-down call came after start-up, hence the
// warnings. After Shutdown both pointers are null and nothing is logged.
CqvCompiler::~CqvCompiler() { Release(true); }

// Closes each wrapper before deleting it, the manager first. Either one may be missing, as after a
// failed start-up, and a second call does nothing because the pointers were reset.
void CqvCompiler::Release(bool warn) {
  if (m_pManager) {
    m_pManager->Close();
    m_pManager.reset();
    if (warn) m_log.WarningLine(texts::kManagerNotShutDown);
  }
  if (m_pUI) {
    m_pUI->Close();
    m_pUI.reset();
    if (warn) m_log.WarningLine(texts::kUiNotShutDown);
  }
}

int32_t CqvCompiler::Entry(int32_t selector, host::StdParams* stdParams, intptr_t param1, intptr_t param2) {
  m_log.Trace(texts::kEntryCalled, selector);
  m_log.Trace(texts::kStdParams, Low32(stdParams));
  m_log.Trace(texts::kParam1, Low32(param1));
  m_log.Trace(texts::kParam2, Low32(param2));
  m_log.Trace(texts::kRule);
  const int32_t status = Dispatch(selector, stdParams, param1, param2);
  // The raw status is tested, not the mapped result, because the mapping can report success for a
  // call that failed.
  if (status == 0) TraceResult(selector, param1);
  const int32_t result = MapHostResult(status);
  m_log.Trace(texts::kEntryEnd, result);
  m_log.Trace(texts::kStat, status);
  m_log.Trace(texts::kRule);
  return result;
}

// Returns the internal status, not the host's code. The order of checks matters: range first, then
// the wrappers, then the record pointer, so that a handler can use m_pManager, m_pUI and its
// record without testing them again.
int32_t CqvCompiler::Dispatch(int32_t selector, host::StdParams* stdParams, intptr_t param1, intptr_t param2) {
  if (selector < 0 || selector > 10) {
    m_log.ErrorStatus(kErrInvalidSelector, texts::kInvalidSelector, selector);
    return kErrInvalidSelector;
  }
  // Selectors 9 and 10 are accepted but have no handler, so they succeed without needing a started
  // plug-in.
  if (selector >= 9) return 0;
  // A box shown in an earlier call must not silence this compile. The reset comes before the
  // wrapper check, so a compile that fails with kErrNotStarted can still show its own box.
  if (selector == host::kSelectorDoCompile) m_isMessageShown = 0;
  // Relies on selector order too: from the settings check upwards the host is told that all went
  // well, whatever the status. The flag is set before the checks below so that it also covers
  // their errors.
  m_isResultIgnored = selector >= host::kSelectorCheckSettings ? 1 : 0;
  if (NeedsWrappers(selector) && (!m_pManager || !m_pUI)) {
    m_log.ErrorStatus(kErrNotStarted, texts::kNotStarted, selector);
    return kErrNotStarted;
  }
  if (WritesRecord(selector) && param1 == 0) {
    m_log.ErrorStatus(kErrNullRecord, texts::kNullRecord, selector);
    return kErrNullRecord;
  }
  const auto index = static_cast<int32_t>(param2);
  uint32_t answer = 0;  // the third argument of slots 4 and 8, not read afterwards
  switch (selector) {
    case host::kSelectorStartup:
      return Startup(stdParams, reinterpret_cast<host::CompInfoRec*>(param1));
    case host::kSelectorShutdown:
      return Shutdown(stdParams);
    case host::kSelectorGetVideoFormat:
      return GetVideoFormat(stdParams, reinterpret_cast<host::CompFileInfoRec*>(param1), index);
    case host::kSelectorGetAudioFormat:
      return GetAudioFormat(stdParams, reinterpret_cast<host::CompAudioInfoRec*>(param1), index);
    case host::kSelectorCheckSettings:
      return CheckSettings(stdParams, reinterpret_cast<host::HostOutputRec*>(param1), &answer);
    case host::kSelectorGetFilePrefs:
      return GetFilePrefs(stdParams, reinterpret_cast<host::FilePrefsArg*>(param1));
    case host::kSelectorGetSubTypePrefs:
      return GetSubTypePrefs(stdParams, reinterpret_cast<host::SubTypePrefsArg*>(param1));
    case host::kSelectorGetAudSubTypePrefs:
      return GetAudSubTypePrefs(stdParams, reinterpret_cast<host::SubTypePrefsArg*>(param1));
    case host::kSelectorDoCompile:
      return DoCompile(stdParams, reinterpret_cast<host::HostCompileRec*>(param1), &answer);
    default:
      return 0;
  }
}

// Runs only after status 0. For the three selectors handled here Dispatch has by then refused a
// null param1, so the record can be read without a test.
void CqvCompiler::TraceResult(int32_t selector, intptr_t param1) {
  if (selector == host::kSelectorStartup) {
    const auto* r = reinterpret_cast<const host::CompInfoRec*>(param1);
    m_log.Trace("compInfoRec --------\n");
    m_log.Trace("compilerID = 0x%08X\n", static_cast<uint32_t>(r->compilerID));
    m_log.Trace("fileType = 0x%08X\n", r->fileType);
    m_log.Trace("classID = 0x%08X\n", r->classID);
    m_log.Trace("hasSetup = %d\n", r->hasSetup);
    m_log.Trace("compilesVideo = %d\n", r->compilesVideo);
    m_log.Trace("compilesAudio = %d\n", r->compilesAudio);
    m_log.Trace("hasAllocator = %d\n", r->hasAllocator);
    m_log.Trace("canCopyFrames = %d\n", r->canCopyFrames);
    m_log.Trace("canOpen = %d\n", r->canOpen);
    m_log.Trace("singleFrame = %d\n", r->singleFrame);
    // The precision stops the read at the field's length, even if the name in the record has no
    // terminator.
    m_log.Trace("compilerName = \"%.*s\"\n", host::kHostNameLength, r->compilerName);
  } else if (selector == host::kSelectorGetVideoFormat) {
    const auto* r = reinterpret_cast<const host::CompFileInfoRec*>(param1);
    m_log.Trace("compFileInfoRec --------\n");
    m_log.Trace("compilerID = 0x%08X\n", static_cast<uint32_t>(r->compilerID));
    m_log.Trace("subtype = 0x%08X\n", static_cast<uint32_t>(r->subtype));
    m_log.Trace("name = \"%.*s\"\n", host::kHostNameLength, r->name);
    m_log.Trace("canForceKeyframes = %d\n", r->canForceKeyframes);
    m_log.Trace("depthsSupported = %d\n", r->depthsSupported);
    m_log.Trace("paletteAtDepth = %d\n", r->paletteAtDepth);
    m_log.Trace("frameMultiple = %d\n", r->frameMultiple);
    m_log.Trace("minWidth = %d\n", r->minWidth);
    m_log.Trace("minHeight = %d\n", r->minHeight);
    m_log.Trace("maxWidth = %d\n", r->maxWidth);
    m_log.Trace("maxHeight = %d\n", r->maxHeight);
    m_log.Trace("canDoFields = %d\n", r->canDoFields);
    m_log.Trace("canDoQuality = %d\n", r->canDoQuality);
    m_log.Trace("canSetDataRate = %d\n", r->canSetDataRate);
    m_log.Trace("hasSetup = %d\n", r->hasSetup);
    m_log.Trace("canDelta = %d\n", r->canDelta);
    m_log.Trace("fixedTimebase = %d\n", r->fixedTimebase);
    m_log.Trace("fixedScale = %d\n", r->fixedScale);
    m_log.Trace("fixedSampleSize = %d\n", r->fixedSampleSize);
    m_log.Trace("defaultQuality = %d\n", r->defaultQuality);
    m_log.Trace("defaultKeyFrameRate = %d\n", r->defaultKeyFrameRate);
  } else if (selector == host::kSelectorGetAudioFormat) {
    const auto* r = reinterpret_cast<const host::CompAudioInfoRec*>(param1);
    m_log.Trace("compAudioInfoRec --------\n");
    m_log.Trace("compilerID = 0x%08X\n", static_cast<uint32_t>(r->compilerID));
    m_log.Trace("subtype = 0x%08X\n", static_cast<uint32_t>(r->subtype));
    m_log.Trace("hasSetup = %d\n", r->hasSetup);
    m_log.Trace("name = \"%.*s\"\n", host::kHostNameLength, r->name);
    m_log.Trace("audioFormats = 0x%08X\n", Low32(r->audioFormats));
    // The pointer belongs to the record and can still be null after a successful call, so it is
    // tested before its fields are read.
    if (r->audioFormats) {
      m_log.Trace("audioDepths = %d\n", r->audioFormats->audioDepths);
      m_log.Trace("audioRate = %d\n", r->audioFormats->audioRate);
    }
  }
}

// Translates by ranges of status numbers, so a new error code gets its host result from the range
// it is placed in.
int32_t CqvCompiler::MapHostResult(int32_t status) {
  m_log.Trace(texts::kInternalErrorCode, status);
  // Statuses 2100 to 2199 mark the normal end of a format list and must not raise a box. Nor does
  // a failure whose message the UI has already shown.
  if (m_isMessageShown != 1 && status / 100 != 21) (void)ShowErrorBox(status, m_calls, m_boxes);
  int32_t result;
  // Integer division drops the fraction towards zero, so each test covers a block: -13000 to
  // -13999 is a write error, -20000 to -29999 a memory error, -1100 to -1199 a file error. For
  // example, -13042 / 1000 gives -13. A status outside every block becomes the general error.
  if (status == 0) {
    result = host::kResultNoError;
  } else if (status / 1000 == -13) {
    result = host::kResultWriteError;
  } else if (status / 10000 == -2) {
    result = host::kResultMemoryError;
  } else if (status / 100 == -11) {
    result = host::kResultFileError;
  } else if (status / 100 == 21) {
    result = host::kResultEndOfList;
  } else {
    result = host::kResultError;
  }
  // Applied last, so the box and the trace have already dealt with the real status.
  return m_isResultIgnored == 1 ? host::kResultNoError : result;
}

// Makes the manager first, because the UI wrapper is built from its board description. It does not
// touch the record; StartupAs fills that. If either wrapper is left from an earlier start, the
// call is refused and the existing one is kept.
int32_t CqvCompiler::Startup(host::StdParams*, host::CompInfoRec*) {
  if (m_pManager || m_pUI) {
    m_log.ErrorStatus(kErrInvalidInitialStatus, texts::kInvalidInitialStatus);
    return kErrInvalidInitialStatus;
  }
  m_pManager.reset(new (std::nothrow) CqvManager(m_log, m_calls, m_boxes));
  if (!m_pManager) {
    m_log.ErrorStatus(kErrManagerAlloc, texts::kManagerAlloc);
    return kErrManagerAlloc;
  }
  const SqvQVInfo board = m_pManager->boardDescription().qvinfo;
  // Zeroed because this class's GetVersion and GetModuleName write nothing into the fields passed
  // to them.
  UiStartup startup{};
  (void)GetVersion(startup.version);
  (void)GetModuleName(startup.moduleName);
  m_log.Trace(texts::kVersionBanner, startup.version, startup.moduleName);
  // A kind without its own case, such as the kKindUnknown this class returns, selects kUiFormatEs.
  switch (GetFormatKind()) {
    case kKindVob: startup.formatWord = kUiFormatVob; break;
    case kKindProgram: startup.formatWord = kUiFormatPs; break;
    default: startup.formatWord = kUiFormatEs; break;
  }
  startup.boardID = m_pManager->boardDescription().udwBoardID;
  int32_t status = 0;
  // A constructor cannot return a value, so it reports through status. That is separate from a
  // null pointer, which means the allocation failed and the constructor never ran.
  m_pUI.reset(new (std::nothrow) CqvUI(m_log, m_calls, m_boxes, board, startup, &status));
  if (!m_pUI) {
    m_log.ErrorStatus(kErrUiAlloc, texts::kUiAlloc);
    status = kErrUiAlloc;
  } else if (m_pManager->boardCount() <= 0) {
    m_log.ErrorStatus(kErrNoBoard, texts::kNoBoard);
    status = m_pUI->ShowError(kMsgNotInstalled);
    // The UI has just told the user, so MapHostResult must not add a second box for the same
    // failure.
    m_isMessageShown = 1;
  }
  // With the manager gone, selectors that need the wrappers answer kErrNotStarted. If the UI
  // wrapper was made, another start-up is refused until Shutdown removes it; if its allocation
  // failed, both pointers are null and start-up can be tried again.
  if (status != 0) {
    // The UI wrapper, when made, stays until shut-down.
    m_pManager->Close();
    m_pManager.reset();
  }
  return status;
}

int32_t CqvCompiler::Shutdown(host::StdParams*) {
  Release(false);
  return 0;
}

// Offers no format at any index: the record is marked with kNoSubtype and the status ends the
// list. FillVideoFormat provides the one-entry answer.
int32_t CqvCompiler::GetVideoFormat(host::StdParams*, host::CompFileInfoRec* info, int32_t) {
  info->subtype = host::kNoSubtype;
  return kEndOfList;
}

int32_t CqvCompiler::GetAudioFormat(host::StdParams*, host::CompAudioInfoRec* info, int32_t) {
  info->subtype = host::kNoSubtype;
  return kEndOfList;
}

int32_t CqvCompiler::CheckSettings(host::StdParams*, host::HostOutputRec* output, uint32_t* accept) {
  // The parent window is fetched anew on each settings check, before validation. Dispatch has
  // already made sure that m_pUI exists.
  m_pUI->SetParent(m_calls.uiGetParentH());
  return ValidateSettings(output, nullptr, accept);
}

int32_t CqvCompiler::GetFilePrefs(host::StdParams*, host::FilePrefsArg*) { return 0; }
int32_t CqvCompiler::GetSubTypePrefs(host::StdParams*, host::SubTypePrefsArg*) { return 0; }
int32_t CqvCompiler::GetAudSubTypePrefs(host::StdParams*, host::SubTypePrefsArg*) { return 0; }

int32_t CqvCompiler::DoCompile(host::StdParams*, host::HostCompileRec*, uint32_t* started) {
  // The compile loop comes with the host readers: until then a compile encodes nothing.
  *started = 0;
  return 0;
}

int32_t CqvCompiler::ValidateSettings(host::HostOutputRec*, void*, uint32_t* accept) {
  // The settings checks come with the builds' checks: until then every request is accepted.
  *accept = 1;
  return 0;
}

// This and the next three report success without writing to their output arguments, so a caller
// must initialise those itself.
int32_t CqvCompiler::GetOutFormat(host::HostCompileRec*, uint16_t*) { return 0; }
int32_t CqvCompiler::GetOutputFileNames(host::HostCompileRec*, char**) { return 0; }
int32_t CqvCompiler::GetVersion(char*) { return 0; }
int32_t CqvCompiler::GetModuleName(char*) { return 0; }
int32_t CqvCompiler::GetFormatKind() { return kKindUnknown; }

bool CqvCompiler::BoardCanAc3() const {
  // Without a manager the answer is false, so callers need not check for a successful start-up
  // first.
  return m_pManager && (m_pManager->boardDescription().fudwFuncID & kQvFuncAC3) != 0;
}

// `name` must have room for kHostNameLength bytes; longer texts are cut to one less, plus the
// terminator. The result of uiGetMes is ignored: the zeroed buffer gives an empty name if nothing
// is written.
void CqvCompiler::CopyMessage(uint32_t number, char* name) {
  char text[kQvUiMessageBufferSize] = {};
  (void)m_calls.uiGetMes(0, kMessageBase, number, text);
  CopyCut(name, host::kHostNameLength, text);
}

int32_t CqvCompiler::StartupAs(host::StdParams* stdParams, host::CompInfoRec* info, host::FourCC fileType,
                               uint32_t nameMessage, uint32_t ac3NameMessage) {
  // The qualified call runs this class's Startup even on a derived object, so a derived Startup
  // can call StartupAs without recursing.
  const int32_t status = CqvCompiler::Startup(stdParams, info);
  if (status != 0 || !m_pManager) return status;
  info->fileType = fileType;
  info->classID = kClassId;
  info->hasSetup = 1;
  info->compilesVideo = 1;
  info->compilesAudio = 1;
  info->hasAllocator = 0;
  info->singleFrame = 0;
  CopyMessage(BoardCanAc3() ? ac3NameMessage : nameMessage, info->compilerName);
  return 0;
}

int32_t CqvCompiler::FillVideoFormat(host::CompFileInfoRec* info, int32_t index) {
  // There is one video format, so index 0 fills the record and any other index ends the list.
  if (index != 0) {
    info->subtype = host::kNoSubtype;
    return kEndOfList;
  }
  info->subtype = static_cast<int32_t>(kSubtypeMpeg2);
  CopyMessage(kMsgVideoFormat, info->name);
  info->depthsSupported = 16;
  info->paletteAtDepth = 0;
  info->frameMultiple = 1;
  info->minWidth = info->minHeight = info->maxWidth = info->maxHeight = 0;
  info->canDoFields = info->canDoQuality = info->canSetDataRate = info->hasSetup = info->canDelta = 0;
  info->fixedTimebase = 0;
  info->defaultQuality = 0;
  info->defaultKeyFrameRate = 0;
  return 0;
}

int32_t CqvCompiler::FillAudioFormat(host::StdParams* stdParams, host::CompAudioInfoRec* info, int32_t index,
                                     const std::vector<AudioFormatEntry>& list) {
  // An AC3 entry on a board without AC3 ends the list exactly as an index past the end does. If
  // the third of three entries needs AC3, index 2 then returns kEndOfList, so such entries belong
  // after the ones every board supports.
  if (index < 0 || static_cast<size_t>(index) >= list.size() || (list[index].needsAc3Board && !BoardCanAc3())) {
    info->subtype = host::kNoSubtype;
    return kEndOfList;
  }
  const AudioFormatEntry& entry = list[static_cast<size_t>(index)];
  // Allocated with the host's own newPtr and left in the record; nothing here frees it. A block
  // already present is reused, so the pointer must be null or valid on entry. On failure the
  // function returns before the other fields are written.
  if (!info->audioFormats) {
    info->audioFormats =
        static_cast<host::AudioFormats*>(stdParams->hostFuncs->memoryFuncs->newPtr(sizeof(host::AudioFormats)));
    if (!info->audioFormats) {
      m_log.ErrorStatus(entry.allocStatus, texts::kAudioFormatAlloc);
      return entry.allocStatus;
    }
  }
  info->subtype = static_cast<int32_t>(entry.subtype);
  info->hasSetup = 0;
  CopyMessage(entry.message, info->name);
  info->audioFormats->audioDepths = kAudioDepths;
  info->audioFormats->audioRate = entry.rate;
  return 0;
}

}  // namespace qv::plugins
