#include "settings/UiRecordDump.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qv::settings {
namespace {

/// Collects the lines of one dump.
class Dumper {
 public:
  explicit Dumper(const char* type) { Line("- %s ----------", type); }

  void Flag16(const char* name, uint16_t v) { Line("%s = 0x%04X", name, v); }
  void Flag32(const char* name, uint32_t v) { Line("%s = 0x%08X", name, v); }
  void Unsigned(const char* name, uint32_t v) { Line("%s = %u", name, v); }
  void Signed(const char* name, int32_t v) { Line("%s = %d", name, v); }
  void TimeCode(const char* name, const SqvTimeCode& tc) {
    Line("%s = %02d:%02d:%02d:%02d", name, tc.bHour, tc.bMinute, tc.bSecond, tc.bFrame);
  }

  template <size_t N>
  void Text(const char* name, const char (&text)[N]) {
    m_out += name;
    m_out += " = ";
    m_out.append(text, strnlen(text, N));
    m_out += '\n';
  }

  template <size_t N>
  void Bytes(const char* name, const uint8_t (&bytes)[N]) {
    Line("%s", name);
    for (size_t row = 0; row < N; row += 16) {
      std::string line;
      for (size_t i = row; i < std::min(N, row + 16); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), i == row ? "%02X" : " %02X", bytes[i]);
        line += hex;
      }
      Line("%s", line.c_str());
    }
  }

  void Member(const char* name, const std::string& dump) {
    Line("%s.", name);
    m_out += dump;
  }

  std::string Take() { return std::move(m_out); }

 private:
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    m_out += line;
    m_out += '\n';
  }

  std::string m_out;
};

std::string DumpPs(const SqvUiPsParam& p) {
  Dumper d("SqvUiPsParam");
  d.Flag32("isUserParam", p.isUserParam);
  d.Unsigned("udwSystemBitRate", p.udwSystemBitRate);
  d.Unsigned("udwAudioStartPTS", p.udwAudioStartPTS);
  d.Unsigned("udwVideoStartPTS", p.udwVideoStartPTS);
  d.Flag32("udwVideoID", p.udwVideoID);
  d.Flag32("udwAudioID", p.udwAudioID);
  d.Flag32("isSystemRateControl", p.isSystemRateControl);
  d.Flag32("isCopyright", p.isCopyright);
  d.Signed("wPackSize", p.wPackSize);
  d.Bytes("ubUnused1", p.ubUnused1);
  d.Flag32("isAutoSystemBitRate", p.isAutoSystemBitRate);
  d.Unsigned("udwAutoSystemBitRate", p.udwAutoSystemBitRate);
  d.Unsigned("udwRequiredBitRateMpeg", p.udwRequiredBitRateMpeg);
  d.Unsigned("udwRequiredBitRateDolby", p.udwRequiredBitRateDolby);
  d.Bytes("ubReserved", p.ubReserved);
  return d.Take();
}

std::string DumpTs(const SqvUiTsParam& p) {
  Dumper d("SqvUiTsParam");
  d.Flag32("isAutoSystemBitRate", p.isAutoSystemBitRate);
  d.Unsigned("udwAutoSystemBitRate", p.udwAutoSystemBitRate);
  d.Unsigned("udwAudioSelect", p.udwAudioSelect);
  d.Flag32("isAudio1", p.isAudio1);
  d.Flag32("isAudio2", p.isAudio2);
  d.Unsigned("udwSystemBitRate", p.udwSystemBitRate);
  d.Unsigned("udwVideoPID", p.udwVideoPID);
  d.Unsigned("udwAudio1PID", p.udwAudio1PID);
  d.Unsigned("udwAudio2PID", p.udwAudio2PID);
  d.Unsigned("udwCCPID", p.udwCCPID);
  d.Unsigned("udwPMTPID", p.udwPMTPID);
  d.Unsigned("udwD1PID", p.udwD1PID);
  d.Unsigned("udwD2PID", p.udwD2PID);
  d.Unsigned("udwD3PID", p.udwD3PID);
  d.Unsigned("udwPESLength", p.udwPESLength);
  d.Unsigned("udwPATCycle", p.udwPATCycle);
  d.Flag32("isCopyright", p.isCopyright);
  d.Flag32("isOriginalOrCopy", p.isOriginalOrCopy);
  d.Unsigned("udwPCRInit", p.udwPCRInit);
  d.Unsigned("udwAudioDTSInit", p.udwAudioDTSInit);
  return d.Take();
}

std::string DumpEntryPoint(const SqvUiEntryPoint& p) {
  Dumper d("SqvUiEntryPoint");
  d.Flag32("isEntryPointList", p.isEntryPointList);
  d.Unsigned("wNumTotalEntryCnt", p.wNumTotalEntryCnt);
  const size_t count = std::min<size_t>(p.wNumTotalEntryCnt, std::size(p.tcEntry));
  for (size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "tcEntry[%zu]", i);
    d.TimeCode(name, p.tcEntry[i]);
  }
  return d.Take();
}

}  // namespace

