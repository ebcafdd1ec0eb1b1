/*
 * Builds a plain-text entry in a std::string and appends it to the file at Inputs().path. Both
 * public writers test the enabled flag first and then join text made from m_in: Beginning gives
 * the result lines that both forms share, SettingsSections adds the settings of the normal form,
 * and Append does the file access. Codes become lines through tables indexed by the code, so the
 * order of a table's entries carries meaning. The caller fills the inputs before a write; the
 * normal form then replaces the status in them, while the error form prints the status it finds
 * there.
 */
#include "controller/EncodeReport.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "controller/InstallInfo.h"
#include "platform/sys/File.h"
#include "platform/ui/NumberedMessages.h"

namespace sys = qv::sys;

namespace qv::controller {
namespace {

// The report's buffer for the installed version, terminator included.
constexpr uint32_t kInstallVersionBytes = 80;

// The one mode that selects the PAL tables and texts; any other value, 3 and 4 included, is
// printed with the NTSC ones.
constexpr uint16_t kPalTimeCodeMode = 2;

/// printf into a string of the size the text needs.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  return ui::NumberedMessages::Format(format, args...);
}

// Ends the text with a single line feed. Section relies on this: the feed it adds itself then
// makes an empty line instead of ending an open one.
void Line(std::string& out, const std::string& text) {
  out += text;
  out += '\n';
}

/// The line of a value that the table names; a value outside the table has no line.
template <size_t N>
void Choice(std::string& out, const char* const (&table)[N], uint32_t value) {
  // N is deduced from the table, so a new entry widens the accepted range with no other change.
  // With kSamplingRate, 2 prints the 32kHz line and 3 prints nothing. The entries must not be
  // null, because Line would build a std::string from the pointer; tables with gaps go through
  // SparseChoice.
  if (value < N) Line(out, table[value]);
}

void OnOff(std::string& out, const char* on, const char* off, bool isOn) { Line(out, isOn ? on : off); }

/// A section header after an empty line.
void Section(std::string& out, const char* header) {
  out += '\n';
  Line(out, header);
}

// Each field is zero-padded to two digits, so hour 1, minute 2, second 3, frame 4 gives
// 01:02:03:04.
std::string TimeCode(const SqvTimeCode& tc) {
  return Format("%02d:%02d:%02d:%02d", tc.bHour, tc.bMinute, tc.bSecond, tc.bFrame);
}

// Joins the two 32-bit halves of one stream's byte count. The high half is widened to 64 bits
// before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 5 give
// 4294967301. The signed result matches the PRId64 conversions in Beginning.
int64_t StreamBytes(const SqvStatus& status, int stream) {
  return static_cast<int64_t>((uint64_t{status.udwByteOfDataHigh[stream]} << 32) | status.udwByteOfData[stream]);
}

// Indexed by outputKind, which also drives the switch over the size lines in Beginning; the order
// here and the case numbers there must stay in step.
constexpr const char* kCaptureFileType[] = {"Capture FileType = VOB ", "Capture FileType = Video ES + Audio ES",
                                            "Capture FileType = Video ES", "Capture FileType = Audio ES"};
constexpr const char* kSamplingRate[] = {"ResultSamplingRate = 48kHz", "ResultSamplingRate = 44.1kHz",
                                         "ResultSamplingRate = 32kHz"};
// Index 0 is "no warning", which has no line.
constexpr const char* kWarning[] = {nullptr,
                                    "Warning = Mismatch Audio Sampling",
                                    "Warning = Mismatch Audio Emphasis",
                                    "Warning = VBV buffer underflow",
                                    "Warning = VBV buffer overflow",
                                    "Warning =  No Time-Code Input",
                                    "Warning =  Mismatch Time-Code Format",
                                    "Warning =  Invalid Time-Code Detected"};
constexpr const char* kBoardType[] = {"TYPE = KR-540NN", "TYPE = KR-540SA", "TYPE = KR-540CA", "TYPE = KR-540CD",
                                      "TYPE = KR-540DD", "TYPE = KR-760NN", "TYPE = KR-760SA", "TYPE = KR-760CA",
                                      "TYPE = KR-760CD", "TYPE = KR-760DD"};
// Frame type 1 means a file under PAL but drop-frame under NTSC, where a file is 2. The two
// standards therefore need separate tables.
constexpr const char* kPalFrameType[] = {"FrameType = PAL", "FrameType = AVI/WAVE"};
constexpr const char* kNtscFrameType[] = {"FrameType = NTSC Non-Drop", "FrameType = NTSC Drop",
                                          "FrameType = AVI/WAVE"};
// Same order as kCaptureFileType, but indexed by the output block's format; a format above 3
// prints no line.
constexpr const char* kOutputFileType[] = {"Output FileType = VOB ", "Output FileType = Video ES + Audio ES",
                                           "Output FileType = Video ES", "Output FileType = Audio ES"};
// Runs parallel to kPalSize: one resolution code picks the same width from either table, for
// example 1 gives 352 x 480 here and 352 x 576 there. A new size must take the same position in
// both.
constexpr const char* kNtscSize[] = {"Size = 720 x 480", "Size = 352 x 480", "Size = 352 x 240",
                                     "Size = 640 x 480", "Size = 320 x 480", "Size = 320 x 240"};
constexpr const char* kPalSize[] = {"Size = 720 x 576", "Size = 352 x 576", "Size = 352 x 288",
                                    "Size = 640 x 576", "Size = 320 x 576", "Size = 320 x 288"};
// The order agrees with the codes 0-4 that AudioCodeOf gives: PCM, then Dolby Digital by
// sampling-rate index. Higher codes print no line.
constexpr const char* kAudioFormat[] = {"Format = PCM 48kHz", "Format = Dolby Digital 48kHz",
                                        "Format = Dolby Digital 44.1kHz", "Format = Dolby Digital 32kHz",
                                        "Format = Dolby Digital Auto"};
constexpr const char* kFilterMode[] = {"Filter Mode= Off", "Filter Mode= Weak", "Filter Mode= Medium",
                                       "Filter Mode= Strong"};
constexpr const char* kStartLine[] = {"NTSC Start Line= 21", "NTSC Start Line= 22", "NTSC Start Line= 23"};
constexpr const char* kSplicing[] = {"Splicing = Beginning", "Splicing = Middle", "Splicing = End"};
constexpr const char* kBitStreamMode[] = {"Bit Stream Mode = complete main (CM)",
                                          "Bit Stream Mode = music and effects (ME)",
                                          "Bit Stream Mode = visually impaired (VI)",
                                          "Bit Stream Mode = hearing impaired (HI)",
                                          "Bit Stream Mode = dialogue (D)",
                                          "Bit Stream Mode = commentary (C)",
                                          "Bit Stream Mode = emergency (E)",
                                          "Bit Stream Mode = voice over (VO) / karaoke"};
// Codes 0-2 are below the rates the encoder offers and have no line.
constexpr const char* kAc3BitRate[] = {nullptr,
                                       nullptr,
                                       nullptr,
                                       "Bit Rate = 56000 bps",
                                       "Bit Rate = 64000 bps",
                                       "Bit Rate = 80000 bps",
                                       "Bit Rate = 96000 bps",
                                       "Bit Rate = 112000 bps",
                                       "Bit Rate = 128000 bps",
                                       "Bit Rate = 160000 bps",
                                       "Bit Rate = 192000 bps",
                                       "Bit Rate = 224000 bps",
                                       "Bit Rate = 256000 bps",
                                       "Bit Rate = 320000 bps",
                                       "Bit Rate = 384000 bps",
                                       "Bit Rate = 448000 bps",
                                       "Bit Rate = 512000 bps",
                                       "Bit Rate = 576000 bps",
                                       "Bit Rate = 640000 bps"};
constexpr const char* kDynamicRange[] = {"Dynamic Range Compression = none",
                                         "Dynamic Range Compression = Film Standard",
                                         "Dynamic Range Compression = Film Light",
                                         "Dynamic Range Compression = Music Standard",
                                         "Dynamic Range Compression = Music Light",
                                         "Dynamic Range Compression = Speech"};
constexpr const char* kDeemphasis[] = {"Digital De-emphasis = Off", "Digital De-emphasis = On",
                                       "Digital De-emphasis = Auto"};
constexpr const char* kSurround[] = {"Dolby Surround Mode = not indicated",
                                     "Dolby Surround Mode = Not Dolby Surround encoded",
                                     "Dolby Surround Mode = Dolby Surround encoded"};
constexpr const char* kRoomType[] = {"Room Type = Not Indicated", "Room Type = Large Room",
                                     "Room Type = Small Room"};

/// Picks the line of `value`, where a null entry has no line.
template <size_t N>
void SparseChoice(std::string& out, const char* const (&table)[N], uint32_t value) {
  // The bound is tested before the entry is read, so the null test never looks past the table.
  // With kAc3BitRate, 3 prints 56000 bps and 18 prints 640000 bps, while 2 (a null entry) and 19
  // (past the end) print nothing.
  if (value < N && table[value]) Line(out, table[value]);
}

}  // namespace

