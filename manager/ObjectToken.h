#pragma once
// Tokens for objects registered in the tables of the shared manager record.
//
// The tables are seen by every process, so they hold 32-bit tokens instead of addresses: the high 22 bits carry
// the owning process's id and the low 10 bits a number that this process gives each live object. A token thus
// never matches an object of another process, and a slot whose owner has died can be told apart and reclaimed.

#include <cstdint>

namespace qv::manager {

/// Gives `object` its token (the same one while it stays registered); 0 when this process has no number left.
uint32_t AcquireToken(const void* object);
/// The token of `object` in this process, or 0 when it has none.
uint32_t TokenOf(const void* object);
/// The object of this process that holds `token`, or null.
const void* ObjectOf(uint32_t token);
/// Forgets the object's token.
void ReleaseToken(const void* object);
/// True when the process that made `token` is still alive (this process's own tokens always are).
bool TokenOwnerAlive(uint32_t token);

}  // namespace qv::manager