std::string DumpRecord(const SqvUiInit& init) {
  Dumper d("SqvUiInit");
  d.Flag32("dwReserved", init.dwReserved);
  d.Unsigned("dwActionMode", init.dwActionMode);
  d.Flag32("dwVtrControl", init.dwVtrControl);
  d.Text("szVersion", init.szVersion);
  d.Text("szModuleName", init.szModuleName);
  d.Unsigned("dwBoardType", init.dwBoardType);
  d.Unsigned("dwBoardOption1", init.dwBoardOption1);
  d.Unsigned("dwBoardOption2", init.dwBoardOption2);
  d.Unsigned("dwBoardOption3", init.dwBoardOption3);
  d.Unsigned("dwBoardID", init.dwBoardID);
  d.Unsigned("dwHardwareGeneration", init.dwHardwareGeneration);
  return d.Take();
}

std::string DumpRecord(const SqvUiCustom& request) {
  Dumper d("SqvUiCustom");
  d.Unsigned("dwPosition", request.dwPosition);
  d.Signed("dwHorizon", request.dwHorizon);
  d.Signed("dwVertical", request.dwVertical);
  d.Text("szTitle", request.szTitle);
  d.Unsigned("dwPage", request.dwPage);
  d.Unsigned("dwFileType", request.dwFileType);
  d.Flag32("dwStereoSource", request.dwStereoSource);
  d.Flag32("isSplicingAllowed", request.isSplicingAllowed);
  d.Flag32("isVideoVBR", request.isVideoVBR);
  return d.Take();
}

std::string DumpRecord(const SqvUiResult& result) {
  Dumper d("SqvUiResult");
  d.Flag32("isCancelled", result.isCancelled);
  d.Signed("dwPosX", result.dwPosX);
  d.Signed("dwPosY", result.dwPosY);
  return d.Take();
}

std::string DumpRecord(const SqvUiClientParam& client) {
  Dumper d("SqvUiClientParam");
  d.Flag16("fuwOutputType", client.fuwOutputType);
  d.Flag16("fuwInputVideoSize", client.fuwInputVideoSize);
  d.Flag16("fuwOutputVideoSize", client.fuwOutputVideoSize);
  d.Flag16("fuwOutFrameSize", client.fuwOutFrameSize);
  d.Flag16("fuwAudioFormat", client.fuwAudioFormat);
  d.Flag16("fuwAudioChannelConfig", client.fuwAudioChannelConfig);
  return d.Take();
}

std::string DumpRecord(const SqvUiIoParam& p) {
  Dumper d("SqvUiIoParam");
  d.Text("szOutputAudioFileName", p.szOutputAudioFileName);
  d.Text("szOutputEsVideoExtension", p.szOutputEsVideoExtension);
  d.Flag16("fuwInComponent", p.fuwInComponent);
  d.Flag16("fuwInSetUp", p.fuwInSetUp);
  d.Flag32("isInSVideo", p.isInSVideo);
  d.Unsigned("udwVOBID", p.udwVOBID);
  d.Unsigned("udwCELLID", p.udwCELLID);
  d.Flag32("isInAudioBalance", p.isInAudioBalance);
  d.Bytes("ubUnused1", p.ubUnused1);
  d.Flag32("isPCMEmphasis", p.isPCMEmphasis);
  d.Flag32("isPCMMute", p.isPCMMute);
  d.Flag32("isDRangeCtrl", p.isDRangeCtrl);
  d.Signed("wDRangeCtrlX", p.wDRangeCtrlX);
  d.Signed("wDRangeCtrlY", p.wDRangeCtrlY);
  d.Unsigned("udwAudioStartPTS", p.udwAudioStartPTS);
  d.Unsigned("udwVideoStartPTS", p.udwVideoStartPTS);
  d.Flag32("isVobSplitFlg", p.isVobSplitFlg);
  d.Member("psParam", DumpPs(p.psParam));
  d.Bytes("ubUnused2", p.ubUnused2);
  d.Member("tsParam", DumpTs(p.tsParam));
  d.Bytes("ubUnused3", p.ubUnused3);
  return d.Take();
}

