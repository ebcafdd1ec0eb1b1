#include "manager/RecordDump.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "manager/EntryPointRegistry.h"

namespace qv::manager {
namespace {

/// Writes the lines of one record dump; every line carries its own newline, the logger adds none.
class Tracer {
 public:
  explicit Tracer(CLogObject& log) : m_log(log) {}

  bool On() const { return (m_log.Mode() & CLogObject::kModeTrace) != 0; }
  CLogObject& log() { return m_log; }

  void Header(const char* type) { m_log.PrintTrace("- %s ----------\n", type); }
  void Member(const char* name) { m_log.PrintTrace("%s.\n", name); }
  void Flag16(const char* name, uint16_t v) { m_log.PrintTrace("%s = 0x%04X\n", name, v); }
  void Flag32(const char* name, uint32_t v) { m_log.PrintTrace("%s = 0x%08X\n", name, v); }
  void Signed(const char* name, int32_t v) { m_log.PrintTrace("%s = %d\n", name, v); }
  void Unsigned(const char* name, uint32_t v) { m_log.PrintTrace("%s = %u\n", name, v); }
  void Pointer(const char* name, const void* p) { m_log.PrintTrace("%s = 0x%08X\n", name, p); }

  template <size_t N>
  void Text(const char* name, const char (&text)[N]) {
    // Records filled by callers need not be terminated; print no further than the array.
    m_log.PrintTrace("%s = %s\n", name, std::string(text, strnlen(text, N)));
  }

  /// A text pointer: quoted, or NULL.
  void TextPointer(const char* name, const char* text) {
    if (text) {
      m_log.PrintTrace("%s = \"%s\"\n", name, text);
    } else {
      m_log.PrintTrace("%s = NULL\n", name);
    }
  }

  void Indexed32(const char* name, int index, uint32_t v) { m_log.PrintTrace("%s[ %d ] = %u\n", name, index, v); }

  void TimeCode(const char* name, const SqvTimeCode& tc) {
    Member(name);
    DumpRecord(tc, m_log);
  }

  /// A table under its name, `perRow` values a row, each value in `format`, separated by a space.
  template <typename T>
  void Rows(const char* name, const T* values, size_t count, size_t perRow, const char* format) {
    m_log.PrintTrace("%s\n", name);
    for (size_t row = 0; row < count; row += perRow) {
      m_log.PrintTrace("%s\n", Row(values + row, std::min(perRow, count - row), format));
    }
  }

  /// A table on one line after its name.
  template <typename T>
  void Line(const char* name, const T* values, size_t count, const char* format) {
    m_log.PrintTrace("%s = %s\n", name, Row(values, count, format));
  }

  void Group(int word) { m_log.PrintTrace("<parameter%d>\n", word); }

 private:
  template <typename T>
  static std::string Row(const T* values, size_t count, const char* format) {
    std::string row;
    for (size_t i = 0; i < count; ++i) {
      if (i) row += ' ';
      // Signed words print as their 16 bits, not sign-extended.
      row += qv::stream::Format(format, {static_cast<std::make_unsigned_t<T>>(values[i])});
    }
    return row;
  }

