// The static parts of the Cm-QvMpgES library: its property list and its one compiler object.

#include "platform/host/PropertyList.h"
#include "plugins/PluginServices.h"
#include "plugins/builds/Builds.h"

namespace qv::plugins {
namespace {

// Read by a host from the file without loading it.
[[gnu::section(".qv_property_list"), gnu::used, gnu::retain]] constinit const auto kPropertyList =
    host::CompileModuleSection("Velmora Encoder MPEG-2 ES");

// Made when the library is loaded, after the log it uses; destroyed when it is unloaded.
CqvEsCompiler s_compiler(PluginLog(), RealLibraryCalls(), PluginBoxes());

}  // namespace

CqvCompiler& TheCompiler() { return s_compiler; }

}  // namespace qv::plugins
