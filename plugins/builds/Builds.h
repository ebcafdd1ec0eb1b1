#pragma once
// The three builds' compiler classes. What start-up and the format lists read of a build is a table of values
// (BuildValues); each build's class carries its table.

#include <vector>

#include "plugins/CqvCompiler.h"

namespace qv::plugins {

/// What differs between the builds in start-up and the format lists.
struct BuildValues {
  const char* moduleName;  // slot 13
  const char* version;     // slot 12
  int32_t formatKind;      // slot 14
  host::FourCC fileType;   // compInfoRec
  uint32_t nameMessage;    // compilerName without an AC-3 board
  uint32_t ac3NameMessage; // compilerName with one
  std::vector<AudioFormatEntry> audioFormats;
};

/// A build: slots 0, 2, 3 and 12-14 from its values.
class CqvBuildCompiler : public CqvCompiler {
 public:
  CqvBuildCompiler(const BuildValues& values, CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes)
      : CqvCompiler(log, calls, boxes), m_values(values) {}
  int32_t Startup(host::StdParams* stdParams, host::CompInfoRec* info) override;
  int32_t GetVideoFormat(host::StdParams* stdParams, host::CompFileInfoRec* info, int32_t index) override;
  int32_t GetAudioFormat(host::StdParams* stdParams, host::CompAudioInfoRec* info, int32_t index) override;
  int32_t GetVersion(char* text) override;
  int32_t GetModuleName(char* text) override;
  int32_t GetFormatKind() override;

 private:
  const BuildValues& m_values;
};

/// The program-stream build (Cm-QvMpgPS).
class CqvPsCompiler final : public CqvBuildCompiler {
 public:
  CqvPsCompiler(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes);
};

/// The elementary-stream build (Cm-QvMpgES).
class CqvEsCompiler final : public CqvBuildCompiler {
 public:
  CqvEsCompiler(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes);
};

/// The VOB build (Cm-QvMpgVOB).
class CqvVobCompiler final : public CqvBuildCompiler {
 public:
  CqvVobCompiler(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes);
};

}  // namespace qv::plugins