std::string DumpRecord(const SqvUiAvParam& p) {
  Dumper d("SqvUiAvParam");
  d.Unsigned("fuwPreference", p.fuwPreference);
  d.Flag16("fuwEncodingForm", p.fuwEncodingForm);
  d.Unsigned("udwVideoBitRate", p.udwVideoBitRate);
  d.Flag32("isCtrlGtcCheck", p.isCtrlGtcCheck);
  d.Flag32("isOutTcGenerate", p.isOutTcGenerate);
  d.TimeCode("tcOutInit", p.tcOutInit);
  d.Flag16("fuwOutTcMode", p.fuwOutTcMode);
  d.Flag16("fuwHorFilterMode", p.fuwHorFilterMode);
  d.Flag16("fuwNTSCStartLine", p.fuwNTSCStartLine);
  d.Bytes("ubUnused1", p.ubUnused1);
  d.Flag32("isClipping", p.isClipping);
  d.Flag32("isClosedGOP", p.isClosedGOP);
  d.Flag32("isSplicingMode", p.isSplicingMode);
  d.Flag16("fuwStreamAttribute", p.fuwStreamAttribute);
  d.Bytes("ubUnused2", p.ubUnused2);
  d.Flag32("isNoSequenceEndCode", p.isNoSequenceEndCode);
  d.Flag32("isSceneChangeDetect", p.isSceneChangeDetect);
  d.Flag32("isFadeinFadeoutDetect", p.isFadeinFadeoutDetect);
  d.Bytes("ubUnused3", p.ubUnused3);
  d.Flag32("udwVBVInit", p.udwVBVInit);
  d.Bytes("ubUnused4", p.ubUnused4);
  d.Flag32("udwVBVLast", p.udwVBVLast);
  d.Flag16("fuwAspectRatio", p.fuwAspectRatio);
  d.Bytes("ubUnused5", p.ubUnused5);
  d.Member("entryPoint", DumpEntryPoint(p.entryPoint));
  d.Bytes("ubUnused6", p.ubUnused6);
  d.Flag32("isPCMAudioSynchronizedVideo", p.isPCMAudioSynchronizedVideo);
  d.Bytes("ubUnused7", p.ubUnused7);
  d.Flag16("fuwAudioCodingMode", p.fuwAudioCodingMode);
  d.Flag16("fuwAudioCodingCenterChannelMode", p.fuwAudioCodingCenterChannelMode);
  d.Flag16("fuwBitStreamMode", p.fuwBitStreamMode);
  d.Unsigned("fuwAc3BitRate", p.fuwAc3BitRate);
  d.Flag16("fuwDRangeCompMode", p.fuwDRangeCompMode);
  d.Bytes("ubUnused8", p.ubUnused8);
  d.Flag32("isDRangeCompRF", p.isDRangeCompRF);
  d.Flag32("isCHBWLowpassFilter", p.isCHBWLowpassFilter);
  d.Flag32("isLFELowpassFilter", p.isLFELowpassFilter);
  d.Flag32("isDCHighpassFilter", p.isDCHighpassFilter);
  d.Flag16("fuwDigitalDeempasis", p.fuwDigitalDeempasis);
  d.Flag16("fuwSurroundMode", p.fuwSurroundMode);
  d.Flag32("isCopyrightProtected", p.isCopyrightProtected);
  d.Flag32("isOriginal", p.isOriginal);
  d.Flag32("isCh1ProductionInfoExist", p.isCh1ProductionInfoExist);
  d.Unsigned("fuwCh1MixLevel", p.fuwCh1MixLevel);
  d.Flag16("fuwCh1RoomType", p.fuwCh1RoomType);
  d.Flag32("isCh2ProductionInfoExist", p.isCh2ProductionInfoExist);
  d.Unsigned("fuwCh2MixLevel", p.fuwCh2MixLevel);
  d.Flag16("fuwCh2RoomType", p.fuwCh2RoomType);
  d.Unsigned("fuwCh1DialogNormalization", p.fuwCh1DialogNormalization);
  d.Unsigned("fuwCh2DialogNormalization", p.fuwCh2DialogNormalization);
  d.Flag32("isAddTimeCode", p.isAddTimeCode);
  d.Bytes("ubUnused9", p.ubUnused9);
  d.Flag16("fuwMaConfigration", p.fuwMaConfigration);
  d.Flag16("fuwMaChannelSel", p.fuwMaChannelSel);
  d.Unsigned("fuwMaBitRate", p.fuwMaBitRate);
  d.Bytes("ubUnused10", p.ubUnused10);
  d.Flag32("isMaCRC", p.isMaCRC);
  d.Flag32("isMaPrivateBit", p.isMaPrivateBit);
  d.Flag32("isMaCopyrightBit", p.isMaCopyrightBit);
  d.Flag32("isMaOriginalBitStream", p.isMaOriginalBitStream);
  d.Flag16("fuwMaEmphasisItem", p.fuwMaEmphasisItem);
  d.Bytes("ubUnused11", p.ubUnused11);
  d.Flag32("isMaBandwidthLowpass", p.isMaBandwidthLowpass);
  d.Flag16("fuwMaJointStereo", p.fuwMaJointStereo);
  d.Bytes("ubUnused12", p.ubUnused12);
  return d.Take();
}

std::string DumpRecord(const SqvUiParam& param) {
  Dumper d("SqvUiParam");
  d.Member("IoParam", DumpRecord(param.IoParam));
  d.Bytes("ubUnused1", param.ubUnused1);
  d.Member("avParam", DumpRecord(param.avParam));
  d.Unsigned("uwAudioInputGain", param.uwAudioInputGain);
  d.Bytes("ubUnused2", param.ubUnused2);
  return d.Take();
}

}  // namespace qv::settings
