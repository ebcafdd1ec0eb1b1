/*
 * Holds the fixed strings for logs, boxes and file paths as inline constants, so all sources that
 * include them share one definition. Some are printf formats, whose conversions fix the number and
 * type of the arguments a caller must pass. Paths and captions have no newline; the other texts
 * end in one.
 */
#pragma once
// The plug-ins' own texts: log lines and the boxes that do not come from the message table. Kept as the system
// writes them.

namespace qv::plugins::texts {

// The entry.
inline constexpr char kEntryCalled[] = "xCompileEntry called === selector=%d\n";
// %08X takes an unsigned int, so a pointer-wide value has to be narrowed to 32 bits before it is
// passed, here and for the two parameters below.
inline constexpr char kStdParams[] = "stdParams = 0x%08X\n";
inline constexpr char kParam1[] = "param1 = 0x%08X\n";
inline constexpr char kParam2[] = "param2 = 0x%08X\n";
inline constexpr char kRule[] = "=========================================\n";  // 41 '='
inline constexpr char kEntryEnd[] = "xCompileEntry end === rtc=%d\n";
inline constexpr char kStat[] = "stat = %d\n";
inline constexpr char kInternalErrorCode[] = "InternalErrorCode = %d\n";
inline constexpr char kInvalidSelector[] = "Invalid selector (%d)\n";
inline constexpr char kNotStarted[] = "Not started (selector %d)\n";
inline constexpr char kNullRecord[] = "Null record (selector %d)\n";

// The compiler.
inline constexpr char kInvalidInitialStatus[] = "Invalid initial status\n";
inline constexpr char kManagerAlloc[] = "Cannot alloc memory for CqvManager\n";
inline constexpr char kUiAlloc[] = "Cannot alloc memory for CqvUI\n";
// Takes two strings, the name before the version.
inline constexpr char kVersionBanner[] = "### %s Version %s ###\n";
inline constexpr char kNoBoard[] = "Board or Driver is not installed\n";
// Does not say which format failed; the statuses -21142, -21143, -21149 and -21150 tell them
// apart.
inline constexpr char kAudioFormatAlloc[] = "Cannot alloc memory for audio format\n";
inline constexpr char kManagerNotShutDown[] = "Shutdown proc. for Manager obj. not called\n";
inline constexpr char kUiNotShutDown[] = "Shutdown proc. for Ui obj. not called\n";

// The settings wrapper.
inline constexpr char kUiConstruct[] = "CqvUI =============-\n";
// The path is spelled out again in the failure text below, so change both together.
inline constexpr char kOfflineIni[] = "c:\\offline.ini";
inline constexpr char kOfflineReadFailed[] = "cannot read c:\\offline.ini\n";
inline constexpr char kOfflineCaption[] = "KR-540/760";

// The manager wrapper.
inline constexpr char kNoManagerMode[] = "NOMANAGER Mode\n";
inline constexpr char kIniOutMode[] = "INIOUT Mode\n";
inline constexpr char kDirectOutMode[] = "DIRECTOUT Mode\n";
inline constexpr char kCannotInitManager[] = "Cannot Initialize Manager! \n";
inline constexpr char kBoardTypeLine[] = "Board Type = %d\n";
inline constexpr char kBoardFunctionLine[] = "Board Spec is 0x%08X\n";
// kIniMade repeats this path and has to change with it.
inline constexpr char kParamIni[] = "c:\\qv-param.ini";
inline constexpr char kIniMade[] = "You've got a parameter file named c:\\qv-param.ini.\n";
inline constexpr char kIniMadeCaption[] = "Information";
inline constexpr char kIniFailed[] = "Making ini-file failed.\n";
inline constexpr char kIniFailedCaption[] = "Error";
inline constexpr char kOutFormat[] = "fuwOutFormat = 0x%08X\n";

}  // namespace qv::plugins::texts
