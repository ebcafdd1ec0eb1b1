/*
 * Answers the host's queries from the build's m_values, so builds differ by data rather than code;
 * the start-up and format work is handed to shared helpers that take those values.
 */
#include "plugins/builds/Builds.h"

#include "plugins/CopyText.h"

namespace qv::plugins {

int32_t CqvBuildCompiler::Startup(host::StdParams* stdParams, host::CompInfoRec* info) {
  return StartupAs(stdParams, info, m_values.fileType, m_values.nameMessage, m_values.ac3NameMessage);
}

int32_t CqvBuildCompiler::GetVideoFormat(host::StdParams*, host::CompFileInfoRec* info, int32_t index) {
  return FillVideoFormat(info, index);
}

int32_t CqvBuildCompiler::GetAudioFormat(host::StdParams* stdParams, host::CompAudioInfoRec* info, int32_t index) {
  return FillAudioFormat(stdParams, info, index, m_values.audioFormats);
}

int32_t CqvBuildCompiler::GetVersion(char* text) {
  // The caller's buffer must hold 64 bytes, the size UiStartup also gives its version and module
  // name.
  CopyCut(text, 64, m_values.version);
  return 0;
}

int32_t CqvBuildCompiler::GetModuleName(char* text) {
  CopyCut(text, 64, m_values.moduleName);
  return 0;
}

int32_t CqvBuildCompiler::GetFormatKind() { return m_values.formatKind; }

}  // namespace qv::plugins
