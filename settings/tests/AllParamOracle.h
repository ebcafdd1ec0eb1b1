#pragma once
// The all-parameter record as an outside reader sees it (oracles/all_param.py): its bytes decoded with Python's
// struct from the record's table, and a parameter INI file read with Python's configparser.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QvMpgRecords.h"
#include "tests/support/Files.h"
#include "tests/support/Shell.h"

namespace qv::settings::test {

/// Writes the record's bytes to `dir`/record.bin and returns its path.
inline std::string WriteRecord(const SqvAllParam& record, const std::string& dir) {
  const std::string path = dir + "/record.bin";
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_TRUE(qv::test::WriteFileBytes(path, std::vector<uint8_t>(bytes, bytes + sizeof(record))));
  return path;
}

/// Every field of the record by its path ("defEnc.videoParam.wNumOfN", "system.szTmpDir"), as Python decodes the
/// bytes: numbers in decimal, texts up to their first NUL, byte arrays in hex. Empty when the decoder failed.
inline std::map<std::string, std::string> DecodeWithPython(const SqvAllParam& record, const std::string& dir) {
  int status = -1;
  const std::string out = qv::test::ShellOutput(
      "/usr/bin/python3 " QV_SETTINGS_ORACLES "/all_param.py decode " + WriteRecord(record, dir), &status);
  EXPECT_EQ(0, status) << out;
  std::map<std::string, std::string> fields;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

/// What configparser finds amiss in the INI file at `ini` against `record`: missing or misordered sections and
/// keys, values other than the record's. Empty when everything matches.
inline std::string CheckIniWithPython(const SqvAllParam& record, const std::string& ini, const std::string& dir) {
  int status = -1;
  const std::string out = qv::test::ShellOutput(
      "/usr/bin/python3 " QV_SETTINGS_ORACLES "/all_param.py ini " + WriteRecord(record, dir) + " '" + ini + "'",
      &status);
  if (status != 0 && out.empty()) return "all_param.py failed with status " + std::to_string(status);
  return out;
}

}  // namespace qv::settings::test
