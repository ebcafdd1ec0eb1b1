/*
 * Answers for the program-stream build: its file type, two name message numbers and audio list go
 * to shared helpers, and the version, module name and format kind come back as constants.
 */
#include "plugins/builds/CqvPsCompiler.h"

#include <cstdio>

#include "plugins/PluginStatus.h"

namespace qv::plugins {

int32_t CqvPsCompiler::Startup(host::StdParams* stdParams, host::CompInfoRec* info) {
  return StartupAs(stdParams, info, host::MakeFourCC("QVPS"), 20, 25);
}

int32_t CqvPsCompiler::GetVideoFormat(host::StdParams*, host::CompFileInfoRec* info, int32_t index) {
  return FillVideoFormat(info, index);
}

int32_t CqvPsCompiler::GetAudioFormat(host::StdParams* stdParams, host::CompAudioInfoRec* info, int32_t index) {
  // There is no PCM entry, so index 0 is MPEG audio and index 1 is AC-3, both at 48000 Hz.
  static const std::vector<AudioFormatEntry> kList{
      {kSubtypeMpegAudio, 65, 48000, kErrAudioFormatAlloc, false},
      {kSubtypeAc3, 60, 48000, kErrAudioFormatAlloc, true},
  };
  return FillAudioFormat(stdParams, info, index, kList);
}

int32_t CqvPsCompiler::GetVersion(char* text) {
  std::snprintf(text, 64, "%s", "4.14");
  return 0;
}

int32_t CqvPsCompiler::GetModuleName(char* text) {
  std::snprintf(text, 64, "%s", "Cm-QvMpgPS.prm");
  return 0;
}

int32_t CqvPsCompiler::GetFormatKind() { return kKindProgram; }

}  // namespace qv::plugins
