#pragma once
// The part of a memory descriptor list that the DMA routines read: the buffer's first byte and its length. The
// I/O manager's MDL carries these; IoMapTransfer needs nothing else of it.

#include "platform/kernel/NtDefs.h"

struct MDL {
  PVOID StartVa;      // the buffer's first byte
  ULONG ByteCount;
};
using PMDL = MDL*;

inline PVOID MmGetMdlVirtualAddress(const MDL* mdl) { return mdl->StartVa; }
inline ULONG MmGetMdlByteCount(const MDL* mdl) { return mdl->ByteCount; }
