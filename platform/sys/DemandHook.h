#pragma once
// The hook through which the layer above loads, on first use, what the device calls and the services' registry keys
// stand for: the kernel layer's machine boots and loads its driver when a device is first opened or a service's
// key is first opened or created. Without a hook the calls behave as they always did.

#include <string_view>

namespace qv::sys {

/// Runs on the calling thread before the lookup it precedes; it may itself make device and registry calls.
using DemandHook = void (*)();

/// Installs the process's hook. It is set once: false when another hook is set already (the same one again is
/// accepted).
[[nodiscard]] bool SetDemandHook(DemandHook hook);

/// Runs the hook, if one is set. OpenDevice calls it before its name lookup, RegOpenKeyExA and RegCreateKeyExA
/// before they reach a key for which IsServiceKeyPath holds.
void RunDemandHook();

/// True for a path of HKEY_LOCAL_MACHINE below "SYSTEM\CurrentControlSet\Services\" (a service's key or one of
/// its subkeys), compared without regard to case and with '/' or '\' as the separator.
bool IsServiceKeyPath(std::string_view machinePath);

}  // namespace qv::sys
