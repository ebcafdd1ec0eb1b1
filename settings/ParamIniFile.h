#pragma once
// The parameter INI file: one encode's output files, real-time start method and all-parameter record in the
// private-profile layout. The writers append one section after another ("[name]", then "key=value" lines in a fixed
// order), so a caller starts a file with InitIniFile; each append replaces the file whole, so a failed write (a
// full disk) leaves the file as it was. The readers read and parse the file once per call and look every key up by
// section and name, so the order does not matter to them and the first occurrence of a key wins.
//
// Statuses are the QvMpgUIRecords.h kQvUiErr... codes. Text values are written as they stand: one that holds a line
// break would start a line of its own (a section or a key of the caller's choosing), so a writer refuses it before
// it writes anything. Files are named as the private-profile calls name them (platform/sys/Profile.h).
//
// Not thread-safe: the entry store that GetParamFromIni fills is one per process.

#include <cstdint>
#include <span>

#include "QvMpgUIRecords.h"

namespace qv::settings {

/// Entries the reader's store holds: as many as the dialogs' lists and the board take.
constexpr int kIniEntryStoreSize = kQvMaxEntryPoints;

/// Deletes the file; 0 whether or not it was there.
[[nodiscard]] int32_t InitIniFile(const char* path);

/// Appends "Output File": the output format bits and the three paths (NULL writes an empty text).
/// kQvUiErrOutputFileIniOpen when the file cannot be written or a path is longer than 259 characters (it would read
/// back cut), kQvUiErrIniLineBreak for a path with a line break.
[[nodiscard]] int32_t SetOutputFileToIni(const char* path, uint32_t outFormat, const char* video, const char* audio,
                                         const char* vob);
/// Appends "RT Encode Method". kQvUiErrREncMethodIniOpen when the file cannot be written.
[[nodiscard]] int32_t SetREncMethodToIni(const char* path, const SqvREncMethod& method);
/// Appends the sections of the all-parameter record, the entry points last (those of the list its token names).
/// kQvUiErrParamIniOpen when the file cannot be written or szTmpDir has no terminator, kQvUiErrIniLineBreak when
/// szTmpDir holds a line break.
[[nodiscard]] int32_t SetParamToIni(const char* path, const SqvAllParam& param);

/// Reads "Output File" into whichever outputs are not NULL (paths into 260-byte buffers, at most 259 characters;
/// missing keys give 0 and empty texts). kQvUiErrOutputFileIniRead, the outputs untouched, when the file is
/// missing or cannot be read.
[[nodiscard]] int32_t GetOutputFileFromIni(const char* path, uint32_t* outFormat, char* video, char* audio,
                                           char* vob);
/// Reads "RT Encode Method" (missing keys give 0). kQvUiErrREncMethodIniRead, the record untouched, when the file
/// is missing or cannot be read.
[[nodiscard]] int32_t GetREncMethodFromIni(const char* path, SqvREncMethod* method);
/// Reads every field that the file has a key for; a missing key gives 0 (isSplitFile 1, szTmpDir the value of
/// qvTmpDir when its own is empty), and muxParam.ubReserved, which the file does not hold, keeps its value. A
/// positive wNumData reads that many entries into the process's entry store, at most kIniEntryStoreSize (a larger
/// count is cut, with a warning on the debug output), and ptcIns then names the store: the next read overwrites it,
/// so a caller copies the entries before it reads another file. A count of 0 or below reads no entry, leaves
/// ptcIns as it was and gives a wNumData of 0 or below (at least -32768). kQvUiErrParamIniRead, the record untouched, when the file is missing or cannot be read.
[[nodiscard]] int32_t GetParamFromIni(const char* path, SqvAllParam* param);

/// The entry store as the last GetParamFromIni left it.
[[nodiscard]] std::span<const SqvTimeCode> IniEntryStore();

}  // namespace qv::settings
