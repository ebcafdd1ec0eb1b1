/*
 * Provides the plug-in's shared log and boxes, and the exported entry that forwards to the build's
 * compiler object.
 */
#include "plugins/PluginServices.h"

#include <new>

#include "plugins/Entry.h"

namespace qv::plugins {

CqvLog& PluginLog() {
  static CqvLog log;
  return log;
}

host::MessageBoxes& PluginBoxes() { return host::ProcessMessageBoxes(); }

}  // namespace qv::plugins

extern "C" int32_t xCompileEntry(int32_t selector, qv::host::StdParams* stdParams, intptr_t param1,
                                 intptr_t param2) {
  // No C++ exception may cross into the host, so each becomes a result code.
  try {
    return qv::plugins::TheCompiler().Entry(selector, stdParams, param1, param2);
  } catch (const std::bad_alloc&) {
    return qv::host::kResultMemoryError;
  } catch (...) {
    return qv::host::kResultError;
  }
}
