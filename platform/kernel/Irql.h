#pragma once
// Interrupt request levels, kept per thread. A thread runs at passive level until it raises; DPCs run at dispatch
// level and interrupt service routines at their device level. Raising does not mask anything here: exclusion comes
// from the spin locks, and the levels check that the code takes them by the rules.

#include "platform/kernel/NtDefs.h"

constexpr KIRQL PASSIVE_LEVEL = 0;
constexpr KIRQL APC_LEVEL = 1;
constexpr KIRQL DISPATCH_LEVEL = 2;
/// Device levels lie between dispatch level and the profile level.
constexpr KIRQL PROFILE_LEVEL = 27;
constexpr KIRQL HIGH_LEVEL = 31;

/// The calling thread's level.
KIRQL KeGetCurrentIrql();

/// Raises the calling thread to `newIrql` and stores the level it had. Bug check when `newIrql` is below it.
void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql);

/// Lowers the calling thread to `newIrql`, the level a KeRaiseIrql stored. Bug check when it is above the current.
void KeLowerIrql(KIRQL newIrql);
