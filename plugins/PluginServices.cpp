#include "plugins/PluginServices.h"

#include <new>

#include "platform/ui/TestConsole.h"
#include "plugins/Entry.h"

namespace qv::plugins {
namespace {

// Asks for the process's boxes at each box: the test console may start after the library was loaded.
class ProcessBoxes final : public ui::MessageBoxes {
 public:
  ui::MessageAnswer Show(const ui::MessageRequest& request) override {
    return ui::ProcessUiServices().messages.Show(request);
  }
};

}  // namespace

CqvLog& PluginLog() {
  static CqvLog log;
  return log;
}

ui::MessageBoxes& PluginBoxes() {
  static ProcessBoxes boxes;
  return boxes;
}

}  // namespace qv::plugins

extern "C" int32_t xCompileEntry(int32_t selector, qv::host::StdParams* stdParams, intptr_t param1,
                                 intptr_t param2) {
  try {
    return qv::plugins::TheCompiler().Entry(selector, stdParams, param1, param2);
  } catch (const std::bad_alloc&) {
    return qv::host::kResultMemoryError;
  } catch (...) {
    return qv::host::kResultError;
  }
}
