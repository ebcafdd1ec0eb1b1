#pragma once
// Entry-point lists named by 32-bit tokens.
//
// SqvEncParam::ptcIns is stored byte for byte (plug-in profiles, parameter copies), so it cannot hold an address.
// It holds a token that names a list registered in this process instead. The list stays its owner's, as the
// address did: registering does not copy it, whoever reads through the token sees the owner's current entries,
// and the owner unregisters before the array goes away. Tokens are drawn at random per process, so a token read
// from a file written by another process resolves to none instead of to an unrelated list.
//
// The registry is one per process, whichever library registers a list and whichever resolves its token (the
// settings library registers the entry lists of the user's settings, the manager resolves them): it is a shared
// library of its own that both link, never a copy inside each.
//
// All functions may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <span>

#include "QvMpgRecords.h"

#if defined(__GNUC__)
#define QV_ENTRY_POINTS_API __attribute__((visibility("default")))
#else
#define QV_ENTRY_POINTS_API
#endif

/// Registers `capacity` entries at `list` and returns their token (never 0). Registering an array that is already
/// registered returns its existing token and takes the new capacity. A NULL list or a capacity of 0 returns 0.
[[nodiscard]] QV_ENTRY_POINTS_API uint32_t qvRegisterEntryPoints(const SqvTimeCode* list, size_t capacity);

/// The list named by `token`; empty for 0 or for a token not registered in this process. The span stays valid
/// until the owner unregisters the list or frees its array.
[[nodiscard]] QV_ENTRY_POINTS_API std::span<const SqvTimeCode> qvResolveEntryPoints(uint32_t token);

/// Forgets `token`; later resolutions give none. Unknown tokens and 0 are ignored.
QV_ENTRY_POINTS_API void qvUnregisterEntryPoints(uint32_t token);

/// The entries of `param` that its count and its list give: the first wNumData entries of the list named by ptcIns,
/// fewer when the list is shorter, none when wNumData is 0 or negative.
[[nodiscard]] QV_ENTRY_POINTS_API std::span<const SqvTimeCode> qvEntryPointsOf(const SqvEncParam& param);
