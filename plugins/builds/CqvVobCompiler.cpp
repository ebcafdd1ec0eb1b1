/*
 * Answers for the VOB build: the shared helpers do the work of start-up and of the format lists
 * from the constants passed here, and the identity calls write or return theirs directly.
 */
#include "plugins/builds/CqvVobCompiler.h"

#include <cstdio>

#include "plugins/PluginStatus.h"

namespace qv::plugins {

int32_t CqvVobCompiler::Startup(host::StdParams* stdParams, host::CompInfoRec* info) {
  return StartupAs(stdParams, info, host::MakeFourCC("QVVB"), 10, 15);
}

int32_t CqvVobCompiler::GetVideoFormat(host::StdParams*, host::CompFileInfoRec* info, int32_t index) {
  return FillVideoFormat(info, index);
}

int32_t CqvVobCompiler::GetAudioFormat(host::StdParams* stdParams, host::CompAudioInfoRec* info, int32_t index) {
  // PCM has an allocation code of its own while MPEG audio and AC-3 share one, so the code tells
  // PCM from the other two.
  static const std::vector<AudioFormatEntry> kList{
      {kSubtypePcm, 55, 48000, kErrVobPcmFormatAlloc, false},
      {kSubtypeMpegAudio, 65, 48000, kErrAudioFormatAlloc, false},
      {kSubtypeAc3, 60, 48000, kErrAudioFormatAlloc, true},
  };
  return FillAudioFormat(stdParams, info, index, kList);
}

int32_t CqvVobCompiler::GetVersion(char* text) {
  std::snprintf(text, 64, "%s", "4.14");
  return 0;
}

int32_t CqvVobCompiler::GetModuleName(char* text) {
  std::snprintf(text, 64, "%s", "Cm-QvMpgVOB.prm");
  return 0;
}

int32_t CqvVobCompiler::GetFormatKind() { return kKindVob; }

}  // namespace qv::plugins
