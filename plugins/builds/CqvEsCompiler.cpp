/*
 * Answers the host's questions about the elementary-stream build: start-up and the format lists
 * pass this build's constants to shared helpers, while the version, module name and format kind
 * are returned directly.
 */
#include "plugins/builds/CqvEsCompiler.h"

#include <cstdio>

#include "plugins/PluginStatus.h"

namespace qv::plugins {

int32_t CqvEsCompiler::Startup(host::StdParams* stdParams, host::CompInfoRec* info) {
  return StartupAs(stdParams, info, host::MakeFourCC("QVAV"), 0, 5);
}

int32_t CqvEsCompiler::GetVideoFormat(host::StdParams*, host::CompFileInfoRec* info, int32_t index) {
  return FillVideoFormat(info, index);
}

int32_t CqvEsCompiler::GetAudioFormat(host::StdParams* stdParams, host::CompAudioInfoRec* info, int32_t index) {
  // The host's index selects by position. AC-3 stands last so that leaving it out shortens the
  // list without moving PCM or MPEG audio.
  static const std::vector<AudioFormatEntry> kList{
      {kSubtypePcm, 55, 48000, kErrEsPcmFormatAlloc, false},
      {kSubtypeMpegAudio, 65, host::kAnyAudioRate, kErrEsAudioFormatAlloc, false},
      {kSubtypeAc3, 60, host::kAnyAudioRate, kErrEsAudioFormatAlloc, true},
  };
  return FillAudioFormat(stdParams, info, index, kList);
}

int32_t CqvEsCompiler::GetVersion(char* text) {
  std::snprintf(text, 64, "%s", "4.13");
  return 0;
}

int32_t CqvEsCompiler::GetModuleName(char* text) {
  std::snprintf(text, 64, "%s", "Cm-QvMpgES.prm");
  return 0;
}

int32_t CqvEsCompiler::GetFormatKind() { return kKindElementary; }

}  // namespace qv::plugins