// The moment comes from the clock given to the constructor, so whoever supplies that clock decides
// the time printed in the entry.
std::tm EncodeReport::Now() const {
  const std::time_t t = std::chrono::system_clock::to_time_t(m_clock.WallTime());
  // localtime_r fills this local struct, whereas localtime would return a pointer to storage
  // shared by the whole process.
  std::tm local{};
  (void)localtime_r(&t, &local);
  return local;
}

// Builds the result lines from m_in and the given time, without reading a status itself, so
// m_in.status must already be the one to print. A null stopMode marks the error form and leaves
// out the "Stop Mode" line.
std::string EncodeReport::Beginning(const std::tm& now, const ReportStopMode* stopMode) const {
  const SqvStatus& status = m_in.status;
  std::string out;
  Line(out, "[Result Normal]");
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the % 100: values 2 and 124
  // print as 03 and 24. The inner strings are temporaries that live until the whole statement
  // ends, so their c_str() pointers stay valid while the outer Format runs.
  Line(out, Format("ProcessClock (MM/DD/YY hh:mm:dd) = %s %s",
                   Format("%02d/%02d/%02d", now.tm_mon + 1, now.tm_mday, now.tm_year % 100).c_str(),
                   Format("%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec).c_str()));
  Choice(out, kCaptureFileType, m_in.outputKind);
  // The whole status word is the index, without a mask, so a word above 2 prints no rate line.
  Choice(out, kSamplingRate, status.udwAStatusBits);
  OnOff(out, "ResultEmphasis = On", "ResultEmphasis = Off", status.isAEmphasis != 0);
  // Which slot holds a stream depends on its kind: slot 0 has the VOB or the audio stream, slot 1
  // the video elementary stream. Kind 1 therefore prints slot 1 before slot 0 to list video first.
  // ChooseOutputs assigns its two output paths in the same way for formats 0-3.
  switch (m_in.outputKind) {
    case 0:
    case 3:
      Line(out, Format("ResultEncodeSize = %" PRId64 "byte", StreamBytes(status, 0)));
      break;
    case 2:
      Line(out, Format("ResultEncodeSize = %" PRId64 "byte", StreamBytes(status, 1)));
      break;
    case 1:
      Line(out, Format("ResultEncodeSize(VideoES) = %" PRId64 "byte", StreamBytes(status, 1)));
      Line(out, Format("ResultEncodeSize(AudioES) = %" PRId64 "byte", StreamBytes(status, 0)));
      break;
    // An unknown kind prints no size, just as Choice printed no file type for it above.
    default:
      break;
  }
  SparseChoice(out, kWarning, m_in.lastWarning);
  if (stopMode) {
    OnOff(out, "Stop Mode = Time-Code or Duration", "Stop Mode = Manual",
          *stopMode == ReportStopMode::kTimeCodeOrDuration);
  }
  return out;
}

// Turns the settings and the output block into text, section by section in a fixed order, and
// touches no file. The pal flag is worked out once and steers the picture size, the time-code
// format and, in a real-time session, the frame type, so these lines agree with each other.
std::string EncodeReport::SettingsSections(const std::string& installVersion) const {
  const SqvUiIoParam& io = m_in.settings.IoParam;
  const SqvUiAvParam& av = m_in.settings.avParam;
  const SqvCtrlParam& ctrl = m_in.output;
  const bool pal = m_in.timeCodeMode == kPalTimeCodeMode;
  std::string out;

  Section(out, "[Product]");
  Choice(out, kBoardType, m_in.boardType);
  Line(out, "Install Version = " + installVersion);

  Section(out, "[ID]");
  // Pads to five digits but never cuts: 42 prints as 00042 and 123456 in full.
  Line(out, Format("Board ID = %05u", m_in.boardId));

  Section(out, "[Input Parameter]");
  // An off-line encode has a fixed line, so uwFrameType is not looked at for it.
  if (m_session == ReportSession::kOffLine) {
    Line(out, "FrameType = AVI/WAVE");
  } else if (pal) {
    Choice(out, kPalFrameType, ctrl.uwFrameType);
  } else {
    Choice(out, kNtscFrameType, ctrl.uwFrameType);
  }

  Section(out, "[Output Parameter]");
  Choice(out, kOutputFileType, ctrl.uwOutputFormat);

  Section(out, "[Start/Stop Parameter]");
  // Start mode 0 is decided first, so uwStopSelect counts only for a manual start. In that case a
  // value of 1 means a stop by duration and anything else a manual stop.
  if (ctrl.uwStartMode == 0) {
    Line(out, "Start = Time-Code Start");
    Line(out, "Start Time-Code = " + TimeCode(ctrl.tcStart));
    Line(out, "Stop = Time-Code Stop");
    Line(out, "Stop Time-Code = " + TimeCode(ctrl.tcStop));
  } else if (ctrl.uwStopSelect == 1) {
    Line(out, "Start = Manual Start");
    Line(out, "Stop = Duration Stop");
    // Here tcStop holds a length of time rather than a time-code position, and its frame field is
    // not printed.
    Line(out, Format("Stop Time = %02d:%02d:%02d", ctrl.tcStop.bHour, ctrl.tcStop.bMinute, ctrl.tcStop.bSecond));
  } else {
    Line(out, "Start = Manual Start");
    Line(out, "Stop = Manual Stop");
  }

  Section(out, "[Video Parameter]");
  Line(out, Format("Preference = %d", ctrl.uwPreference));
  Choice(out, pal ? kPalSize : kNtscSize, ctrl.uwResolution);
  Line(out, ctrl.uwRateMode != 0 ? "VBR" : "CBR");
  // The cast makes the unsigned rate match %d; the text is the true rate up to 2147483647.
  Line(out, Format("Bit-Rate = %d", static_cast<int32_t>(ctrl.udwBitRate)));

  Section(out, "[Audio Parameter]");
  Choice(out, kAudioFormat, ctrl.uwAudioFormat);

  Section(out, "[Advanced Input Parameter]");
  OnOff(out, "Setup Level = M2", "Setup Level = Beta", io.fuwInComponent != 0);
  OnOff(out, "Video Type = 0.0", "Video Type = 7.5", io.fuwInSetUp != 0);

  Section(out, "[Advanced Video Parameter]");
  OnOff(out, "Generate Time-Code = ON", "Generate Time-Code = OFF", av.isOutTcGenerate != 0);
  // fuwOutTcMode is consulted only outside PAL, because drop-frame counting exists for the NTSC
  // frame rate alone.
  if (pal) {
    Line(out, "Generate Time-Code Format = PAL");
  } else {
    OnOff(out, "Generate Time-Code Format = NTSC Drop", "Generate Time-Code Format = NTSC Non-Drop",
          av.fuwOutTcMode != 0);
  }
  Line(out, "Start Time-Code = " + TimeCode(av.tcOutInit));
  Choice(out, kFilterMode, av.fuwHorFilterMode);
  Choice(out, kStartLine, av.fuwNTSCStartLine);
  // Flags compared with 1 print "Off" for every other value, even a nonzero one, while fields
  // compared with 0 take any nonzero value as the first text. Keep each field's own comparison
  // when editing, or the text for values above 1 changes.
  OnOff(out, "CCIR 601 Clipping = On", "CCIR 601 Clipping = Off", av.isClipping == 1);
  OnOff(out, "Closed GOP = On", "Closed GOP = Off", av.isClosedGOP == 1);
  OnOff(out, "Splicing Mode = On", "Splicing Mode = Off", av.isSplicingMode == 1);
  Choice(out, kSplicing, av.fuwStreamAttribute);
  OnOff(out, "Aspect Ratio = 16:9", "Aspect Ratio = 4:3", av.fuwAspectRatio != 0);
  OnOff(out, "Entry Point List = Used", "Entry Point List = Not Used", av.entryPoint.isEntryPointList == 1);
  Line(out, Format("Entry Point Cnt = %03d", av.entryPoint.wNumTotalEntryCnt));
  Line(out, "Entry Point List");
  // Every slot of the list, whatever the count, ten to a line; the last line of six stays open and the next
  // section's two line feeds end it.
  int n = 0;
  for (const SqvTimeCode& tc : av.entryPoint.tcEntry) {
    out += Format("%02d%02d%02d%02d ", tc.bHour, tc.bMinute, tc.bSecond, tc.bFrame);
    // The counter rises before the test, so a line break follows the tenth slot, the twentieth and
    // so on, and never the first. Each slot takes eight digits and a blank, such as "01020304 ".
    if (++n % 10 == 0) out += " \n";
  }

  // Ends the open last line of the list; the line feed that Section puts first then becomes the
  // empty line before the header.
  out += "\n";
  Section(out, "[AC-3 Parameter]");
  OnOff(out, "Audio Coding Mode = 2/0(L/R) ", "Audio Coding Mode = 1/0(C) ", av.fuwAudioCodingMode != 0);
  OnOff(out, "Channel Assignment = Right", "Channel Assignment = Left", av.fuwAudioCodingCenterChannelMode != 0);
  Choice(out, kBitStreamMode, av.fuwBitStreamMode);
  SparseChoice(out, kAc3BitRate, av.fuwAc3BitRate);
  Choice(out, kDynamicRange, av.fuwDRangeCompMode);
  OnOff(out, "RF Overmodulation Protection = On", "RF Overmodulation Protection = Off", av.isDRangeCompRF == 1);
  OnOff(out, "Channel Bandwidth  Lowpass Filter = On", "Channel Bandwidth  Lowpass Filter = Off",
        av.isCHBWLowpassFilter == 1);
  OnOff(out, "DC Filter = On", "DC Filter = Off", av.isDCHighpassFilter == 1);
  Choice(out, kDeemphasis, av.fuwDigitalDeempasis);
  Choice(out, kSurround, av.fuwSurroundMode);
  OnOff(out, "Copyright Bit = On", "Copyright Bit = Off", av.isCopyrightProtected == 1);
  OnOff(out, "Original Bit Stream = On", "Original Bit Stream = Off", av.isOriginal == 1);
  OnOff(out, "Audio Production Info. Exists = On", "Audio Production Info. Exists = Off",
        av.isCh1ProductionInfoExist == 1);
  // The stored level is an offset from 80 dB, and both numbers are shown: 25 prints as "25
  // (105dB)".
  Line(out, Format("Mixing Level = %02d (%02ddB)", av.fuwCh1MixLevel, av.fuwCh1MixLevel + 80));
  Choice(out, kRoomType, av.fuwCh1RoomType);
  // The stored value is one less than the attenuation printed: 0 gives -1dB and 26 gives -27dB.
  Line(out, Format("Dialog Normalization = -%ddB", av.fuwCh1DialogNormalization + 1));

  if (m_session == ReportSession::kRealTime) {
    Section(out, "[Adjust Parameter]");
    Line(out, Format("Volume = %03d", m_in.gain));
  }
  // An empty line closes the entry and keeps it apart from the next one in the file; WriteError
  // ends its entry the same way.
  out += '\n';
  return out;
}

// The enabled test comes first, so a report that is off neither calls the reader nor changes
// m_in.status. Past that point the status is replaced even when the result is kStatusFailed, so a
// following WriteError prints its result lines from the new one.
ReportResult EncodeReport::WriteNormal(ReportStopMode stopMode, const ReportStatusReader& readStatus) {
  if (!m_in.enabled) return ReportResult::kOff;
  const std::string version = InstalledVersion(kInstallVersionBytes);
  // Clears the previous status, so that a field the reader leaves alone prints as zero and not as
  // a value from an earlier read.
  m_in.status = SqvStatus{};
  // The tests must keep this order: calling an empty std::function throws, and the error detail
  // means something only after a successful read.
  if (!readStatus || readStatus(&m_in.status) != 0 || m_in.status.dwErrorCodeDetail != 0) return ReportResult::kStatusFailed;
  return Append(Beginning(Now(), &stopMode) + SettingsSections(version));
}

// Reads no status and takes the error fields as the caller left them, so errorCode, errorModule
// and errorDetail must be set in Inputs() before the call.
ReportResult EncodeReport::WriteError() {
  if (!m_in.enabled) return ReportResult::kOff;
  std::string entry = Beginning(Now(), nullptr);
  Line(entry, Format("ErrorCode = %d", m_in.errorCode));
  // The cast prints the unsigned module as a signed number, so 0xFFFFFFFF appears as -1.
  Line(entry, Format("ErrorModule = %d", static_cast<int32_t>(m_in.errorModule)));
  Line(entry, Format("ErrorCodeDetail = %d", m_in.errorDetail));
  entry += '\n';
  return Append(entry);
}

// Opens and closes the file for each entry, so no handle is held between encodes. Append access
// sends the data to the end of the file, and OPEN_ALWAYS creates a missing file while keeping the
// content of an existing one.
ReportResult EncodeReport::Append(const std::string& entry) const {
  const sys::FileHandle file = sys::CreateFileA(m_in.path.c_str(), sys::FILE_APPEND_DATA,
                                                sys::FILE_SHARE_READ | sys::FILE_SHARE_WRITE, sys::OPEN_ALWAYS,
                                                sys::FILE_ATTRIBUTE_NORMAL);
  if (file == sys::kInvalidHandleValue) return ReportResult::kNotOpened;
  uint32_t done = 0;
  const bool written = sys::WriteFile(file, entry.data(), static_cast<uint32_t>(entry.size()), &done);
  // The close has its own statement so that it runs even after a failed write; inside the && below
  // it would be skipped and the handle would leak. Its result counts too, as a write error may
  // surface only at the close.
  const bool closed = sys::CloseHandle(file);
  return written && closed ? ReportResult::kWritten : ReportResult::kWriteFailed;
}

}  // namespace qv::controller