  CLogObject& m_log;
};

}  // namespace

void DumpRecord(const SqvTimeCode& tc, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvTimeCode");
  log.PrintTrace("%02d:%02d:%02d:%02d\n", tc.bHour, tc.bMinute, tc.bSecond, tc.bFrame);
}

void DumpRecord(const SqvInit& init, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvInit");
  t.TextPointer("szRegistoryPath", init.szRegistoryPath);
}

void DumpRecord(const SqvInfo& info, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvInfo");
  t.Text("szVersion", info.szVersion);
  t.Unsigned("udwMajorVersion", info.udwMajorVersion);
  t.Unsigned("udwMinorVersion", info.udwMinorVersion);
}

void DumpRecord(const SqvManagerInfo& info, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  log.PrintTrace("- DumpSqvManagerInfo --------\n");
  t.Text("szVersion", info.szVersion);
  t.Flag32("udwMinorVersion", info.udwMinorVersion);
  t.Flag32("udwMajorVersion", info.udwMajorVersion);
  t.Flag32("udwVersion", info.udwVersion);
  t.Flag32("udwCompileNo", info.udwCompileNo);
  t.Text("szCopyright", info.szCopyright);
}

void DumpRecord(const SqvQVInfo& info, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  log.PrintTrace("- DumpSqvQVInfo --------\n");
  t.TimeCode("tcStart", info.tcStart);
  t.Unsigned("udwStartTcSample", info.udwStartTcSample);
  t.TimeCode("tcStop", info.tcStop);
  t.Unsigned("udwStopTcSample", info.udwStopTcSample);
  t.Unsigned("udwC50MinorVersion", info.udwC50MinorVersion);
  t.Unsigned("udwC50MajorVersion", info.udwC50MajorVersion);
  t.Unsigned("udwCtrlMinorVersion", info.udwCtrlMinorVersion);
  t.Unsigned("udwAencMinorVersion", info.udwAencMinorVersion);
  t.Unsigned("udwPciMinorVersion", info.udwPciMinorVersion);
  t.Unsigned("udwPciMajorVersion", info.udwPciMajorVersion);
  t.TimeCode("tcCurrent", info.tcCurrent);
  t.Unsigned("udwTcInputInfo", info.udwTcInputInfo);
  t.Unsigned("udwBoardType", info.udwBoardType);
  t.Unsigned("udwKByteOfMaxReceiveBuffer", info.udwKByteOfMaxReceiveBuffer);
  t.Unsigned("udwAudioStatus", info.udwAudioStatus);
  t.Unsigned("udwAudioFramesLow", info.udwAudioFramesLow);
  t.Unsigned("udwAudioFramesHigh", info.udwAudioFramesHigh);
  t.Unsigned("udwAudioDevConnect", info.udwAudioDevConnect);
  t.Unsigned("udwAudioDigitalIn", info.udwAudioDigitalIn);
  t.Unsigned("udwAudioAnalogIn", info.udwAudioAnalogIn);
  t.Unsigned("udwAudioFrequency", info.udwAudioFrequency);
  t.Unsigned("udwAudioEmphasis", info.udwAudioEmphasis);
  t.Unsigned("udwVideoStatus1", info.udwVideoStatus1);
  t.Unsigned("udwVideoStatus2", info.udwVideoStatus2);
  t.Unsigned("udwVideoFramesLow", info.udwVideoFramesLow);
  t.Unsigned("udwVideoFramesHigh", info.udwVideoFramesHigh);
  t.Unsigned("udwVideoDevConnect", info.udwVideoDevConnect);
  t.Unsigned("udwVideoD1", info.udwVideoD1);
  t.Unsigned("udwVideoSVideo", info.udwVideoSVideo);
  t.Unsigned("udwVideoComposite", info.udwVideoComposite);
  t.Unsigned("udwVideoComponentMode", info.udwVideoComponentMode);
  // the component state prints ahead of the interface board's revision, as the traces always had it
  t.Unsigned("udwVideoComponent", info.udwVideoComponent);
  t.Unsigned("udwAIFBoardRevision", info.udwAIFBoardRevision);
  t.Unsigned("udwType", info.udwType);
  t.Signed("wMaxIFrameIns", info.wMaxIFrameIns);
}

void DumpRecord(const SqvInfoQV& info, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvInfoQV");
  t.Member("info");
  DumpRecord(info.info, log);
}

void DumpRecord(const SqvSpecQV& desc, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvSpecQV");
  t.Unsigned("udwQVID", desc.udwQVID);
  t.Unsigned("udwBoardID", desc.udwBoardID);
  t.Flag32("fudwFuncID", desc.fudwFuncID);
  t.Member("qvinfo");
  DumpRecord(desc.qvinfo, log);
}

void DumpRecord(const SqvInitQV& init, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvInitQV");
  t.Unsigned("udwQVID", init.udwQVID);
  t.Text("szDownloadMode", init.szDownloadMode);
  t.Member("param");
  DumpRecord(init.param, log);
}

void DumpRecord(const SqvAllParam& param, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvAllParam");
  t.Member("system");
  DumpRecord(param.system, log);
  t.Member("adjust");
  DumpRecord(param.adjust, log);
  t.Member("defEnc");
  DumpRecord(param.defEnc, log);
}

void DumpRecord(const SqvSystemParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvSystemParam");
  t.Text("szTmpDir", p.szTmpDir);
  t.Signed("wNumOfTransBufInit", p.wNumOfTransBufInit);
  t.Signed("wNumOfTransBufMax", p.wNumOfTransBufMax);
  t.Flag32("isPCIBS", p.isPCIBS);
  t.Flag32("isPCIRaw", p.isPCIRaw);
  t.Unsigned("uwBurstLenForRead", p.uwBurstLenForRead);
  t.Unsigned("uwBurstLenForWrite", p.uwBurstLenForWrite);
  t.Flag16("fuwAudioOutputQuality", p.fuwAudioOutputQuality);
  t.Flag32("isAudioOutputInvalid", p.isAudioOutputInvalid);
  t.Flag32("isTCOutFromQV", p.isTCOutFromQV);
  t.Flag16("fuwAudioInputType", p.fuwAudioInputType);
  t.Flag16("fuwAudioClock", p.fuwAudioClock);
  t.Flag16("fuwVideoInputType", p.fuwVideoInputType);
}

void DumpRecord(const SqvAdjustParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvAdjustParam");
  t.Signed("wAudioInputADGain", p.wAudioInputADGain);
}

void DumpRecord(const SqvEncParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvEncParam");
  t.Flag32("isDeleteSequenceEnd", p.isDeleteSequenceEnd);
  t.Member("vobParam");
  DumpRecord(p.vobParam, log);
  t.Member("muxParam");
  DumpRecord(p.muxParam, log);
  t.Flag32("isOutTcGenerate", p.isOutTcGenerate);
  t.Flag16("fuwOutTcMode", p.fuwOutTcMode);
  t.TimeCode("tcOutTcInit", p.tcOutTcInit);
  t.Flag32("isAudioOutput", p.isAudioOutput);
  t.Member("vinputParam");
  DumpRecord(p.vinputParam, log);
  t.Member("ac3Param");
  DumpRecord(p.ac3Param, log);
  t.Member("mp2Param");
  DumpRecord(p.mp2Param, log);
  t.Member("pcmParam");
  DumpRecord(p.pcmParam, log);
  t.Member("videoParam");
  DumpRecord(p.videoParam, log);
  t.Signed("wNumData", p.wNumData);
  t.Flag32("ptcIns", p.ptcIns);
  log.PrintTrace("<EntryPoint>\n");
  for (const SqvTimeCode& tc : qvEntryPointsOf(p)) DumpRecord(tc, log);
}

void DumpRecord(const SqvVOBParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvVOBParam");
  t.Flag32("isUserParam", p.isUserParam);
  t.Unsigned("udwAudioStartPTS", p.udwAudioStartPTS);
  t.Unsigned("udwVideoStartPTS", p.udwVideoStartPTS);
  t.Unsigned("udwVOBID", p.udwVOBID);
  t.Unsigned("udwCELLID", p.udwCELLID);
  t.Flag32("isPCMEmphasis", p.isPCMEmphasis);
  t.Flag32("isPCMMute", p.isPCMMute);
  t.Flag32("isDRangeCtrl", p.isDRangeCtrl);
  t.Signed("wDRangeCtrlX", p.wDRangeCtrlX);
  t.Signed("wDRangeCtrlY", p.wDRangeCtrlY);
  t.Flag32("isSplitFile", p.isSplitFile);
}

void DumpRecord(const SqvMUXParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvMUXParam");
  t.Flag32("isUserParam", p.isUserParam);
  t.Unsigned("udwSystemBitRate", p.udwSystemBitRate);
  t.Unsigned("udwAudioStartPTS", p.udwAudioStartPTS);
  t.Unsigned("udwVideoStartPTS", p.udwVideoStartPTS);
  t.Unsigned("udwVideoID", p.udwVideoID);
  t.Unsigned("udwAudioID", p.udwAudioID);
  t.Flag32("isSystemRateControl", p.isSystemRateControl);
  t.Flag32("isCopyright", p.isCopyright);
  t.Signed("wPackSize", p.wPackSize);
  t.Rows("ubReserved", p.ubReserved, std::size(p.ubReserved), 16, "%02X");
}

void DumpRecord(const SqvQVVideoInputParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvQVVideoInputParam");
  t.Rows("ubParam", p.ubParam, std::size(p.ubParam), 16, "%02X");
}

void DumpRecord(const SqvQVAudioAC3Param& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvQVAudioAC3Param");
  t.Flag16("fuwSampleRate", p.fuwSampleRate);
  t.Flag16("fuwBitRate", p.fuwBitRate);
  t.Flag32("isAutoDetectEmpasis", p.isAutoDetectEmpasis);
  t.Flag16("fuwBitStreamMode", p.fuwBitStreamMode);
  t.Flag16("fuwAudioCodingMode", p.fuwAudioCodingMode);
  t.Flag16("fuwCenterMixLevel", p.fuwCenterMixLevel);
  t.Flag16("fuwSurroundMixLevel", p.fuwSurroundMixLevel);
  t.Flag16("fuwSurroundMode", p.fuwSurroundMode);
  t.Flag32("isLFECannelPresent", p.isLFECannelPresent);
  t.Flag32("isCopyrightProtected", p.isCopyrightProtected);
  t.Flag32("isOriginal", p.isOriginal);
  t.Flag32("isDigitalDeemphais", p.isDigitalDeemphais);
  t.Flag32("isCoupling", p.isCoupling);
  t.Flag32("is1stTCBuried", p.is1stTCBuried);
  t.Flag32("is2ndTCBuried", p.is2ndTCBuried);
  t.Flag32("isCHBWLowpassFilter", p.isCHBWLowpassFilter);
  t.Flag32("isLFELowpassFilter", p.isLFELowpassFilter);
  t.Flag32("isDCHighpassFilter", p.isDCHighpassFilter);
  t.Flag32("isSurroundPhaseShift", p.isSurroundPhaseShift);
  t.Flag32("is3dBAttenuatin", p.is3dBAttenuatin);
  t.Flag32("isProductionInfoExist", p.isProductionInfoExist);
  t.Signed("wMixLevel", p.wMixLevel);
  t.Flag16("fuwRoomType", p.fuwRoomType);
  t.Signed("wDialogNormalization", p.wDialogNormalization);
  t.Flag32("isLangCodeExist", p.isLangCodeExist);
  t.Signed("wLangCode", p.wLangCode);
  t.Flag16("fuwDRangeCompMode", p.fuwDRangeCompMode);
  t.Flag32("isDRangeCompRF", p.isDRangeCompRF);
  t.Flag32("isProductionInfoExist2", p.isProductionInfoExist2);
  t.Signed("wMixLevel2", p.wMixLevel2);
  t.Flag16("fuwRoomType2", p.fuwRoomType2);
  t.Signed("wDialogNormalization2", p.wDialogNormalization2);
  t.Flag32("isLangCodeExist2", p.isLangCodeExist2);
  t.Signed("wLangCode2", p.wLangCode2);
  t.Flag16("fuwDRangeCompMode2", p.fuwDRangeCompMode2);
  t.Flag32("isDRangeCompRF2", p.isDRangeCompRF2);
  t.Flag16("fuwLchanNum", p.fuwLchanNum);
  t.Flag16("fuwRchanNum", p.fuwRchanNum);
  t.Flag16("fuwCchanNum", p.fuwCchanNum);
}

void DumpRecord(const SqvQVAudioMPEG1AParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvQVAudioMPEG1AParam");
  t.Flag16("fuwSampleRate", p.fuwSampleRate);
  t.Flag16("fuwBitRate", p.fuwBitRate);
  t.Flag32("isAutoDetectEmpasis", p.isAutoDetectEmpasis);
  t.Flag16("fuwCodingMode", p.fuwCodingMode);
  t.Flag16("fuwJointStereoMode", p.fuwJointStereoMode);
  t.Flag32("isLowpassFilter", p.isLowpassFilter);
  t.Flag16("fuwInputGain", p.fuwInputGain);
  t.Flag32("isNoCRC", p.isNoCRC);
  t.Flag32("isPrivateUse", p.isPrivateUse);
  t.Flag32("isCopyright", p.isCopyright);
  t.Flag32("isOriginal", p.isOriginal);
  t.Flag16("fuwEmphais", p.fuwEmphais);
  t.Flag16("fuwDRangeContMode", p.fuwDRangeContMode);
  t.Flag16("fuwVBRMode", p.fuwVBRMode);
  t.Flag16("fuwLchanNum", p.fuwLchanNum);
  t.Flag16("fuwRchanNum", p.fuwRchanNum);
  t.Flag16("fuwCchanNum", p.fuwCchanNum);
}

void DumpRecord(const SqvQVAudioPCMParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvQVAudioPCMParam");
  t.Flag16("fuwSampleRate", p.fuwSampleRate);
  t.Flag16("fuwQuantization", p.fuwQuantization);
  t.Flag16("fuwChannelConfig", p.fuwChannelConfig);
}

void DumpRecord(const SqvQVVideoParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvQVVideoParam");
  t.Group(0);
  t.Flag16("fuwHorFilterMode", p.fuwHorFilterMode);
  t.Flag16("fuwHorResolution", p.fuwHorResolution);
  t.Flag32("isClipping", p.isClipping);
  t.Flag32("isHHR", p.isHHR);
  t.Flag32("isDigitalVideoInput", p.isDigitalVideoInput);
  t.Group(1);
  t.Unsigned("uwVPPFrameDelay", p.uwVPPFrameDelay);
  t.Flag16("fuwNTSCStartLine", p.fuwNTSCStartLine);
  t.Flag16("fuwVirResolution", p.fuwVirResolution);
  t.Group(2);
  t.Flag16("fuwVideoFlag", p.fuwVideoFlag);
  t.Flag16("fuwEncMode", p.fuwEncMode);
  t.Group(3);
  t.Flag32("isAutoEntryPoint", p.isAutoEntryPoint);
  t.Flag32("isFadeOutDetect", p.isFadeOutDetect);
  t.Flag32("isAdaptiveFilter", p.isAdaptiveFilter);
  t.Flag32("is32PulldownDetect", p.is32PulldownDetect);
  t.Group(4);
  t.Unsigned("udwBitRate", p.udwBitRate);
  t.Group(6);
  t.Flag16("fuwType", p.fuwType);
  t.Flag16("fuwFrame", p.fuwFrame);
  t.Group(7);
  t.Flag32("isPullDown", p.isPullDown);
  t.Flag32("isVBVLastValue", p.isVBVLastValue);
  t.Flag32("isGOPEditable", p.isGOPEditable);
  t.Flag32("isWordAlign", p.isWordAlign);
  // isRateControl has never been part of the trace
  t.Flag32("isPictureIntOn", p.isPictureIntOn);
  t.Flag32("isBottomFieldFirst", p.isBottomFieldFirst);
  t.Group(8);
  t.Flag16("fuwAspectRatio", p.fuwAspectRatio);
  t.Group(9);
  t.Flag32("isIgnoreVBVBufErr", p.isIgnoreVBVBufErr);
  t.Flag32("isSplicingMode", p.isSplicingMode);
  t.Flag32("isClosedGOP", p.isClosedGOP);
  t.Flag32("isAdaptiveQuantization", p.isAdaptiveQuantization);
  t.Flag16("fuwScanType", p.fuwScanType);
  t.Flag32("isQCodeNonLinear", p.isQCodeNonLinear);
  t.Flag32("isNonDefaultIntraQMat", p.isNonDefaultIntraQMat);
  t.Flag32("isNonDefaultNIntraQMat", p.isNonDefaultNIntraQMat);
  t.Flag32("isPESMode", p.isPESMode);
  t.Flag32("isNonDropFrameMode", p.isNonDropFrameMode);
  t.Flag32("isVBVDelayFFFFMode", p.isVBVDelayFFFFMode);
  t.Flag32("isNoSequenceEndMode", p.isNoSequenceEndMode);
  t.Flag32("isPrivateDataMode", p.isPrivateDataMode);
  t.Flag32("isUserDebugMode", p.isUserDebugMode);
  t.Flag32("isMPEG1Mode", p.isMPEG1Mode);
  t.Flag32("isNoFieldMC", p.isNoFieldMC);
  t.Group(10);
  t.Signed("wEffectiveAreaH", p.wEffectiveAreaH);
  t.Group(11);
  t.Signed("wEffectiveAreaV", p.wEffectiveAreaV);
  t.Group(12);
  t.Signed("wNumOfMBH", p.wNumOfMBH);
  t.Signed("wNumOfMBV", p.wNumOfMBV);
  t.Group(13);
  t.Signed("wNumOfN", p.wNumOfN);
  t.Signed("wNumOfM", p.wNumOfM);
  t.Flag32("isStartWithI", p.isStartWithI);
  t.Group(14);
  t.Signed("wSequenceHeaderInterval", p.wSequenceHeaderInterval);
  t.Group(15);
  t.Signed("wAQParam", p.wAQParam);
  t.Group(16);
  t.Signed("wIntraDCPrec", p.wIntraDCPrec);
  t.Group(17);
  t.Unsigned("udwVBVSize", p.udwVBVSize);
  t.Group(19);
  t.Unsigned("udwVBVInit", p.udwVBVInit);
  t.Group(21);
  t.Unsigned("udwVBVLast", p.udwVBVLast);
  t.Group(23);
  t.Signed("wQInit", p.wQInit);
  t.Group(24);
  t.Signed("wBitAllocParamPI", p.wBitAllocParamPI);
  t.Signed("wBitAllocParamBI", p.wBitAllocParamBI);
  t.Group(25);
  t.Rows("ubQMatrix4Intra", p.ubQMatrix4Intra, std::size(p.ubQMatrix4Intra), 16, "%02X");
  t.Group(57);
  t.Rows("ubMatrix4NonIntra", p.ubMatrix4NonIntra, std::size(p.ubMatrix4NonIntra), 16, "%02X");
  t.Group(89);
  t.Flag16("fuwSWMode", p.fuwSWMode);
  t.Group(90);
  t.Flag16("fuwTestMode", p.fuwTestMode);
  t.Group(91);
  t.Signed("wMinQ", p.wMinQ);
  t.Group(92);
  t.Unsigned("uwEditableGOPInterval", p.uwEditableGOPInterval);
  t.Group(93);
  t.Line("wReserved1", p.wReserved1, std::size(p.wReserved1), "%04X");
  t.Group(105);
  t.Unsigned("udwInputVideoFieldSize", p.udwInputVideoFieldSize);
  t.Group(107);
  t.Unsigned("udwSystemBitRate", p.udwSystemBitRate);
  t.Group(109);
  t.Unsigned("udwVideoPID", p.udwVideoPID);
  t.Group(111);
  t.Unsigned("udwAudio1PID", p.udwAudio1PID);
  t.Group(113);
  t.Unsigned("udwAudio2PID", p.udwAudio2PID);
  t.Group(115);
  t.Unsigned("udwCCPID", p.udwCCPID);
  t.Group(117);
  t.Unsigned("udwPMTPID", p.udwPMTPID);
  t.Group(119);
  t.Unsigned("udwD1PID", p.udwD1PID);
  t.Group(121);
  t.Unsigned("udwD2PID", p.udwD2PID);
  t.Group(123);
  t.Unsigned("udwD3PID", p.udwD3PID);
  t.Group(125);
  t.Unsigned("udwPESLength", p.udwPESLength);
  t.Group(127);
  t.Unsigned("udwPATCycle", p.udwPATCycle);
  t.Group(129);
  t.Flag32("isCopyright", p.isCopyright);
  t.Flag32("isOriginalOrCopy", p.isOriginalOrCopy);
  t.Group(130);
  t.Unsigned("udwPCRInit", p.udwPCRInit);
  t.Group(132);
  t.Unsigned("udwAudioDTSInit", p.udwAudioDTSInit);
  t.Group(134);
  t.Line("wReserved2", p.wReserved2, std::size(p.wReserved2), "%04X");
}

namespace {

void DumpOutputs(Tracer& t, const char* szDownloadMode, size_t modeSize, uint16_t fuwOutFormat, uint16_t fuwOutType,
                 void* const (&pOut)[2]) {
  t.log().PrintTrace("szDownloadMode = %s\n", std::string(szDownloadMode, strnlen(szDownloadMode, modeSize)));
  t.Flag16("fuwOutFormat", fuwOutFormat);
  t.Flag16("fuwOutType", fuwOutType);
  for (int i = 0; i < 2; ++i) t.log().PrintTrace("pOut[ %d ] = 0x%04X\n", i, static_cast<const void*>(pOut[i]));
}

}  // namespace

void DumpRecord(const SqvEncCondition& cond, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvEncCondition");
  t.Flag16("fuwMethod", cond.fuwMethod);
  switch (cond.fuwMethod) {
    case kQvMethodRealtime:
      t.Member("rt");
      DumpRecord(cond.rt, log);
      break;
    case kQvMethodOffline:
      t.Member("off");
      DumpRecord(cond.off, log);
      break;
    case kQvMethodMux:
      t.Member("mux");
      DumpRecord(cond.mux, log);
      break;
    default:
      break;
  }
}

void DumpRecord(const SqvEncConditionRT& c, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvEncConditionRT");
  DumpOutputs(t, c.szDownloadMode, sizeof(c.szDownloadMode), c.fuwOutFormat, c.fuwOutType, c.pOut);
  t.Member("encParam");
  DumpRecord(c.encParam, log);
  t.Member("rencMethod");
  DumpRecord(c.rencMethod, log);
  t.Flag16("fuwOption", c.fuwOption);
}

void DumpRecord(const SqvEncConditionOFF& c, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvEncConditionOFF");
  DumpOutputs(t, c.szDownloadMode, sizeof(c.szDownloadMode), c.fuwOutFormat, c.fuwOutType, c.pOut);
  t.Member("videoInfo");
  DumpRecord(c.videoInfo, log);
  t.Member("audioInfo");
  DumpRecord(c.audioInfo, log);
  t.Member("encParam");
  DumpRecord(c.encParam, log);
  t.Flag16("fuwOption", c.fuwOption);
}

void DumpRecord(const SqvEncConditionMUX& c, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvEncConditionMUX");
  t.TextPointer("szInputVideoFile", c.szInputVideoFile);
  t.TextPointer("szInputAudioFile", c.szInputAudioFile);
  t.TextPointer("szOutputFile", c.szOutputFile);
  t.Member("vobParam");
  DumpRecord(c.vobParam, log);
  t.Member("muxParam");
  DumpRecord(c.muxParam, log);
  t.Flag16("fuwOption", c.fuwOption);
}

void DumpRecord(const SqvREncMethod& m, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvREncMethod");
  t.Flag32("fudwMethod", m.fudwMethod);
  t.Flag16("fuwTcMode", m.fuwTcMode);
  t.TimeCode("tcStart", m.tcStart);
  t.Signed("wStartSample", m.wStartSample);
  t.TimeCode("tcEnd", m.tcEnd);
}

void DumpRecord(const SqvVideoInfo& v, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvVideoInfo");
  t.Unsigned("udwFramePer10000Second", v.udwFramePer10000Second);
  t.Flag16("fuwPixelType", v.fuwPixelType);
  t.Signed("wNumPixelOfLine", v.wNumPixelOfLine);
  t.Signed("wNumLine", v.wNumLine);
  t.Signed("wByteOfLineAlign", v.wByteOfLineAlign);
  t.Flag32("isQuarterRes", v.isQuarterRes);
  t.Flag16("fuwLineOrderType", v.fuwLineOrderType);
  t.Flag16("fuwFieldType", v.fuwFieldType);
  t.Flag16("fuwOption", v.fuwOption);
}

void DumpRecord(const SqvAudioInfo& a, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvVideoInfo");  // the audio record has always been traced under the video record's header
  t.Unsigned("udwSamplePerSec", a.udwSamplePerSec);
  t.Signed("wNumChannel", a.wNumChannel);
  t.Signed("wBitPerSample", a.wBitPerSample);
}

void DumpRecord(const SqvOutTarget& o, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvOutTarget");
  t.Text("szFileName", o.szFileName);
  t.Unsigned("udwStartPosLow", o.udwStartPosLow);
  t.Unsigned("udwStartPosHigh", o.udwStartPosHigh);
}

void DumpRecord(const SqvPacket& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvPacket");
  t.Flag32("fudwType", p.fudwType);
  t.Unsigned("udwByteOfData", p.udwByteOfData);
  t.Pointer("pData", p.pData);
}

void DumpRecord(const SqvStatus& s, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvStatus");
  t.Unsigned("udwNumVideoFrame", s.udwNumVideoFrame);
  t.Unsigned("udwNumAudioSample", s.udwNumAudioSample);
  for (int i = 0; i < 2; ++i) t.Indexed32("udwByteOfDataHigh", i, s.udwByteOfDataHigh[i]);
  for (int i = 0; i < 2; ++i) t.Indexed32("udwByteOfData", i, s.udwByteOfData[i]);
  t.Signed("dwErrorCode", s.dwErrorCode);
  t.Flag32("fudwErrorModule", s.fudwErrorModule);
  t.Signed("dwErrorCodeDetail", s.dwErrorCodeDetail);
  t.TimeCode("tcEncoded", s.tcEncoded);
  t.Unsigned("udwALeftPeak", s.udwALeftPeak);
  t.Unsigned("udwARightPeak", s.udwARightPeak);
  t.Flag32("isALeftOverflow", s.isALeftOverflow);
  t.Flag32("isARightOverflow", s.isARightOverflow);
  // the peak-hold words and the audio status bits have never been part of the status trace
  t.Flag32("isAEmphasis", s.isAEmphasis);
  t.Flag16("fuwAudioWarning", s.fuwAudioWarning);
  t.Flag16("fuwVideoWarning", s.fuwVideoWarning);
  t.Flag16("fuwGlobalWarning", s.fuwGlobalWarning);
  t.Flag16("fuwMultiplexWarning", s.fuwMultiplexWarning);
}

void DumpRecord(const SqvReport& r, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvReport");
  t.Unsigned("udwVideoStatus1", r.udwVideoStatus1);
  t.Unsigned("udwVideoStatus2", r.udwVideoStatus2);
  t.Unsigned("udwVideoFramesLow", r.udwVideoFramesLow);
  t.Unsigned("udwVideoFramesHigh", r.udwVideoFramesHigh);
  t.Unsigned("udwAudioStatus", r.udwAudioStatus);
  t.Unsigned("udwAudioFramesLow", r.udwAudioFramesLow);
  t.Unsigned("udwAudioFramesHigh", r.udwAudioFramesHigh);
  t.Unsigned("udwBuffers", r.udwBuffers);
  t.Unsigned("udwOccupied", r.udwOccupied);
  t.Unsigned("udwBufferSize", r.udwBufferSize);
  t.Unsigned("udwReportVersion", r.udwReportVersion);
  t.Unsigned("udwReserved", r.udwReserved);
  t.Unsigned("udwOccupiedBlocks", r.udwOccupiedBlocks);
}

void DumpRecord(const SqvDynamicParam& p, CLogObject& log) {
  Tracer t(log);
  if (!t.On()) return;
  t.Header("SqvDynamicParam");
  t.Signed("wAudioVolume", p.wAudioVolume);
  t.Signed("wPacketType", p.wPacketType);
  t.Unsigned("udwVideoBitRate", p.udwVideoBitRate);
  t.Unsigned("udwAudioBitRate", p.udwAudioBitRate);
  t.Unsigned("udwSystemBitRate", p.udwSystemBitRate);
  t.Unsigned("filler1", p.filler1);
  t.Unsigned("filler2", p.filler2);
  t.Unsigned("VideoPID", p.VideoPID);
  t.Unsigned("AudioPID", p.AudioPID);
  t.Unsigned("Audio2PID", p.Audio2PID);
  t.Unsigned("PMTPID", p.PMTPID);
  t.Unsigned("filler3", p.filler3);
}

}  // namespace qv::manager
