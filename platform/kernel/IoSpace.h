#pragma once
// Mapping a device's register window into the driver's address space. The address MmMapIoSpace gives is reserved
// but not accessible: the driver reaches the registers only through READ_REGISTER_ULONG and WRITE_REGISTER_ULONG,
// which hand each access to the device model, and a plain dereference faults as a wrong access should.

#include <cstddef>

#include "platform/kernel/HalBus.h"
#include "platform/kernel/NtDefs.h"

using SIZE_T = size_t;
using PULONG = ULONG*;

enum MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1, MmWriteCombined = 2 };

/// Maps `NumberOfBytes` of a device's BAR0 window from `PhysicalAddress`; null when no device decodes the whole
/// range.
PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes, MEMORY_CACHING_TYPE CacheType);
/// Ends a mapping MmMapIoSpace made; a bug check for an address or size it did not give.
void MmUnmapIoSpace(PVOID BaseAddress, SIZE_T NumberOfBytes);

/// A 32-bit register access through a mapped window; a bug check for an address outside every mapping or not
/// 4-byte aligned.
ULONG READ_REGISTER_ULONG(volatile ULONG* Register);
void WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value);
