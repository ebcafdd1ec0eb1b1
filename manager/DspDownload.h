#pragma once
// The two DSP programs as the board takes them. Both files hold 24-bit DSP words, 3 bytes each, low byte first;
// the board wants each word in 32 bits (the three bytes, then 0).
//
// VDSP program: the words alone. It goes to the board in one DMA memory write at Y:0x101000, then the VDSP is
// told to take it.
// ADSP program: records of word count N, start address and memory type ('p', 'x' or 'y' in the low byte), then N
// words, every number 3 bytes; records follow one another while more than 9 bytes remain. Each record goes out in
// download blocks of at most 256 words.
//
// These are the downloads proper; the recovery after a failure is the caller's (Download.h).

#include <cstdint>

struct Sqv23Handle;

namespace qv::manager {

/// Largest VDSP file: the memory write's buffer, at most the driver's DMA limit of 0x66000 bytes, holds 4 bytes
/// for every 3 of the file.
inline constexpr int64_t kMaxVdspFileBytes = 0x4C800;
/// VDSP program's place on the board.
inline constexpr uint32_t kVdspAddress = 0x101000;
/// Words in one ADSP download block.
inline constexpr uint32_t kAdspBlockWords = 256;

/// Sends the VDSP program file with KAICTRL_MEMWRITE, then KAICTRL_SEND_TO_VDSP. A file that is empty, not whole
/// words, or larger than kMaxVdspFileBytes is refused with -14201 before anything is sent.
[[nodiscard]] int32_t DownloadVdspProgram(Sqv23Handle* handle, const char* path);

/// Sends the ADSP program file's records with KAICTRL_DOWNLOAD_BLOCK. A file of 9 bytes or less sends nothing; a
/// record with the word count 0 ends the download with a warning; a record whose words run past the end of the
/// file fails with -12205 before any of its blocks is sent.
[[nodiscard]] int32_t DownloadAdspProgram(Sqv23Handle* handle, const char* path);

}  // namespace qv::manager
