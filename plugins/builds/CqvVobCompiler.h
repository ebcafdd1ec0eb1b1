/*
 * Declares the VOB build as a final class on CqvCompiler: construction is the base's own, and the
 * six overrides supply what start-up, the format lists and the identity calls need.
 */
#pragma once
// The VOB build (Cm-QvMpgVOB).

#include "plugins/CqvCompiler.h"

namespace qv::plugins {

class CqvVobCompiler final : public CqvCompiler {
 public:
  using CqvCompiler::CqvCompiler;
  int32_t Startup(host::StdParams* stdParams, host::CompInfoRec* info) override;
  int32_t GetVideoFormat(host::StdParams* stdParams, host::CompFileInfoRec* info, int32_t index) override;
  int32_t GetAudioFormat(host::StdParams* stdParams, host::CompAudioInfoRec* info, int32_t index) override;
  int32_t GetVersion(char* text) override;
  int32_t GetModuleName(char* text) override;
  int32_t GetFormatKind() override;
};

}  // namespace qv::plugins
