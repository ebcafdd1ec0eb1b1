#pragma once
// The manager's records packed into the board firmware's parameter, control and entry-point blocks, and back.
//
// The blocks are a wire format: word numbers, bit positions and widths are fixed by the firmware. Packing builds a
// block complete (every word not named is 0); unpacking fills only the fields the block carries. Failures log an
// error line through the process logger and leave the output untouched; the device layer logs its own status code
// after them. All functions are reentrant.

#include <cstddef>
#include <cstdint>
#include <span>

#include "QvMpgRecords.h"
#include "driver/QvMpgIoctl.h"

namespace qv::manager {

/// What a job is, sent along with every parameter and control block; built on the stack for each transfer.
/// It only crosses calls inside the process, so the start method is a native pointer; the 44 bytes before it keep
/// the fixed layout whose words the parameter read-back numbers (word 0 = method and output format).
struct JobDescriptor {
  uint16_t fuwMethod;     // 1 real-time, 2 off-line
  uint16_t fuwOutFormat;  // output format bits
  uint32_t udwWords[10];  // descriptor words 1 to 10: left 0 by every caller, filled by the parameter read-back
  SqvREncMethod* pREncMethod;  // start method of a real-time job, or NULL; the control read-back writes it
};
static_assert(offsetof(JobDescriptor, fuwOutFormat) == 2);
static_assert(offsetof(JobDescriptor, udwWords) == 4);
static_assert(offsetof(JobDescriptor, pREncMethod) >= 44);

/// Packs the encode parameters, the adjust parameter (gain) and the job's output format into the parameter block.
/// The audio coder words follow the first of LPCM, AC-3, MPEG-1 audio in the output format.
/// False, with an error line, when a pointer is missing.
[[nodiscard]] bool ToParameters(const SqvEncParam* pEParam, const SqvAdjustParam* pAParam,
                                const JobDescriptor* pOParam, Sqv23Parameters* p23Param);

/// Unpacks a parameter block read from the board. The audio coder words are read by the output format of
/// `pOParam`; the gain comes back as the unsigned low byte of the board's copy; descriptor words 1 to 10 are set.
/// False, with an error line, when a pointer is missing.
[[nodiscard]] bool FromParameters(const Sqv23Parameters* p23Param, SqvEncParam* pEParam, SqvAdjustParam* pAParam,
                                  JobDescriptor* pOParam);

/// Packs the system parameters, the encode parameters and the job (with its start method, if any) into the
/// control block. The audio coder code follows the last of LPCM, AC-3, MPEG-1 audio in the output format.
/// False, with an error line, when a pointer is missing.
[[nodiscard]] bool ToControls(const SqvSystemParam* pSParam, const SqvEncParam* pEParam,
                              const JobDescriptor* pOParam, Sqv23Controls* p23Ctrl);

/// Unpacks a control block read from the board, including the job's method and output format and, when the
/// descriptor points to one, its start method. "No audio" reads back as AC-3, and the bit 0x1000 is not carried.
/// False, with an error line, when a pointer is missing or the block holds an audio coder code of 5 to 7; nothing
/// is written then.
[[nodiscard]] bool FromControls(const Sqv23Controls* p23Ctrl, SqvSystemParam* pSParam, SqvEncParam* pEParam,
                                JobDescriptor* pOParam);

/// Packs the entry points of `pEParam` (qvEntryPointsOf: its count over the list its token names) into
/// `p23Entries`: at most the first kSqv23MaxEntries of them, sorted ascending and each sent once. The count word
/// says how many entries follow; Sqv23EntriesSize of it is what to send. False, with an error line, when a pointer
/// is missing.
[[nodiscard]] bool ToEntries(const SqvEncParam* pEParam, Sqv23Entries* p23Entries);

/// Unpacks an entry-point list that the board wrote into a buffer with room for `room` entries. The stored count
/// (wNumData) is the board's count (the low 16 bits of its count word) cut to `room` and, when the caller gives a
/// list, to the list's size, so it never claims more entries than the list holds; that many entries are written
/// into `list`, never more, whatever the board's count says. An empty `list` means the parameters have none.
/// False, with an error line, when a pointer is missing.
[[nodiscard]] bool FromEntries(const Sqv23Entries* p23Entries, size_t room, SqvEncParam* pEParam,
                               std::span<SqvTimeCode> list);

}  // namespace qv::manager
