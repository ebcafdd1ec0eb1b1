#pragma once
// What the one compiler object of a loaded plug-in stands on: the library's log (made before the compiler object,
// so destroyed after it), the process's message boxes, and the object itself (each build defines TheCompiler).

#include "platform/host/MessageBox.h"
#include "plugins/CqvCompiler.h"
#include "plugins/CqvLog.h"

namespace qv::plugins {

/// The library's log, reading the registry the first time it is reached.
CqvLog& PluginLog();
/// The process's boxes (the host's test console answers them while it runs).
host::MessageBoxes& PluginBoxes();
/// The build's static compiler object.
CqvCompiler& TheCompiler();

}  // namespace qv::plugins
